#include "shell/TelegraphWidgetDay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include "base/ProgramLog.h"
#include "common/TimeUtils.h"
#include "messages/CollectionMessages.h"
#include "qtservices/GuiThread.h"
#include "qtservices/Utils.h"
#include "widgets/web/CWebLocalView.h"
#include "usercenter/UserCollection.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/FennimorUtil.h"

namespace telegraph {
QDateTime FlashTime(uint64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds & 0xffffffffull), Qt::OffsetFromUTC,
                                       static_cast<int>(common::kChinaUtcOffsetSeconds));
}
}  // namespace telegraph

namespace {

const char kButtonSheet[] =
    "QPushButton{border-image:url(%1);}QPushButton:hover{border-image:url(%2);}"
    "QPushButton:pressed{border-image:url(%3);}";
const char kCollected[] = ":/telegraph/Resources/telegraph/Collection.png";
const char kNotCollected[] = ":/telegraph/Resources/telegraph/CollectionNo.png";
const char kComment[] = ":/telegraph/Resources/telegraph/Comment.png";

QString ButtonSheet(const char* picture) { return QString(kButtonSheet).arg(picture, picture, picture); }

QString TextSheet(const char* color) {
  return QString(
             "CLabelBrowser{font-weight:bold;border:0;background:transparent;text-align:left;color:%1;"
             "font-size:14px;}")
      .arg(color);
}

}  // namespace

// ---- CTelegraphSeparateItem ----

CTelegraphSeparateItem::CTelegraphSeparateItem(QWidget* parent, int showTitle)
    : QWidget(parent), m_showTitle(showTitle) {
  setFixedHeight(30);
  setObjectName("SeparateItem");
  QHBoxLayout* row = new QHBoxLayout;
  row->setContentsMargins(0, 2, 0, 0);
  row->setSpacing(0);
  m_dateLabel = new QLabel(this);
  m_dateLabel->setFixedWidth(160);
  m_dateLabel->setAlignment(Qt::AlignCenter);
  m_dateLabel->setObjectName("CTelegraphSeparateItem_DateLabel");
  QLabel* title = new QLabel(this);
  title->setFixedWidth(100);
  title->setAlignment(Qt::AlignCenter);
  title->setObjectName("CTelegraphSeparateItem_TitleLabel");
  title->setText(QString::fromUtf8("Quorvane快讯"));
  QLabel* rhythm = new QLabel(this);
  rhythm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rhythm->setObjectName("CTelegraphSeparateItem_FrushTitle");
  rhythm->setText(QString::fromUtf8("10秒自动刷新"));
  row->addWidget(m_dateLabel);
  row->addWidget(title);
  row->addWidget(rhythm);
  if (showTitle == 0) {
    title->hide();
    rhythm->hide();
    QLabel* spacing = new QLabel(this);
    spacing->setObjectName("CTelegraphSeparateItem_SpaingLabel");
    row->addWidget(spacing);
  }
  FennimorUtil::ResetStyleSheet(this);
  QWidget* border = new QWidget(this);
  border->setObjectName("SeparateItemBorder");
  border->setLayout(row);
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(border);
}

void CTelegraphSeparateItem::SetDate(QDate date) {
  if (!date.isValid()) return;
  m_date = date;
  m_dateLabel->setText(DateText());
}

QString CTelegraphSeparateItem::DateText() const {
  if (!m_date.isValid()) return QString();
  return m_date.toString(QString::fromUtf8("yyyy年MM月dd日 ")) + utils::GetDayOfWeek(m_date);
}

void CTelegraphSeparateItem::SetFirst(bool) { FennimorUtil::ResetStyleSheet(this); }

// ---- CTelegraphWidgetItem ----

CTelegraphWidgetItem::CTelegraphWidgetItem(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_collections(services.collections) {
  setAutoFillBackground(true);
  setObjectName("TelegraphWidgetItem");

  m_time = new QLabel(this);
  m_time->setObjectName("TelegraphTime");
  m_time->setContentsMargins(0, 5, 0, 0);
  m_time->setAlignment(Qt::AlignRight);
  m_time->setFixedWidth(65);

  m_text = new CLabelBrowser(this, true);
  m_text->setObjectName("TelegraphContent");
  m_text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_text->setMinimumHeight(30);

  QHBoxLayout* top = new QHBoxLayout;
  top->setContentsMargins(0, 10, 0, 0);
  top->setSpacing(20);
  top->addWidget(m_time, 0, Qt::AlignTop);
  top->addWidget(m_text);
  top->addSpacing(34);

  QLabel* read = new QLabel(QString::fromUtf8("阅"), this);
  read->setObjectName("TelegraphReadLabel");
  m_readNumber = new QLabel(this);
  m_readNumber->setObjectName("TelegraphReadNumber");
  m_readNumber->setFixedWidth(80);

  QWidget* collectBox = new QWidget(this);
  collectBox->setFixedWidth(60);
  m_collectButton = new QPushButton(collectBox);
  m_collectButton->setObjectName("TelegraphCollectionButton");
  m_collectButton->setFixedSize(18, 18);
  m_collectButton->setStyleSheet(ButtonSheet(kNotCollected));
  connect(m_collectButton, &QPushButton::clicked, this, [this] { ToggleCollection(); });
  m_collectLabel = new LabelLink(collectBox);
  m_collectLabel->setObjectName("TelegraphCollectionLabel");
  m_collectLabel->setText(QString::fromUtf8("收藏"));
  connect(m_collectLabel, &LabelLink::ClickLabel, this, [this] { ToggleCollection(); });
  QHBoxLayout* collectRow = new QHBoxLayout(collectBox);
  collectRow->setSpacing(0);
  collectRow->setContentsMargins(0, 0, 0, 0);
  collectRow->setAlignment(Qt::AlignCenter | Qt::AlignLeft);
  collectRow->addWidget(m_collectButton);
  collectRow->addSpacing(4);
  collectRow->addWidget(m_collectLabel);

  QPushButton* comments = new QPushButton(this);
  comments->setObjectName("TelegraphCommentButton");
  comments->setFixedSize(14, 12);
  comments->setStyleSheet(ButtonSheet(kComment));
  connect(comments, &QPushButton::clicked, this, &CTelegraphWidgetItem::ShowCommentWidget);
  m_commentNumber = new LabelLink(this);
  m_commentNumber->setObjectName("TelegraphCommentNumber");
  m_commentNumber->setFixedWidth(50);
  connect(m_commentNumber, &LabelLink::ClickLabel, this, &CTelegraphWidgetItem::ShowCommentWidget);

  QHBoxLayout* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 5, 0, 5);
  bottom->setSpacing(0);
  bottom->addStretch(1);
  bottom->addWidget(read);
  bottom->addSpacing(4);
  bottom->addWidget(m_readNumber);
  bottom->addSpacing(10);
  bottom->addWidget(collectBox);
  bottom->addSpacing(36);
  bottom->addWidget(comments);
  bottom->addSpacing(4);
  bottom->addWidget(m_commentNumber);
  bottom->addSpacing(36);

  QVBoxLayout* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  column->addLayout(top);
  column->addLayout(bottom);
  m_frame = new QWidget(this);
  m_frame->setObjectName("ItemFrameBorder");
  m_frame->setLayout(column);
  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(m_frame);

  setPalette(QPalette(m_background));
}

CTelegraphWidgetItem::~CTelegraphWidgetItem() = default;

QDateTime CTelegraphWidgetItem::GetTelegraphTime() const { return telegraph::FlashTime(m_item.sort_score); }

void CTelegraphWidgetItem::SetTelegraphData(const TelegraphItem& item) {
  m_item = item;
  m_time->setText(telegraph::FlashTime(item.sort_score).toString("HH:mm"));
  const QString content = FennimorUtil::TranslationContent(QString::fromStdWString(item.content));
  m_text->setText(QString("<p style='line-height:23px'>%1</p>").arg(content));
  const bool red = item.bold || item.recommend;
  m_text->setProperty("fontColor", red);
  m_time->setProperty("fontColor", red);
  FennimorUtil::ResetStyleSheet(m_text);
  FennimorUtil::ResetStyleSheet(m_time);
  m_collected = item.collection;
  SetCollectionStyle(m_collected);
  m_readNumber->setText(QString::number(item.reading_num));
  m_commentNumber->setText(QString::number(item.comment_num));
}

void CTelegraphWidgetItem::SetReadNumber(int number) { m_readNumber->setText(QString::number(number)); }
void CTelegraphWidgetItem::SetCommentNumber(int number) { m_commentNumber->setText(QString::number(number)); }

void CTelegraphWidgetItem::SetCollected(int status) {
  SetCollectionStyle(status != 0);
  m_collected = status != 0;
}

void CTelegraphWidgetItem::SetTopState(bool notTop) {
  m_frame->setProperty("WidgetState", notTop ? "notop" : "top");
  FennimorUtil::ResetStyleSheet(this);
}

void CTelegraphWidgetItem::SetCollectionStyle(bool value) {
  if (value) {
    m_collectLabel->setText(QString::fromUtf8("已收藏"));
    m_collectButton->setStyleSheet(ButtonSheet(kCollected));
  } else {
    m_collectButton->setStyleSheet(ButtonSheet(kNotCollected));
    m_collectLabel->setText(QString::fromUtf8("收藏"));
  }
}

void CTelegraphWidgetItem::enterEvent(QEvent* event) {
  m_text->setStyleSheet(TextSheet("#ff9a00"));
  QWidget::enterEvent(event);
}

void CTelegraphWidgetItem::leaveEvent(QEvent* event) {
  m_text->setStyleSheet(TextSheet(m_text->property("fontColor").toBool() ? "#ff0000" : "#ffcc33"));
  QWidget::leaveEvent(event);
}

void CTelegraphWidgetItem::ToggleCollection() {
  if (m_collected) {
    RemoveCollection();
  } else {
    CollectionSlots();
  }
}

void CTelegraphWidgetItem::CollectionSlots() {
  IUserCollection* collections = m_collections();
  if (!collections) return;
  collections->Add(static_cast<unsigned long>(m_item.id),
                   lumisk::OnGui(this, [this](AccessError error) { OnAddCollectionResult(error); }));
}

void CTelegraphWidgetItem::RemoveCollection() {
  IUserCollection* collections = m_collections();
  if (!collections) return;
  collections->Remove(static_cast<unsigned long>(m_item.id),
                      lumisk::OnGui(this, [this](AccessError error) { OnRemoveCollectionResult(error); }));
}

void CTelegraphWidgetItem::OnAddCollectionResult(AccessError error) {
  if (error.code != 0) {
    ShowFailure(QString::fromUtf8("收藏失败"));
    return;
  }
  SetCollectionStyle(true);
  m_collected = true;
}

void CTelegraphWidgetItem::OnRemoveCollectionResult(AccessError error) {
  if (error.code != 0) {
    ShowFailure(QString::fromUtf8("取消收藏失败,请重试！"));
    return;
  }
  SetCollectionStyle(false);
  m_collected = false;
}

void CTelegraphWidgetItem::ShowFailure(const QString& text) {
  SendPromptMessage* prompt = new SendPromptMessage(SendFailedType, nullptr);
  prompt->SetContext(text);
  QWidget* anchor = parentWidget() && parentWidget()->parentWidget() ? parentWidget()->parentWidget() : this;
  prompt->SetCenterPosition(anchor->mapToGlobal(anchor->rect().center()));
  prompt->activateWindow();
  prompt->show();
}

void CTelegraphWidgetItem::ShowCommentWidget() {
  const QString time = telegraph::FlashTime(m_item.ctime).toString("yyyy-MM-dd  hh:mm");
  CWebLocalView::CreateWebLoaclView(QString::fromStdWString(m_item.showurl), time, this);
}

// ---- TelegraphWidgetDay ----

TelegraphWidgetDay::TelegraphWidgetDay(const shell::Services& services, QDate date, QWidget* parent)
    : QWidget(parent), m_services(services), m_date(date) {
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  m_header = new CTelegraphSeparateItem(nullptr, 0);
  m_header->SetDate(date);
  outer->addWidget(m_header);
  m_items = new QVBoxLayout;
  m_items->setContentsMargins(0, 0, 0, 0);
  m_items->setSpacing(0);
  outer->addLayout(m_items);
}

int TelegraphWidgetDay::Count() const { return m_items->count(); }

CTelegraphWidgetItem* TelegraphWidgetDay::ItemAt(int index) const {
  QLayoutItem* entry = m_items->itemAt(index);
  return entry ? qobject_cast<CTelegraphWidgetItem*>(entry->widget()) : nullptr;
}

CTelegraphWidgetItem* TelegraphWidgetDay::FindTelegraph(int id) const {
  for (int i = 0; i < Count(); ++i) {
    CTelegraphWidgetItem* item = ItemAt(i);
    if (item && item->GetTelegraphId() == id) return item;
  }
  return nullptr;
}

CTelegraphWidgetItem* TelegraphWidgetDay::NewItem(const TelegraphItem& item) {
  CTelegraphWidgetItem* widget = new CTelegraphWidgetItem(m_services, nullptr);
  widget->SetTelegraphData(item);
  return widget;
}

void TelegraphWidgetDay::AddTelegraph(const TelegraphItem& item) {
  const QDateTime t = telegraph::FlashTime(item.sort_score);
  bool placed = false;
  for (int i = 0; i < Count(); ++i) {
    CTelegraphWidgetItem* shown = ItemAt(i);
    if (!shown) continue;
    const QDateTime time = shown->GetTelegraphTime();
    if (time < t) {
      CTelegraphWidgetItem* widget = NewItem(item);
      m_items->insertWidget(i, widget);
      if (i == 0) {
        widget->SetTopState(false);
        shown->SetTopState(true);
      } else {
        widget->SetTopState(true);
      }
      placed = true;
      break;
    }
    if (time == t && shown->GetTelegraphId() == item.id) {
      WriteProgramLogNoMask(L"新增电报条目ID：%d时，该条目已存在", item.id);
      return;
    }
  }
  if (!placed) {
    CTelegraphWidgetItem* widget = NewItem(item);
    m_items->addWidget(widget);
    widget->SetTopState(Count() > 1);
  }
  m_lastRemoved = false;
  if (!m_earliest.isValid() || m_earliest > t) m_earliest = t;
}

bool TelegraphWidgetDay::RemoveTelegraph(int id) {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    CTelegraphWidgetItem* item = ItemAt(i);
    if (!item || item->GetTelegraphId() != id) continue;
    delete m_items->takeAt(i);
    item->close();
    item->deleteLater();
    if (i == 0 && n > 1) {
      if (CTelegraphWidgetItem* first = ItemAt(0)) first->SetTopState(false);
    }
    if (i == n - 1) {
      m_lastRemoved = true;
      if (CTelegraphWidgetItem* last = ItemAt(Count() - 1)) m_earliest = last->GetTelegraphTime();
    }
    if (Count() == 0) emit MessageEmpty();
    return true;
  }
  return false;
}

bool TelegraphWidgetDay::ModifyTelegraph(const TelegraphItem& item) {
  CTelegraphWidgetItem* shown = FindTelegraph(item.id);
  if (!shown) return false;
  shown->SetTelegraphData(item);
  return true;
}

bool TelegraphWidgetDay::UpdateCountInfo(unsigned long id, const CountInfo& counts) {
  CTelegraphWidgetItem* shown = FindTelegraph(static_cast<int>(id));
  if (!shown) return false;
  shown->SetReadNumber(counts.reading_num);
  shown->SetCommentNumber(counts.comment_num);
  return true;
}

bool TelegraphWidgetDay::UpdateCollectionStatus(CollectionStatusUpdateMsg* message) {
  if (!message) return false;
  CTelegraphWidgetItem* shown = FindTelegraph(message->GetArticleId());
  if (!shown) return false;
  shown->SetCollected(message->GetStatus());
  return true;
}

unsigned int TelegraphWidgetDay::GetEarliestTime() const {
  return m_earliest.isValid() ? static_cast<unsigned int>(m_earliest.toSecsSinceEpoch()) : 0u;
}

void TelegraphWidgetDay::SetHeaderVisible(bool visible) { m_header->setVisible(visible); }

void TelegraphWidgetDay::SetFirst(bool first) { m_header->SetFirst(first); }
