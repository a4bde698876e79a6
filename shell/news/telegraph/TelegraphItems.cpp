#include "shell/TelegraphItems.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariant>

#include "common/TimeUtils.h"
#include "qtservices/GuiThread.h"
#include "qtservices/Utils.h"
#include "widgets/controls/OneLineLabel.h"
#include "widgets/web/CWebLocalView.h"
#include "usercenter/UserCollection.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/ChinaTime.h"
#include "widgets/framework/FennimorUtil.h"

#include <algorithm>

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
  m_dateLabel = new LaidOutLabel<QLabel>(this);
  m_dateLabel->setFixedWidth(160);
  m_dateLabel->setAlignment(Qt::AlignCenter);
  m_dateLabel->setObjectName("CTelegraphSeparateItem_DateLabel");
  QLabel* title = new LaidOutLabel<QLabel>(this);
  title->setFixedWidth(100);
  title->setAlignment(Qt::AlignCenter);
  title->setObjectName("CTelegraphSeparateItem_TitleLabel");
  title->setText(QString::fromUtf8("Quorvane快讯"));
  QLabel* rhythm = new LaidOutLabel<QLabel>(this);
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

// ---- CTelegraphWidgetItem ----

// The time's column and the text's room: the text 20 px right of the
// 65 px time and 34 px in from the right, 10 px down and 5 px above the
// footer, which keeps 5 px above and below its parts.
namespace {
constexpr FlashRow::Insets kRowInsets{0, 34, 10, 10, 5};
constexpr int kFooterPad = 5;

// The row gives the text its document's height at its width.
QWidget* RowText(QWidget* parent) { return new CLabelBrowser(parent); }
}  // namespace

CTelegraphWidgetItem::CTelegraphWidgetItem(const shell::Services& services, QWidget* parent)
    : FlashRow(parent, kRowInsets, TimeColumn{65, 20}, &RowText), m_services(services) {
  setAutoFillBackground(true);
  setObjectName("TelegraphWidgetItem");
  Frame()->setObjectName("ItemFrameBorder");

  QLabel* time = TimeLabel();
  time->setObjectName("TelegraphTime");
  time->setTextFormat(Qt::PlainText);
  time->setContentsMargins(0, 5, 0, 0);
  time->setAlignment(Qt::AlignRight);

  m_text = static_cast<CLabelBrowser*>(TextWidget());
  m_text->setObjectName("TelegraphContent");
  m_text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // The text's lines keep their glyphs from their layout on: a paint would
  // otherwise shape the text again each time.  Told before the document
  // lays out what changed.
  QTextDocument* doc = m_text->document();
  connect(doc, &QTextDocument::contentsChange, this, [doc](int from, int, int added) {
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= from + added;
         block = block.next())
      block.layout()->setCacheEnabled(true);
  });

  // The footer, right-aligned: "阅" and the read count, the collect box,
  // the comments button and the comment count.
  m_readLabel = new LaidOutLabel<QLabel>(QString::fromUtf8("阅"), Frame());
  m_readLabel->setObjectName("TelegraphReadLabel");
  m_readNumber = new OneLineLabel<QLabel>(Frame());
  m_readNumber->setObjectName("TelegraphReadNumber");
  m_readNumber->setFixedWidth(80);

  m_collectBox = new QWidget(Frame());
  m_collectBox->setFixedWidth(60);
  m_collectButton = new QPushButton(m_collectBox);
  m_collectButton->setObjectName("TelegraphCollectionButton");
  m_collectButton->setFixedSize(18, 18);
  m_collectButton->setStyleSheet(ButtonSheet(kNotCollected));
  connect(m_collectButton, &QPushButton::clicked, this, [this] { ToggleCollection(); });
  m_collectLabel = new LaidOutLabel<LabelLink>(m_collectBox);
  m_collectLabel->setObjectName("TelegraphCollectionLabel");
  m_collectLabel->setText(QString::fromUtf8("收藏"));
  connect(m_collectLabel, &LabelLink::ClickLabel, this, [this] { ToggleCollection(); });
  QHBoxLayout* collectRow = new QHBoxLayout(m_collectBox);
  collectRow->setSpacing(0);
  collectRow->setContentsMargins(0, 0, 0, 0);
  collectRow->setAlignment(Qt::AlignCenter | Qt::AlignLeft);
  collectRow->addWidget(m_collectButton);
  collectRow->addSpacing(4);
  collectRow->addWidget(m_collectLabel);

  m_commentButton = new QPushButton(Frame());
  m_commentButton->setObjectName("TelegraphCommentButton");
  m_commentButton->setFixedSize(14, 12);
  m_commentButton->setStyleSheet(ButtonSheet(kComment));
  connect(m_commentButton, &QPushButton::clicked, this, &CTelegraphWidgetItem::ShowCommentWidget);
  m_commentNumber = new OneLineLabel<LabelLink>(Frame());
  m_commentNumber->setObjectName("TelegraphCommentNumber");
  m_commentNumber->setFixedWidth(50);
  connect(m_commentNumber, &LabelLink::ClickLabel, this, &CTelegraphWidgetItem::ShowCommentWidget);

  setPalette(QPalette(m_background));
}

int CTelegraphWidgetItem::TextHeight(int width) const { return m_text->HeightAt(width); }

int CTelegraphWidgetItem::FooterPartsHeight() const {
  int height = m_commentButton->height();
  for (const QWidget* part : {static_cast<const QWidget*>(m_readLabel), static_cast<const QWidget*>(m_readNumber),
                              static_cast<const QWidget*>(m_collectBox), static_cast<const QWidget*>(m_commentNumber)})
    height = std::max(height, part->sizeHint().height());
  return height;
}

int CTelegraphWidgetItem::FooterHeight() const { return kFooterPad + FooterPartsHeight() + kFooterPad; }

void CTelegraphWidgetItem::ArrangeFooter(int top) {
  // From the right, each part after its gap: as tall as the tallest, the
  // comments button in the middle of that height.
  const int y = top + kFooterPad;
  const int height = FooterPartsHeight();
  int right = width();
  auto place = [&](QWidget* part, int gap, int partWidth, int partHeight) {
    right -= gap + partWidth;
    PlaceWidget(part, QRect(right, y + (height - partHeight) / 2, partWidth, partHeight));
  };
  place(m_commentNumber, 36, m_commentNumber->width(), height);
  place(m_commentButton, 4, m_commentButton->width(), m_commentButton->height());
  place(m_collectBox, 36, m_collectBox->width(), height);
  place(m_readNumber, 10, m_readNumber->width(), height);
  place(m_readLabel, 4, m_readLabel->sizeHint().width(), height);
}

CTelegraphWidgetItem::~CTelegraphWidgetItem() = default;

void CTelegraphWidgetItem::SetTelegraphData(const TelegraphItem& item, uint64_t shownScore) {
  // A row re-filled with the flash it showed before keeps its laid-out text:
  // setting rich text parses and lays it out anew.
  const bool sameText = m_textSet && item.content == m_item.content;
  m_item = item;
  m_time = FennimorUtil::FlashTime(shownScore);
  TimeLabel()->setText(m_time.toString("HH:mm"));
  if (!sameText) {
    const QString content = FennimorUtil::TranslationContent(QString::fromStdWString(item.content));
    // Into the document itself: the text edit's own setter also lays out
    // the text again to bring its cursor into view, which a label never
    // shows.
    QTextDocument* doc = m_text->document();
    doc->setHtml(QString("<p style='line-height:23px'>%1</p>").arg(content));
    m_textSet = true;
  }
  const bool red = item.bold || item.recommend;
  // Restyling is the dear part of filling a row: done only when the colour
  // changes (a row is re-filled with other flashes as the page scrolls).
  const QVariant wasRed = m_text->property("fontColor");
  if (!wasRed.isValid() || wasRed.toBool() != red) {
    m_text->setProperty("fontColor", red);
    TimeLabel()->setProperty("fontColor", red);
    FennimorUtil::ResetStyleSheet(m_text);
    FennimorUtil::ResetStyleSheet(TimeLabel());
  }
  // A colour set by hovering belongs to the flash shown then; a row being
  // re-filled is hidden, so hovered by nobody.
  if (!m_text->styleSheet().isEmpty()) {
    const QString sheet = TextSheet(isVisible() && underMouse() ? "#ff9a00" : red ? "#ff0000" : "#ffcc33");
    if (m_text->styleSheet() != sheet) m_text->setStyleSheet(sheet);
  }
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
  const char* state = notTop ? "notop" : "top";
  if (Frame()->property("WidgetState").toString() == QLatin1String(state)) return;
  Frame()->setProperty("WidgetState", state);
  FennimorUtil::ResetStyleSheet(this);
}

void CTelegraphWidgetItem::SetCollectionStyle(bool value) {
  m_collectLabel->setText(QString::fromUtf8(value ? "已收藏" : "收藏"));
  // Setting a style sheet restyles the button even when it is the same.
  const QString sheet = ButtonSheet(value ? kCollected : kNotCollected);
  if (m_collectButton->styleSheet() != sheet) m_collectButton->setStyleSheet(sheet);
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

void CTelegraphWidgetItem::CollectionSlots() { AskCollection(true); }

void CTelegraphWidgetItem::RemoveCollection() { AskCollection(false); }

void CTelegraphWidgetItem::AskCollection(bool add) {
  IUserCollection* collections = m_services.collections();
  if (!collections) return;
  const int id = m_item.id;
  auto answer = lumisk::OnGui(this, [this, id, add](AccessError error) {
    // The row may show another flash by the time the answer comes: then the
    // flash's own record learns the outcome.
    if (error.code != 0 || m_item.id == id) {
      add ? OnAddCollectionResult(error) : OnRemoveCollectionResult(error);
    } else if (m_keepAnswer) {
      m_keepAnswer(id, add ? 1 : 0);
    }
  });
  if (add) {
    collections->Add(static_cast<unsigned long>(id), std::move(answer));
  } else {
    collections->Remove(static_cast<unsigned long>(id), std::move(answer));
  }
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
  const QString time = FennimorUtil::FlashTime(m_item.ctime).toString("yyyy-MM-dd  hh:mm");
  CWebLocalView::CreateWebLoaclView(m_services, QString::fromStdWString(m_item.showurl), time, this);
}
