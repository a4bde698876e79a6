#include "statusbar/WindowStateBar.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include "base/TimeScale.h"
#include "qtservices/GuiThread.h"
#include "shell/PageSupport.h"

namespace {
const unsigned short kLastMissing = 0x1;
const unsigned short kChangeMissing = 0x2;
const int kItemSpacing = 68;
}  // namespace

IndexPanel::IndexPanel(QWidget* parent) : QWidget(parent), m_text(new QLabel(this)), m_arrow(new QLabel(this)) {
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 3, 0, 0);
  layout->setSpacing(5);
  m_arrow->setContentsMargins(0, 3, 0, 0);
  layout->addWidget(m_text);
  layout->addWidget(m_arrow);
}

QString IndexPanel::Text(float last, float change, unsigned short flags) {
  const QString value = (flags & kLastMissing) ? QStringLiteral("----.--") : QString::number(last, 'f', 2);
  const QString percent = (flags & kChangeMissing) ? QStringLiteral("--") : QString::number(change, 'f', 2);
  // A missing change reads as 0, so it is grey.
  const float shown = (flags & kChangeMissing) ? 0.0f : change;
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
    panel->resize(panel->minimumSize());
    m_panels[i] = panel;
  }
  m_panels[1]->move(0, -m_panels[1]->height());
}

void RollIndexWidget::SetData(float last, float change, unsigned short flags) {
  m_panels[0]->SetData(last, change, flags);
}

void RollIndexWidget::UpdateData(float last, float change, unsigned short flags) {
  m_queue.push_back(Value{last, change, flags});
  Roll();
}

void RollIndexWidget::SetArrowsVisible(bool visible) {
  for (auto& panel : m_panels) panel.second->SetArrowVisible(visible);
}

void RollIndexWidget::Roll() {
  if (m_rolling || m_queue.empty()) return;
  m_rolling = true;
  const Value value = m_queue.front();
  m_queue.pop_front();
  const int next = (m_visible + 1) % 2;
  IndexPanel* shown = m_panels[m_visible];
  IndexPanel* coming = m_panels[next];
  coming->SetData(value.last, value.change, value.flags);

  QParallelAnimationGroup* group = new QParallelAnimationGroup(this);
  QPropertyAnimation* out = new QPropertyAnimation(shown, "pos", group);
  out->setDuration(m_duration);
  out->setStartValue(QPoint(0, 0));
  out->setEndValue(QPoint(0, -shown->height()));
  QPropertyAnimation* in = new QPropertyAnimation(coming, "pos", group);
  in->setDuration(m_duration);
  in->setStartValue(QPoint(0, coming->height()));
  in->setEndValue(QPoint(0, 0));
  group->addAnimation(out);
  group->addAnimation(in);
  QObject::connect(group, &QAbstractAnimation::finished, this, [this, group] {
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
  m_roll->setMinimumWidth(160);
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_arrow);
  layout->addSpacing(5);
  layout->addWidget(m_name);
  layout->addSpacing(14);
  layout->addWidget(m_roll);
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
  setMinimumWidth(900);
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

CWindowStateBar::~CWindowStateBar() {
  UnregisterPluginManager();
  if (m_market) m_market->Detach(this);
}

void CWindowStateBar::InitializePlugin() {
  ScopeTimer timer(L"任务栏构造时长");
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
  m_itemsLayout->addSpacing(kItemSpacing);
}

void CWindowStateBar::OnUpdate(const IndexMarketSummaries& summaries) {
  if (summaries.empty()) return;
  IndexMarketSummaries copy = summaries;
  lumisk::PostToGui(m_gui, [this, copy] { OnIndexMarkets(copy); });
}

void CWindowStateBar::OnIndexMarkets(const IndexMarketSummaries& summaries) {
  if (!m_itemsLayout) return;
  for (const IndexMarketSummary& s : summaries) {
    const float last = static_cast<float>(s.last);
    const float change = static_cast<float>(s.change);
    const unsigned short flags = static_cast<unsigned short>(s.null_mask);
    auto it = m_items.find(s.code);
    if (it != m_items.end()) {
      it->second->UpdateIndexValue(last, change, flags);
      continue;
    }
    CBarItem* item = new CBarItem;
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
    m_itemsLayout->addWidget(item);
    m_itemsLayout->addSpacing(kItemSpacing);
  }
}

CBarItem* CWindowStateBar::Item(const QString& code) const {
  auto it = m_items.find(code.toStdWString());
  return it == m_items.end() ? nullptr : it->second;
}

void CWindowStateBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(35, 39, 45));
}

void CWindowStateBar::showEvent(QShowEvent* event) {
  if (m_market) m_market->Resume(this, true);
  QWidget::showEvent(event);
}

void CWindowStateBar::hideEvent(QHideEvent* event) {
  if (m_market) m_market->Pause(this);
  QWidget::hideEvent(event);
}
