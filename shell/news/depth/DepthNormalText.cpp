/*
 * Shows one depth article as a fixed 440 by 112 block and, in a second widget, up to two clickable
 * lines for its related articles. SetData on the text widget picks a layout through SetLayoutMode,
 * which creates the labels, then fills them, asks the image cache for the picture and applies the
 * stored read mark. Picture answers come back later and are matched against the latest address and
 * path. The related block rebuilds its lines when the record count changes and reports a press
 * through two signals, one for the address and one for the selection.
 */
#include "DepthNormalText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>

#include "DepthServices.h"
#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "common/TimeUtils.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageProcessCache.h"
#include "qtservices/ImageUtils.h"
#include "widgets/controls/ElidedLabel.h"
#include "widgets/framework/ChinaTime.h"

namespace {

const char kPlaceholder[] = ":/depth/Resources/depth/DethDownAccount.png";

// Returns null so the caller can clear its pointer in the same statement. Deletion is left to the
// event loop, so events still being handled in the widget or its children can finish.
QWidget* Detach(QWidget* widget) {
  widget->setParent(nullptr);
  widget->close();
  widget->deleteLater();
  return nullptr;
}

}  // namespace

void depth::Repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

// Integer division cuts off the remainder: 1239999 gives 123 and so "123w+".
QString FormatReadNum(unsigned int count) {
  if (count < 1000000u) return QString::number(count);
  if (count < 100000000u) return QString::number(count / 10000u) + "w+";
  return "9999w+";
}

// The year is compared after conversion, so an article from 2023-12-31 16:30 UTC counts as
// 2024-01-01 00:30 and shows no year while the server's year is 2024.
QString FormatTime(QDateTime time) {
  const QDateTime china = FennimorUtil::ChinaTime(time.toSecsSinceEpoch());
  return china.toString(china.date().year() < FennimorUtil::ServerToday().year() ? "yyyy-MM-dd  hh:mm" : "MM-dd  hh:mm");
}

// ---- DepthNormalText ----

DepthNormalText::DepthNormalText(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_uid(services.uid) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("DepthNormalTextMain");
  setFixedHeight(112);
  setFixedWidth(440);
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* background = new QWidget(this);
  background->setObjectName("DepthDownWidgetBackgroud");
  layout->addWidget(background);

  m_row = new QHBoxLayout(background);
  m_row->setSpacing(0);
  m_row->setContentsMargins(10, 13, 10, 13);
  m_picture = new QLabel(background);
  m_picture->setFixedSize(120, 80);
  m_picture->setPixmap(QPixmap(kPlaceholder));
  m_picture->setScaledContents(true);
  m_row->addWidget(m_picture);
  m_row->setSpacing(10);

  // The column stays empty here: title, summary and read labels are null until the first
  // SetLayoutMode call, so the methods that use them test for null.
  m_column = new QVBoxLayout;
  m_column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_column->setSpacing(0);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_row->addLayout(m_column);
}

DepthNormalText::~DepthNormalText() = default;

// Rebuilds the title block when the mode differs from m_layoutMode, and adds the read row once, on
// the first call. It does not store the mode: SetData does that afterwards, and without it the
// next call would rebuild the block again. New labels start empty, so the caller has to fill them.
void DepthNormalText::SetLayoutMode(int mode) {
  if (mode != m_layoutMode) {
    if (!m_firstBuild && m_titleBlock) {
      // m_title and m_summary are children of the block and go with it; both pointers are replaced
      // below.
      m_column->removeWidget(m_titleBlock);
      m_titleBlock = Detach(m_titleBlock);
    }
    m_titleBlock = new QWidget(this);
    // Index 0 keeps the block above the read row, which stays in the column when the block is
    // replaced.
    m_column->insertWidget(0, m_titleBlock);
    QVBoxLayout* block = new QVBoxLayout(m_titleBlock);
    block->setSpacing(0);
    block->setContentsMargins(0, 0, 0, 0);
    m_title = new ElidedLabel(m_titleBlock);
    m_title->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_title->setObjectName("DepthNormalTextTitle");
    m_title->setWordWrap(true);
    m_summary = new ElidedLabel(m_titleBlock);
    m_summary->setObjectName("DepthNormalTextContext");
    m_summary->SetLineNum(2);
    m_summary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_summary->setWordWrap(true);
    // Mode 2 puts a one-line summary above the title; other modes put the title above a summary of
    // two lines.
    if (mode == 2) {
      block->addWidget(m_summary);
      block->addSpacing(4);
      block->addWidget(m_title);
      m_summary->SetLineNum(1);
    } else {
      block->addWidget(m_title);
      block->addSpacing(4);
      block->addWidget(m_summary);
    }
    block->addStretch(1);
  }
  if (m_firstBuild) {
    QHBoxLayout* readRow = new QHBoxLayout;
    readRow->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    readRow->setSpacing(0);
    readRow->setContentsMargins(0, 0, 0, 0);
    QLabel* show = new QLabel(QString::fromUtf8("阅："), this);
    show->setObjectName("DepthNormalTextReadShow");
    show->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    readRow->addWidget(show);
    m_readNum = new QLabel(this);
    m_readNum->setObjectName("DepthNormalTextReadNum");
    m_readNum->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    readRow->addWidget(m_readNum);
    readRow->addStretch(1);
    m_readTime = new QLabel(this);
    m_readTime->setObjectName("DepthNormalTextReadTime");
    m_readTime->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    readRow->addWidget(m_readTime);
    m_column->addLayout(readRow);
    m_firstBuild = false;
  }
}

// An article with a short title gets mode 2 with that text in the summary label; otherwise the
// brief is shown in mode 1. The layout has to be chosen first, since it may replace the labels
// filled below.
void DepthNormalText::SetData(DepthArticleItem article) {
  if (!article.short_title.empty()) {
    SetLayoutMode(2);
    m_summary->SetContentText(QString::fromStdWString(article.short_title));
    m_layoutMode = 2;
  } else {
    SetLayoutMode(1);
    m_summary->SetContentText(QString::fromStdWString(article.brief));
    m_layoutMode = 1;
  }
  m_title->SetUrl(QString::fromStdWString(article.showurl));
  m_title->SetContentText(QString::fromStdWString(article.title));
  m_sortScore = article.sort_score;
  SetReadNumText(FormatReadNum(static_cast<unsigned int>(article.reading_num)));
  // Only the low 32 bits of ctime are used, as seconds since 1970 in UTC: 1700000000 is 2023-11-14
  // 22:13 UTC, which is 11-15 06:13 in China.
  SetReadTimeText(FormatTime(
      QDateTime::fromSecsSinceEpoch(static_cast<qint64>(article.ctime & 0xffffffffull), Qt::UTC)));

  const QString image = QString::fromStdWString(article.img);
  // Another picture shows the placeholder until it arrives.
  if (image != m_image && m_picture) m_picture->setPixmap(QPixmap(kPlaceholder));
  // Noted before the request, because the callback compares its own address with this one and
  // drops the answer if another picture was asked for meanwhile.
  m_image = image;
  if (!article.img.empty() && m_picture) {
    ImageProcessCache::Instance()->AsynImageCache(
        image, 120, 80, lumisk::OnGui(this, [this, image](bool ok, const QString& path) {
          if (image == m_image) SetPicture(ok, path);
        }));
    m_picture->show();
    m_row->setSpacing(8);
  } else {
    if (m_picture) {
      m_picture->setPixmap(QPixmap(kPlaceholder));
      m_picture->hide();
    }
    m_row->setSpacing(0);
  }
  // The user id is fetched on each call, as it names the table to look in. The mark is applied
  // last because SetLayoutMode may have made new labels that do not carry the read property yet.
  const bool read = common::settings::Get(depth::ReadMarkTable(m_uid()),
                           common::settings::ReadMark(article.id));
  if (read) SetReadState();
}

QString DepthNormalText::GetUrl() { return m_title ? m_title->GetUrl() : QString(); }

void DepthNormalText::SetReadNumText(const QString& text) {
  if (m_readNum) m_readNum->setText(text);
}

void DepthNormalText::SetReadTimeText(const QString& text) {
  if (m_readTime) m_readTime->setText(text);
}

// Repolish handles just the widget it is given, so both labels need their own call, after their
// properties are set.
void DepthNormalText::SetReadState() {
  if (m_title) m_title->setProperty("ReadingState", "true");
  if (m_summary) m_summary->setProperty("ReadingState", "true");
  depth::Repolish(this);
  if (m_title) depth::Repolish(m_title);
  if (m_summary) depth::Repolish(m_summary);
}

// On failure the picture shown so far stays. The path is noted before the picture is asked for, so
// the callback can tell whether a newer one has replaced it.
void DepthNormalText::SetPicture(bool ok, const QString& path) {
  if (!ok || !m_picture) return;
  m_picturePath = path;
  // As the cache processed it, or decoded off the GUI thread; an answer for
  // a picture no longer wanted is dropped.
  ImageProcessCache::Instance()->PictureLater(path, m_picture->size(), this, [this, path](const QImage& picture) {
    if (path == m_picturePath && !picture.isNull()) m_picture->setPixmap(QPixmap::fromImage(picture));
  });
}

// ---- DepthNormalRelevant ----

DepthNormalRelevant::DepthNormalRelevant(QWidget* parent) : QWidget(parent) {
  setObjectName("DepthNormalRelevantMain");
  m_outer = new QHBoxLayout(this);
  m_outer->setSpacing(0);
  m_outer->setContentsMargins(0, 0, 0, 0);
}

// m_content must exist already, as the line becomes its child. The filter brings the line's
// presses to eventFilter.
ElidedLabel* DepthNormalRelevant::MakeLine(const QString& name) {
  ElidedLabel* line = new ElidedLabel(m_content);
  line->setObjectName(name);
  line->setFixedWidth(350);
  line->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  line->setCursor(Qt::PointingHandCursor);
  line->installEventFilter(this);
  return line;
}

// The widgets are rebuilt when the number of records changes; with the same number the lines are
// refilled. Records past the second count toward that number but are not shown. If a line was
// selected, an empty address goes out first, since the record behind it is being replaced.
void DepthNormalRelevant::SetData(std::vector<DepthArticleRec> records) {
  if (m_selected) emit Clicked(QString());
  const int n = static_cast<int>(records.size());
  if (n != m_shown) {
    Clear();
    m_shown = n;
    m_content = new QWidget(this);
    m_content->setObjectName("DepthRelevantWidgeBackground");
    m_outer->addWidget(m_content);
    m_lines = new QHBoxLayout(m_content);
    m_lines->setSpacing(0);
    m_lines->setContentsMargins(10, 0, 8, 13);
    m_lines->setAlignment(Qt::AlignCenter | Qt::AlignLeft);
    m_tag = new QLabel(m_content);
    m_tag->setObjectName("DepthRelevantLabelShow");
    m_tag->setAlignment(Qt::AlignCenter);
    m_lines->addWidget(m_tag);
    const QString word = QString::fromUtf8("相关");
    if (n == 1) {
      m_tag->setFixedSize(40, 19);
      m_tag->setText(word);
      m_lines->addSpacing(8);
      m_first = MakeLine("DepthRelevantLabelOne");
      m_lines->addWidget(m_first);
    } else if (n >= 2) {
      m_tag->setFixedSize(19, 40);
      // Beside two lines the tag is tall and narrow, so its word is split into two characters, one
      // above the other.
      m_tag->setText(QString(word[0]) + "\n" + QString(word[1]));
      m_lines->addSpacing(8);
      QVBoxLayout* column = new QVBoxLayout;
      column->setSpacing(0);
      column->setContentsMargins(0, 0, 0, 0);
      m_first = MakeLine("DepthRelevantLabelOne");
      m_second = MakeLine("DepthRelevantLabelTwo");
      column->addWidget(m_first);
      column->addWidget(m_second);
      m_lines->addLayout(column);
    }
  }
  if (n >= 1 && m_first) {
    m_first->SetContentText(QString::fromStdWString(records[0].name));
    m_first->SetUrl(QString::fromStdWString(records[0].showurl));
  }
  if (n >= 2 && m_second) {
    m_second->SetContentText(QString::fromStdWString(records[1].name));
    m_second->SetUrl(QString::fromStdWString(records[1].showurl));
  }
}

void DepthNormalRelevant::Restyle() {
  depth::Repolish(this);
  if (m_first) depth::Repolish(m_first);
  if (m_second) depth::Repolish(m_second);
}

// Handles left presses on the two lines and lets the event go on to them. DepthNormalWidget relays
// both signals through queued connections, so its receivers run after this has returned, when the
// lines are restyled and m_selected is already true.
bool DepthNormalRelevant::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_first) {
    bool picked = false;
    if (watched == m_first) {
      emit Clicked(m_first->GetUrl());
      m_first->setProperty("WidgetState", "click");
      if (m_second) m_second->setProperty("WidgetState", "unclick");
      picked = true;
    } else if (m_second && watched == m_second) {
      emit Clicked(m_second->GetUrl());
      m_first->setProperty("WidgetState", "unclick");
      m_second->setProperty("WidgetState", "click");
      picked = true;
    }
    if (picked) {
      Restyle();
      emit ItemClicked(this, nullptr);
      m_selected = true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DepthNormalRelevant::Reset() {
  if (m_first) m_first->setProperty("WidgetState", "unclick");
  if (m_second) m_second->setProperty("WidgetState", "unclick");
  Restyle();
  m_selected = false;
}

// The lines and the tag are children of m_content, so their pointers are dropped with it. Zero in
// m_shown makes the next non-empty SetData build everything anew.
void DepthNormalRelevant::Clear() {
  if (m_content) {
    m_outer->removeWidget(m_content);
    m_content = Detach(m_content);
    m_first = nullptr;
    m_second = nullptr;
    m_tag = nullptr;
    m_lines = nullptr;
  }
  m_shown = 0;
}
