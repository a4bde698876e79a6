/*
 * Draws the status bar with its market index tickers and keeps them up to date. Summaries arrive
 * in OnUpdate, are posted to the GUI side and reach OnIndexMarkets, which creates an item for a
 * new code and rolls new figures into a known one. Each ticker queues its values and shows them
 * one after another with two sliding panels. When figures or the bar's width change, FitItems
 * shares out the room again. The bar must be initialized before it takes summaries, and it pauses
 * its market subscription while hidden.
 */
#include "statusbar/WindowStateBar.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QSpacerItem>
#include <QPropertyAnimation>

#include "base/TimeScale.h"
#include "qtservices/GuiThread.h"
#include "shell/PageSupport.h"

namespace {
// These two are bits of a summary's null_mask and can be set together: 3 means that neither the
// last value nor the change is known.
const unsigned short kLastMissing = 0x1;
const unsigned short kChangeMissing = 0x2;
const int kItemSpacing = 68;
// The width a ticker has while there is room. FitItems goes below it when the bar is short and
// above it for wider figures.
const int kTickerWidth = 160;
const int kArrowGap = 5;
const int kNameGap = 14;
// Where the bar is short of room, the gap between two items keeps that
// between a name and its figures.
const int kLeastItemSpacing = kNameGap;

// Takes `amount` off `sizes` evenly, none below its floor; what could not
// be taken.
int ShrinkEvenly(std::vector<int>* sizes, const std::vector<int>& floors, int amount) {
  // Each pass takes an equal step from the sizes still above their floor. Sizes 160, 160, 160 with
  // floors 100, 150, 100 and amount 100: the first pass has step 33 and takes 33, 10 and 33; the
  // second shares the remaining 24 as 12 and 12, which leaves 115, 150, 115 and returns 0.
  while (amount > 0) {
    int above = 0;
    for (size_t i = 0; i < sizes->size(); ++i) above += (*sizes)[i] > floors[i];
    // With every size at its floor nothing more can be taken, and the rest of the amount goes back
    // to the caller.
    if (above == 0) break;
    // At least 1, or an amount smaller than the number of sizes would give step 0 and the loop
    // would not end. An amount of 2 over three sizes takes 1 from each of the first two.
    const int step = std::max(1, amount / above);
    for (size_t i = 0; i < sizes->size() && amount > 0; ++i) {
      const int take = std::min({step, (*sizes)[i] - floors[i], amount});
      // Also skips a size that is already below its floor, where a negative take would make it
      // grow.
      if (take <= 0) continue;
      (*sizes)[i] -= take;
      amount -= take;
    }
  }
  return amount;
}
}  // namespace

IndexPanel::IndexPanel(QWidget* parent) : QWidget(parent), m_text(new QLabel(this)), m_arrow(new QLabel(this)) {
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 3, 0, 0);
  layout->setSpacing(5);
  m_arrow->setContentsMargins(0, 3, 0, 0);
  layout->addWidget(m_text);
  layout->addWidget(m_arrow);
}

// With no flags, 3000.456 and -0.5 read "3000.46(-0.50%)"; with both bits set the text is
// "----.--(--%)" in grey.
QString IndexPanel::Text(float last, float change, unsigned short flags) {
  const QString value = (flags & kLastMissing) ? QStringLiteral("----.--") : QString::number(last, 'f', 2);
  const QString percent = (flags & kChangeMissing) ? QStringLiteral("--") : QString::number(change, 'f', 2);
  // A missing change reads as 0, so it is grey.
  const float shown = (flags & kChangeMissing) ? 0.0f : change;
  // Red is a rise and green a fall, as mainland Chinese markets show them. The unrounded change
  // decides, so 0.004 reads 0.00 and is still red.
  const char* colour = shown > 0 ? "#ff3758" : (shown < 0 ? "#08f3b3" : "#a2a2a2");
  return QString("<p style='color:%3; font-weight:bold;'>%1(%2%)").arg(value, percent, QLatin1String(colour));
}

void IndexPanel::SetData(float last, float change, unsigned short flags) {
  m_text->setText(Text(last, change, flags));
}

RollIndexWidget::RollIndexWidget(QWidget* parent)
    : QWidget(parent), m_duration(static_cast<int>(base::ScaledMs(1000).count())) {
  for (int i = 0; i < 2; ++i) {
    IndexPanel* panel = new IndexPanel(this);
    panel->setMinimumSize(160, 30);
    // No layout manages the panels, because the roll animates their positions, so the size has to
    // be set by hand.
    panel->resize(panel->minimumSize());
    m_panels[i] = panel;
  }
  // Parked just above the visible area, at y = -30, until the first roll brings it in.
  m_panels[1]->move(0, -m_panels[1]->height());
}

// Sets the figures in place without a roll. It writes panel 0, the one in view until the first
// roll, so it is meant for an item's first value.
void RollIndexWidget::SetData(float last, float change, unsigned short flags) {
  m_panels[0]->SetData(last, change, flags);
  FiguresChanged();
}

// Takes the wider of both panels, since the old and the new figures are in view together during a
// roll. Polishing first makes the size hint use the style sheet's font.
int RollIndexWidget::FiguresWidth() const {
  int width = 0;
  for (const auto& panel : m_panels) {
    panel.second->ensurePolished();
    width = std::max(width, panel.second->TextLabel()->sizeHint().width());
  }
  return width;
}

void RollIndexWidget::FiguresChanged() const {
  if (m_figuresChanged) m_figuresChanged();
}

// Values that come during a roll wait in the queue and are shown in order of arrival; none is
// replaced by a newer one.
void RollIndexWidget::UpdateData(float last, float change, unsigned short flags) {
  m_queue.push_back(Value{last, change, flags});
  Roll();
}

void RollIndexWidget::SetArrowsVisible(bool visible) {
  for (auto& panel : m_panels) panel.second->SetArrowVisible(visible);
}

void RollIndexWidget::Roll() {
  // One roll at a time: the finished handler calls back in here until the queue is empty.
  if (m_rolling || m_queue.empty()) return;
  m_rolling = true;
  const Value value = m_queue.front();
  m_queue.pop_front();
  const int next = (m_visible + 1) % 2;
  IndexPanel* shown = m_panels[m_visible];
  IndexPanel* coming = m_panels[next];
  coming->SetData(value.last, value.change, value.flags);
  // Told before the animation starts, so that the bar can make room for wider figures before they
  // slide in.
  FiguresChanged();

  QParallelAnimationGroup* group = new QParallelAnimationGroup(this);
  QPropertyAnimation* out = new QPropertyAnimation(shown, "pos", group);
  out->setDuration(m_duration);
  out->setStartValue(QPoint(0, 0));
  out->setEndValue(QPoint(0, -shown->height()));
  QPropertyAnimation* in = new QPropertyAnimation(coming, "pos", group);
  in->setDuration(m_duration);
  // The new panel rises from y = 30 to 0 while the old one goes from 0 to -30, so the two move as
  // one strip.
  in->setStartValue(QPoint(0, coming->height()));
  in->setEndValue(QPoint(0, 0));
  group->addAnimation(out);
  group->addAnimation(in);
  QObject::connect(group, &QAbstractAnimation::finished, this, [this, group] {
    // Cleared before Roll is called again, which would otherwise return at once and leave the
    // queue standing.
    m_rolling = false;
    // Each roll makes its own group; a finished one is of no further use.
    group->deleteLater();
    Roll();
  });
  group->start();
  m_visible = next;
}

CBarItem::CBarItem(QWidget* parent)
    : QWidget(parent), m_arrow(new QLabel(this)), m_name(new QLabel(this)), m_roll(new RollIndexWidget(this)) {
  m_name->setObjectName("WordsLab");
  m_roll->setMinimumWidth(kTickerWidth);
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_arrow);
  layout->addSpacing(kArrowGap);
  layout->addWidget(m_name);
  layout->addSpacing(kNameGap);
  layout->addWidget(m_roll);
}

void CBarItem::SetIndexName(const QString& name) {
  // Kept apart from the label, which may hold a shortened text; measuring and eliding start from
  // the full name.
  m_fullName = name;
  FennimorUtil::SetPlainText(m_name, name);
}

// The two gaps count even when the arrow is hidden, as the layout keeps them: 5 + 14 = 19 px
// without an arrow.
int CBarItem::PartsWidth() const {
  const int arrow = m_arrow->isHidden() ? 0 : m_arrow->sizeHint().width();
  return arrow + kArrowGap + kNameGap;
}

// As QLabel measures its line.
int CBarItem::NameWidth() const {
  m_name->ensurePolished();
  return m_name->fontMetrics().size(Qt::TextSingleLine, m_fullName).width();
}

int CBarItem::LeastNameWidth() const {
  m_name->ensurePolished();
  // The least a name can shrink to is the width of the ellipsis character, or the name itself
  // where that is narrower.
  return std::min(NameWidth(), m_name->fontMetrics().horizontalAdvance(QChar(0x2026)));
}

// Applies the widths that FitItems worked out. The setters are called only for a value that
// differs, so a fit that alters nothing does not ask for a new layout.
void CBarItem::Fit(int nameWidth, int tickerWidth) {
  const bool whole = nameWidth >= NameWidth();
  const QString shown = whole ? m_fullName : m_name->fontMetrics().elidedText(m_fullName, Qt::ElideRight, nameWidth);
  if (m_name->text() != shown) FennimorUtil::SetPlainText(m_name, shown);
  // A whole name takes what its text asks, as it always did.
  const int least = whole ? 0 : nameWidth;
  // A shortened name gets equal minimum and maximum widths, which pins the label to its share.
  const int most = whole ? QWIDGETSIZE_MAX : nameWidth;
  if (m_name->minimumWidth() != least) m_name->setMinimumWidth(least);
  if (m_name->maximumWidth() != most) m_name->setMaximumWidth(most);
  if (m_roll->minimumWidth() != tickerWidth) m_roll->setMinimumWidth(tickerWidth);
}

void CBarItem::SetIndexValue(float last, float change, unsigned short flags) {
  m_roll->SetData(last, change, flags);
  SetArrow(change, flags);
}

void CBarItem::UpdateIndexValue(float last, float change, unsigned short flags) {
  m_roll->UpdateData(last, change, flags);
  SetArrow(change, flags);
}

void CBarItem::SetArrow(float change, unsigned short flags) {
  // One missing figure is enough to hide the arrow, even if the change itself is known.
  if (flags != 0 || change == 0) {
    m_arrow->hide();
    return;
  }
  m_arrow->setPixmap(QPixmap(change > 0 ? ":/statebar/Resources/statebar/circle_up.png"
                                        : ":/statebar/Resources/statebar/circle_down.png"));
  m_arrow->show();
}

CWindowStateBar::CWindowStateBar(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setFixedHeight(30);
  // No floor of its own: in a narrow window the items share what the bar
  // has (FitItems).
  setObjectName("WindowStateBar");
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setBrush(backgroundRole(), QColor(210, 210, 210, 50));
  setPalette(palette);
  setStyleSheet(
      "QWidget#StateBarFrame{background:transparent;}"
      "QPushButton#SearchButton{border-image:url(:/statebar/Resources/statebar/search_normal.png);margin:6;}"
      "QPushButton#SearchButton:hover{border-image:url(:/statebar/Resources/statebar/search_hover.png);}"
      "QPushButton#SearchButton:pressed{border-image:url(:/statebar/Resources/statebar/search_pressed.png);}");
  RegisterPluginManager();
}

// Detached so that the market does not call into a destroyed bar; m_market is null if
// InitializePlugin never ran or found no market.
CWindowStateBar::~CWindowStateBar() {
  UnregisterPluginManager();
  if (m_market) m_market->Detach(this);
}

void CWindowStateBar::InitializePlugin() {
  ScopeTimer timer(L"任务栏构造时长");
  // The layout has to exist before Attach, because OnIndexMarkets drops summaries that come
  // without one.
  initializeUI();
  m_market = m_services.indexMarket();
  if (m_market) m_market->Attach(this);
}

void CWindowStateBar::initializeUI() {
  if (m_search) return;  // built once
  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QWidget* frame = new QWidget(this);
  frame->setObjectName("StateBarFrame");
  m_itemsLayout = new QHBoxLayout(frame);
  m_itemsLayout->setContentsMargins(0, 0, 0, 0);
  m_itemsLayout->setSpacing(0);
  m_search = new QPushButton(this);
  m_search->setObjectName("SearchButton");
  m_search->setFixedSize(30, 30);
  connect(m_search, &QPushButton::released, this, &CWindowStateBar::LanuchGlobalSearch);
  outer->addWidget(frame);
  outer->addStretch(1);
  outer->addWidget(m_search);
  // The gap before the first item. One more follows each item, so n items stand among n + 1 gaps.
  m_itemsLayout->addSpacing(kItemSpacing);
}

void CWindowStateBar::OnUpdate(const IndexMarketSummaries& summaries) {
  if (summaries.empty()) return;
  // The posted lambda carries its own copy, as the caller's list may be gone when it runs.
  IndexMarketSummaries copy = summaries;
  lumisk::PostToGui(m_gui, [this, copy] { OnIndexMarkets(copy); });
}

void CWindowStateBar::OnIndexMarkets(const IndexMarketSummaries& summaries) {
  if (!m_itemsLayout) return;
  for (const IndexMarketSummary& s : summaries) {
    const float last = static_cast<float>(s.last);
    const float change = static_cast<float>(s.change);
    const unsigned short flags = static_cast<unsigned short>(s.null_mask);
    // The code is the key, so a code that occurs twice in one list creates an item first and then
    // rolls the second value in.
    auto it = m_items.find(s.code);
    if (it != m_items.end()) {
      it->second->UpdateIndexValue(last, change, flags);
      continue;
    }
    CBarItem* item = new CBarItem;
    // Set before the first value, which already calls it. The item is not in the layout at that
    // point and so is not counted yet.
    item->Ticker()->SetFiguresChanged([this] { FitItems(); });
    item->SetRollArrowsVisible(false);
    const QString name = QString::fromStdWString(s.name);
    item->SetCode(QString::fromStdWString(s.code));
    item->SetIndexName(name);
    item->SetIndexValue(last, change, flags);
    if (name == QStringLiteral("上证指数")) {
      item->setObjectName("shangzheng");
    } else if (name == QStringLiteral("深证成指")) {
      item->setObjectName("shengzheng");
    } else if (name == QStringLiteral("创业板指")) {
      item->setObjectName("chuangye");
    }
    m_items[s.code] = item;
    // The layout gives the item its parent, the frame, which owns it from here; m_items only
    // refers to it.
    m_itemsLayout->addWidget(item);
    m_itemsLayout->addSpacing(kItemSpacing);
  }
  // Needed after the tickers' own calls: new items are in the layout only now, and an arrow may
  // have been shown or hidden after its ticker reported.
  FitItems();
}

// The items keep their gaps of 68 px and their 160 px tickers while the bar
// has the room.  Short of it, the room after the last item narrows first,
// then the tickers (down to their figures), then the gaps between the items
// (each down to the one between a name and its figures), and last the
// names, elided: a figure is never cut.  The bar's least width is that of
// the least of each.
void CWindowStateBar::FitItems() {
  if (!m_itemsLayout) return;
  std::vector<CBarItem*> items;
  std::vector<QSpacerItem*> gaps;
  for (int i = 0; i < m_itemsLayout->count(); ++i) {
    QLayoutItem* entry = m_itemsLayout->itemAt(i);
    if (QSpacerItem* gap = entry->spacerItem()) gaps.push_back(gap);
    if (auto* item = qobject_cast<CBarItem*>(entry->widget())) items.push_back(item);
  }
  int parts = 0;
  std::vector<int> names, leastNames, tickers, figures;
  for (CBarItem* item : items) {
    item->ensurePolished();
    parts += item->PartsWidth();
    names.push_back(item->NameWidth());
    leastNames.push_back(item->LeastNameWidth());
    figures.push_back(item->FiguresWidth());
    // Figures wider than 160 px raise the starting width, so a ticker never starts below its
    // floor.
    tickers.push_back(std::max(kTickerWidth, figures.back()));
  }
  std::vector<int> spaces(gaps.size(), kItemSpacing);
  const std::vector<int> leastSpaces(gaps.size(), kLeastItemSpacing);
  const int search = m_search ? m_search->width() : 0;
  auto sum = [](const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); };
  // What the bar lacks. Two items without arrows, names of 70, figures of 120 and a 600 px bar: 38
  // + 140 + 320 + 204 + 30 - 600 = 132. The last gap gives 54 and the tickers 39 each, ending at
  // 121; the other gaps and the names stay whole.
  int over = parts + sum(names) + sum(tickers) + sum(spaces) + search - width();
  if (over > 0 && !spaces.empty()) {
    const int take = std::min(over, spaces.back() - kLeastItemSpacing);
    spaces.back() -= take;
    over -= take;
  }
  // Each step gets only what the one before could not take, so the order of these lines is the
  // order in which things give way.
  if (over > 0) over = ShrinkEvenly(&tickers, figures, over);
  if (over > 0) over = ShrinkEvenly(&spaces, leastSpaces, over);
  if (over > 0) ShrinkEvenly(&names, leastNames, over);

  bool changed = false;
  for (size_t i = 0; i < gaps.size(); ++i) {
    if (gaps[i]->sizeHint().width() == spaces[i]) continue;
    gaps[i]->changeSize(spaces[i], 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    changed = true;
  }
  for (size_t i = 0; i < items.size(); ++i) items[i]->Fit(names[i], tickers[i]);
  // Changing a spacer's size does not make the layout recompute by itself.
  if (changed) m_itemsLayout->invalidate();
  const int least = parts + sum(leastNames) + sum(figures) + sum(leastSpaces) + search;
  // Raising the minimum can widen the bar, which leads back here through resizeEvent; the
  // comparison ends that round, as the least width does not depend on the bar's width.
  if (minimumWidth() != least) setMinimumWidth(least);
}

CBarItem* CWindowStateBar::Item(const QString& code) const {
  auto it = m_items.find(code.toStdWString());
  return it == m_items.end() ? nullptr : it->second;
}

void CWindowStateBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An opaque fill, so the translucent background brush from the constructor does not show
  // through.
  painter.fillRect(rect(), QColor(35, 39, 45));
}

void CWindowStateBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitItems();
}

void CWindowStateBar::showEvent(QShowEvent* event) {
  // Counterpart of the Pause in hideEvent. The market is still null if the bar is shown before
  // InitializePlugin.
  if (m_market) m_market->Resume(this, true);
  QWidget::showEvent(event);
}

void CWindowStateBar::hideEvent(QHideEvent* event) {
  if (m_market) m_market->Pause(this);
  QWidget::hideEvent(event);
}
