/*
 * Shows banners as a row of 450-pixel pages inside a fixed area, one page visible at a time. The
 * timer and the arrows go through Slide, which animates two neighbouring pages and ends in
 * SlideFinished; a dot jumps without animation. At either end the current page is listed twice for
 * the length of the slide, so the row can wrap around. m_idle keeps slides and rebuilds from
 * overlapping, and banners that arrive after the first list wait in m_pending until a slide is
 * over.
 */
#include "PictureCarousel.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/TimeScale.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageProcessCache.h"
#include "qtservices/ImageUtils.h"

namespace {

const QString kDir = ":/depth/Resources/depth/";
// Equals the fixed width of the area and of each page; pages stand at multiples of it, so these
// sizes must change together.
const int kPageWidth = 450;
// Shared by all carousels, unlike m_idle: a running slide in one blocks the dots of every other.
bool g_slideIdle = true;

int RotationMs() { return static_cast<int>(base::ScaledMs(7000).count()); }

}  // namespace

bool CarouselSlideIdle() { return g_slideIdle; }

// ---- CarouselBackImage ----

CarouselBackImage::CarouselBackImage(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
  setObjectName("CarouseSwitch");
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_picture = new QLabel(this);
  m_picture->setFixedSize(450, 300);
  m_picture->setPixmap(QPixmap(kDir + "DethPictureAccount.png"));
  m_picture->setScaledContents(true);
  layout->addWidget(m_picture);
  // Kept out of the layout and raised, so it lies over the picture instead of beside it.
  QLabel* mask = new QLabel(this);
  mask->setFixedSize(450, 300);
  mask->setPixmap(QPixmap(kDir + "DepthMask.png"));
  mask->move(0, 0);
  mask->raise();
}

CarouselBackImage::~CarouselBackImage() = default;

void CarouselBackImage::SetData(const DepthBannerItem& banner) {
  m_title = QString::fromStdWString(banner.title);
  m_url = QString::fromStdWString(banner.jump);
  const QString image = QString::fromStdWString(banner.img);
  // Set before the request, since the callback checks its own address against it.
  m_image = image;
  ImageProcessCache::Instance()->AsynImageCache(
      image, 450, 300, lumisk::OnGui(this, [this, image](bool ok, const QString& path) {
        // The page may show another banner by then.
        if (image == m_image) SetPicture(ok, path);
      }));
}

void CarouselBackImage::SetPicture(bool ok, const QString& path) {
  if (!ok || !m_picture) return;
  m_picturePath = path;
  // As the cache processed it; the placeholder stays until a picture it no
  // longer holds is decoded, off the GUI thread.
  ImageProcessCache::Instance()->PictureLater(path, m_picture->size(), this, [this, path](const QImage& picture) {
    if (path == m_picturePath && !picture.isNull()) m_picture->setPixmap(QPixmap::fromImage(picture));
  });
}

void CarouselBackImage::mouseReleaseEvent(QMouseEvent* event) {
  // A banner without a jump address does not react to clicks.
  if (event->button() == Qt::LeftButton && !m_url.isEmpty()) emit ClickPicture(m_url);
  QWidget::mouseReleaseEvent(event);
}

// ---- CarouseSwitch ----

CarouseSwitch::CarouseSwitch(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_dot = new QWidget(this);
  m_dot->setObjectName("CarouseSwitchWidgetBack");
  m_dot->setFixedSize(7, 7);
  layout->addWidget(m_dot);
}

void CarouseSwitch::SetImage(const QString& path) {
  m_image = path;
  m_dot->setStyleSheet(QString("border-image:url(%1)").arg(path));
}

void CarouseSwitch::mousePressEvent(QMouseEvent* event) {
  // Presses are dropped during a slide, because a jump would move pages the animation is still
  // moving. The first argument, false, marks a jump; SlideFinished passes true to update just the
  // dots and caption.
  if (event->button() == Qt::LeftButton && g_slideIdle) emit ClickSwitch(false, true, m_id);
  QWidget::mousePressEvent(event);
}

// ---- PictureCarousel ----

PictureCarousel::PictureCarousel(QWidget* parent) : QWidget(parent) {
  setObjectName("PictureCarouselMain");
  setFixedHeight(300);
  setFixedWidth(450);

  // Pages and the caption strip are children of this area, which clips them, so pages at other
  // multiples of the width are out of sight. The arrows are its siblings and are raised above it.
  m_area = new QWidget(this);
  m_area->setFixedSize(450, 300);
  m_area->raise();
  m_area->setObjectName("PictureCarouselWidget");
  m_area->setStyleSheet("QWidget#PictureCarouselWidget{border-image:url(" + kDir + "DethPictureAccount.png)}");

  m_left = new QPushButton(this);
  m_left->setObjectName("carousel_left_button");
  // The fixed true selects the fast slide; the timer passes false for the slow one.
  connect(m_left, &QPushButton::clicked, this, [this] { LeftClickSlots(true); });
  ArrowStyle(m_left, kDir + "left_arrow.png", kDir + "left_arrow_click.png");
  m_left->setFixedSize(38, 46);
  m_left->installEventFilter(this);
  m_left->move(5, 127);
  m_left->raise();

  m_right = new QPushButton(this);
  m_right->setObjectName("carousel_right_button");
  connect(m_right, &QPushButton::clicked, this, [this] { RightClickSlots(true); });
  ArrowStyle(m_right, kDir + "right_arrow.png", kDir + "right_arrow_click.png");
  m_right->setFixedSize(38, 46);
  m_right->move(407, 127);
  m_right->raise();
  m_right->installEventFilter(this);

  m_strip = new WidgetCarouselLabel(m_area);
  m_strip->setFixedSize(450, 88);
  m_strip->move(0, 212);
  QVBoxLayout* strip = new QVBoxLayout(m_strip);
  strip->setSpacing(8);
  strip->setContentsMargins(14, 0, 14, 0);

  m_caption = new QLabel(m_strip);
  m_caption->setWordWrap(true);
  m_caption->setFixedSize(422, 54);
  m_captionWidth = 422;
  m_caption->setAlignment(Qt::AlignCenter);
  m_caption->setObjectName("PictureTitleContext");
  m_caption->setTextFormat(Qt::PlainText);
  strip->addWidget(m_caption);
  strip->addSpacing(18);

  m_dots = new QHBoxLayout;
  m_dots->setSpacing(8);
  m_dots->setObjectName("CarouseSwitchhorizontalLayout");
  m_dots->setContentsMargins(0, 0, 0, 12);
  // One stretch on each side centres the dots. BuildSwitches inserts before the last one: with
  // both stretches alone the first dot gets index 1, the next index 2.
  m_dots->addStretch(1);
  m_dots->addStretch(1);
  strip->addLayout(m_dots);
  strip->addStretch(1);
  m_strip->raise();

  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, &PictureCarousel::CarouseTimerSlots);
  m_timer->start(RotationMs());
  m_area->installEventFilter(this);
}

void PictureCarousel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restarts the turn that CarouseTimerSlots stopped while hidden. During a slide it is left
  // alone, as SlideFinished starts the timer itself.
  if (m_idle && !m_timer->isActive()) m_timer->start(RotationMs());
}

void PictureCarousel::ArrowStyle(QPushButton* button, const QString& normal, const QString& lit) {
  button->setStyleSheet(
      QString("QPushButton{border-image:url(%1);}QPushButton:hover{border-image:url(%2);}"
              "QPushButton:pressed{border-image:url(%2);}")
          .arg(normal, lit));
}

// The first list is built at once. Later ones replace any list still waiting and are taken up when
// a slide ends, or in Slide when there are fewer than two pages to move.
void PictureCarousel::SetData(const std::list<DepthBannerItem>& banners) {
  if (m_firstData) {
    BuildPages(banners);
    m_firstData = false;
    return;
  }
  m_pending = banners;
}

void PictureCarousel::BuildPages(const std::list<DepthBannerItem>& banners) {
  // An empty list leaves the present pages standing. While a slide runs nothing may be rebuilt,
  // since its animations hold the current pages.
  if (!m_idle || banners.empty()) return;
  m_idle = false;
  m_timer->stop();
  BuildSwitches(banners);
  ClearPages();
  m_bannerCount = static_cast<int>(banners.size());
  m_current = 0;
  int i = 0;
  for (const DepthBannerItem& banner : banners) {
    CarouselBackImage* page = new CarouselBackImage(m_area);
    connect(page, &CarouselBackImage::ClickPicture, this, &PictureCarousel::ClickPicture, Qt::DirectConnection);
    // Puts the page below the caption strip, which shares its parent.
    page->lower();
    // Needed because a child made after its parent became visible is not shown by itself.
    page->show();
    page->move(kPageWidth * i, 0);
    page->SetData(banner);
    m_pages.push_back(page);
    ++i;
  }
  m_idle = true;
  m_pending.clear();
  m_timer->start(RotationMs());
}

void PictureCarousel::BuildSwitches(const std::list<DepthBannerItem>& banners) {
  ClearSwitches();
  int i = 0;
  for (const DepthBannerItem& banner : banners) {
    CarouseSwitch* dot = new CarouseSwitch(m_strip);
    dot->SetImage(kDir + (i == 0 ? "carouse_button.png" : "carouse_button_click.png"));
    dot->setFixedSize(7, 7);
    dot->SetTitle(QString::fromStdWString(banner.title));
    connect(dot, &CarouseSwitch::ClickSwitch, this, &PictureCarousel::CarouseSwitchClickSlots,
            Qt::DirectConnection);
    m_dots->insertWidget(m_dots->count() - 1, dot);
    dot->SetId(i);
    m_switches.append(dot);
    ++i;
  }
  if (!m_switches.isEmpty()) m_caption->setText(ElideCaption(m_switches.front()->Title()));
}

// Must not run during a wrapping slide, when one page is in m_pages twice and would be handled
// twice here. BuildPages makes sure of that by returning unless m_idle is set.
void PictureCarousel::ClearPages() {
  for (CarouselBackImage* page : m_pages) {
    page->setParent(nullptr);
    page->close();
    page->deleteLater();
  }
  m_pages.clear();
}

void PictureCarousel::ClearSwitches() {
  for (CarouseSwitch* dot : m_switches) {
    m_dots->removeWidget(dot);
    dot->setParent(nullptr);
    dot->close();
    dot->deleteLater();
  }
  m_switches.clear();
}

// Also sets the caption's alignment and text format, so the result has to go straight into
// m_caption. Text wider than 422 pixels, measured in this 20-pixel font, is cut to 2 * 422 - 20 =
// 824 pixels, a little under two lines, and returned as markup. Shorter text stays plain and sits
// at the bottom.
QString PictureCarousel::ElideCaption(QString text) {
  QFont font("微软雅黑");
  font.setPixelSize(20);
  const QFontMetrics metrics(font);
  if (metrics.horizontalAdvance(text) > m_captionWidth) {
    const QString elided = metrics.elidedText(text, Qt::ElideRight, 2 * m_captionWidth - 20);
    m_caption->setAlignment(Qt::AlignCenter);
    // The server's title goes into markup: escaped.
    m_caption->setTextFormat(Qt::RichText);
    return QString("<p style='line-height:26px'>%1</p>").arg(elided.toHtmlEscaped());
  }
  m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  m_caption->setTextFormat(Qt::PlainText);
  return text;
}

void PictureCarousel::CarouseTimerSlots() {
  // Out of sight each slide woke the GUI thread for every frame; the turn
  // waits for the next show.
  if (!isVisible()) {
    m_timer->stop();
    return;
  }
  if (m_idle && !m_pages.empty()) RightClickSlots(false);
}

void PictureCarousel::RightClickSlots(bool checked) { Slide(true, checked); }

void PictureCarousel::LeftClickSlots(bool checked) { Slide(false, checked); }

// Moves one page on or back. The timer stands still meanwhile and starts again in SlideFinished,
// so the full interval counts from the end of the slide.
void PictureCarousel::Slide(bool forward, bool checked) {
  if (!m_idle) return;
  m_idle = false;
  g_slideIdle = false;
  if (m_pages.size() < 2) {
    // Idle is restored first, as BuildPages returns at once without it. It gets a copy because it
    // clears m_pending itself.
    m_idle = true;
    g_slideIdle = true;
    if (!m_pending.empty()) BuildPages(std::list<DepthBannerItem>(m_pending));
    return;
  }
  m_timer->stop();
  const int last = static_cast<int>(m_pages.size()) - 1;
  if (forward && m_current == last) {
    // Wraps from the last page to the first. With A, B, C and C showing, A moves to 450 and B to
    // 900, then C is also put in front and set to 0: the list is C, A, B, C with m_current 0, so A
    // is the next page, just to the right.
    for (int i = 0; i <= last; ++i) m_pages[i]->move(kPageWidth * (i + 1), 0);
    CarouselBackImage* page = m_pages[m_current];
    m_pages.insert(m_pages.begin(), page);
    m_current = 0;
    page->move(0, 0);
  } else if (!forward && m_current == 0) {
    // The mirror case: with A showing, C goes to -450 and B to -900, and A is added again at the
    // end. The list is A, B, C, A with m_current 3, so C is the previous page, just to the left.
    for (int i = last, n = 1; i >= 0; --i, ++n) m_pages[i]->move(-kPageWidth * n, 0);
    CarouselBackImage* page = m_pages[m_current];
    m_pages.push_back(page);
    m_current = static_cast<int>(m_pages.size()) - 1;
    page->move(0, 0);
  }
  m_duration = static_cast<int>(base::ScaledMs(checked ? 200 : 800).count());

  CarouselBackImage* current = m_pages[m_current];
  CarouselBackImage* other = m_pages[forward ? m_current + 1 : m_current - 1];
  QPropertyAnimation* out = new QPropertyAnimation(current, "pos");
  out->setDuration(m_duration);
  out->setStartValue(current->pos());
  out->setEndValue(current->pos() + QPoint(forward ? -kPageWidth : kPageWidth, 0));
  QPropertyAnimation* in = new QPropertyAnimation(other, "pos");
  in->setDuration(m_duration);
  in->setStartValue(other->pos());
  // Neither page has moved before the group starts, so this is the place the current page is
  // leaving.
  in->setEndValue(current->pos());
  QParallelAnimationGroup* group = new QParallelAnimationGroup(this);
  group->addAnimation(out);
  group->addAnimation(in);
  connect(group, &QParallelAnimationGroup::finished, this, [this, group, forward] {
    // The group is still sending this signal, so it is deleted later.
    group->deleteLater();
    SlideFinished(forward);
  });
  group->start();
}

void PictureCarousel::SlideFinished(bool forward) {
  // More entries than banners means Slide added a second entry for a wrap. It is removed here, so
  // C, A, B, C becomes A, B, C with m_current 0, and after a backward wrap A, B, C, A becomes A,
  // B, C with m_current 2.
  const bool duplicate = static_cast<int>(m_pages.size()) > m_bannerCount;
  if (forward) {
    if (duplicate) {
      m_pages.erase(m_pages.begin());
      m_current = 0;
    } else {
      ++m_current;
    }
    for (int i = m_current + 1, n = 1; i < static_cast<int>(m_pages.size()); ++i, ++n) {
      m_pages[i]->move(kPageWidth * n, 0);
    }
  } else {
    if (duplicate) {
      m_pages.pop_back();
      m_current = static_cast<int>(m_pages.size()) - 1;
    } else {
      --m_current;
    }
    for (int i = m_current - 1, n = 1; i >= 0; --i, ++n) m_pages[i]->move(-kPageWidth * n, 0);
  }
  // Runs after m_current has its new value, which decides the lit dot and the caption.
  CarouseSwitchClickSlots(true, true, m_current);
  m_idle = true;
  g_slideIdle = true;
  m_timer->start(RotationMs());
  // Comes after m_idle is set, since BuildPages refuses to work during a slide.
  if (!m_pending.empty()) BuildPages(std::list<DepthBannerItem>(m_pending));
}

void PictureCarousel::CarouseSwitchClickSlots(bool model, bool, int id) {
  int lit = m_current;
  // A jump lays the whole row out around the chosen page: for id 2 of four pages, page 2 stands at
  // 0, page 3 at 450, page 1 at -450 and page 0 at -900. Restarting the timer gives that page a
  // full interval. When model is true the id is ignored and m_current decides.
  if (!model) {
    if (id < 0 || id >= static_cast<int>(m_pages.size())) return;
    m_idle = false;
    m_timer->stop();
    m_pages[id]->move(0, 0);
    for (int i = id + 1, n = 1; i < static_cast<int>(m_pages.size()); ++i, ++n) m_pages[i]->move(kPageWidth * n, 0);
    for (int i = id - 1, n = 1; i >= 0; --i, ++n) m_pages[i]->move(-kPageWidth * n, 0);
    m_current = id;
    m_timer->start(RotationMs());
    m_idle = true;
    lit = id;
  }
  for (CarouseSwitch* dot : m_switches) {
    if (dot->Id() == lit) {
      dot->SetImage(kDir + "carouse_button.png");
      m_caption->setText(ElideCaption(dot->Title()));
    } else {
      dot->SetImage(kDir + "carouse_button_click.png");
    }
  }
}

// With the pointer over the area or an arrow, both arrows use the lit picture for their normal
// state too, not just the one being hovered.
void PictureCarousel::CarouseBackImageSlots(bool value) {
  if (!m_left || !m_right) return;
  if (value) {
    ArrowStyle(m_left, kDir + "left_arrow_click.png", kDir + "left_arrow_click.png");
    ArrowStyle(m_right, kDir + "right_arrow_click.png", kDir + "right_arrow_click.png");
  } else {
    ArrowStyle(m_left, kDir + "left_arrow.png", kDir + "left_arrow_click.png");
    ArrowStyle(m_right, kDir + "right_arrow.png", kDir + "right_arrow_click.png");
  }
}

// Watches the area and both arrows. Going from the area onto an arrow sends Leave to the one and
// then Enter to the other, so the arrows end up lit.
bool PictureCarousel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter) {
    CarouseBackImageSlots(true);
  } else if (event->type() == QEvent::Leave) {
    CarouseBackImageSlots(false);
  }
  return QWidget::eventFilter(watched, event);
}
