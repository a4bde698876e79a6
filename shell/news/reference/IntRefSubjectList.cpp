/*
 * Shows the articles of the selected column as a scrolling stack of cards and hands a clicked
 * article's url on as a signal. updateView pulls the data from the shared IRModel and
 * IRSelectionModel and writes it into a pool of cards that grows but never shrinks. A click
 * travels from the card's button through its clicked signal to onItemClicked, which moves the
 * frame and stores the row. Scrolling near the end asks the model for an older page; the new rows
 * appear at the next updateView.
 */
#include "news/reference/IntRefSubjectList.h"

#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "news/reference/IRModel.h"
#include "qtservices/Utils.h"
#include "widgets/controls/ImageView.h"
#include "widgets/framework/ChinaTime.h"

namespace {

const char kSubjectFolder[] = ":/internalreference/Resources/internalreference/";
constexpr int kBatch = 10;
// Icons are numbered by column position, 0 to 10, and default pictures by column id, 1 to 11, so
// these two limits are separate although equal.
constexpr int kColumnIcons = 11;
constexpr unsigned int kColumnDefaults = 11;
constexpr int kNearEnd = 5;

QString Resource(const QString& name) { return QString(kSubjectFolder) + name; }

}  // namespace

IntRefSubjectItem::IntRefSubjectItem(QWidget* parent) : QWidget(parent) {
  // The picture's 281 by 136 plus the main widget's margin of 2 on each side: 281 + 4 = 285 and
  // 136 + 4 = 140.
  setFixedSize(285, 140);
  auto* stack = new QStackedLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->setStackingMode(QStackedLayout::StackAll);
  auto* button = new QPushButton(this);
  button->setObjectName("IntRefSubjectItem_ItemButton");
  button->setMouseTracking(false);
  button->setContentsMargins(0, 0, 0, 0);
  connect(button, &QPushButton::clicked, this, &IntRefSubjectItem::OnItemButtonClicked, Qt::DirectConnection);
  stack->addWidget(button);
  m_main = BuildMainWidget();
  SetSelected(false);
  stack->addWidget(m_main);
  button->raise();  // takes every click on the card
}

// Creates the labels and the picture that the setters use without a null test, so it has to run in
// the constructor, before any of them.
QWidget* IntRefSubjectItem::BuildMainWidget() {
  auto* main = new QWidget(this);
  main->setObjectName("IntRefSubjectItem_MainWidget");
  main->setContentsMargins(2, 2, 2, 2);
  main->setAutoFillBackground(true);
  auto* stack = new QStackedLayout(main);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->setStackingMode(QStackedLayout::StackAll);
  m_picture = new ImageView(this, Resource("all_default.png"), ImageView::FIX_TO_SIZE, 281, 136);
  stack->addWidget(m_picture);

  auto* overlay = new QWidget;
  overlay->setStyleSheet("QWidget{background-color:transparent;}");
  stack->addWidget(overlay);
  overlay->raise();  // the stack lowers what is added after the current widget; the texts go over the picture
  auto* column = new QVBoxLayout(overlay);
  column->addSpacing(30);

  m_month = new QLabel(overlay);
  m_month->setObjectName("IntRefSubjectItem_monthLabel");
  m_month->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_day = new QLabel(overlay);
  m_day->setObjectName("IntRefSubjectItem_dayLabel");
  m_day->setFixedWidth(42);
  m_day->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_icon = new QLabel(overlay);
  m_icon->setObjectName("IntRefSubjectItem_imageLabel");
  m_icon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* row1 = new QHBoxLayout;
  row1->setContentsMargins(0, 0, 0, 0);
  row1->setSpacing(0);
  row1->setAlignment(Qt::AlignVCenter);
  row1->addWidget(m_month);
  row1->addWidget(m_day);
  row1->addWidget(m_icon);
  row1->addSpacing(20);
  column->addLayout(row1);

  m_date = new QLabel(overlay);
  m_date->setObjectName("IntRefSubjectItem_DateLabel");
  m_date->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  m_week = new QLabel(overlay);
  m_week->setObjectName("IntRefSubjectItem_WeekLabel");
  m_week->setMaximumWidth(45);
  m_week->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  m_time = new QLabel(overlay);
  m_time->setObjectName("IntRefSubjectItem_TimeLabel");
  m_time->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  m_readCount = new QLabel(overlay);
  m_readCount->setObjectName("IntRefSubjectItem_ReadNumberLabel");
  m_readCount->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  auto* row2 = new QHBoxLayout;
  row2->setContentsMargins(0, 0, 0, 0);
  row2->setSpacing(0);
  row2->setAlignment(Qt::AlignBottom);
  row2->addWidget(m_date);
  row2->addSpacing(5);
  row2->addWidget(m_week);
  row2->addSpacing(5);
  row2->addWidget(m_time);
  row2->addStretch(1);
  row2->addWidget(m_readCount);
  column->addLayout(row2);
  return main;
}

void IntRefSubjectItem::OnItemButtonClicked() { emit clicked(this); }

// Counts below 1000000 are written in full, so 999999 stays as it is. From there the division by
// 10000 rounds down: 1000000 gives "100w+" and 1239999 gives "123w+". From 100000000 on the text
// stays at "9999w+".
QString IntRefSubjectItem::ReadCountText(unsigned int count) {
  QString number;
  if (count < 1000000) {
    number = QString::number(count);
  } else {
    unsigned int tenThousands = count / 10000;
    number = tenThousands <= 9999 ? QString::number(tenThousands) + "w+" : QString("9999w+");
  }
  return QString::fromUtf8("阅：") + number;
}

void IntRefSubjectItem::SetReadCount(unsigned int count) { m_readCount->setText(ReadCountText(count)); }

void IntRefSubjectItem::SetTime(uint64_t seconds) {
  if (seconds == m_lastTime) return;
  m_lastTime = seconds;
  QDateTime when = FennimorUtil::FlashTime(seconds);
  const QDateTime now = FennimorUtil::ServerNow();
  m_month->setText(QLocale(QLocale::English).toString(when.date(), "MMMM").left(3) + ".");
  m_day->setText(when.toString("dd"));
  m_date->setText(when.toString(when.date().year() == now.date().year() ? "MM-dd" : "yyyy-MM-dd"));
  m_week->setText(utils::GetDayOfWeek(when.date()));
  m_time->setText(when.toString("hh:mm"));
}

// False only for an empty url, which tells the caller to supply a default. A url already held is
// not loaded again and still gives true.
bool IntRefSubjectItem::SetImage(const QString& url) {
  if (url.isEmpty()) return false;
  if (url != m_pictureUrl) {
    m_pictureUrl = url;
    QString load = url;
    m_picture->Load(load);
  }
  return true;
}

void IntRefSubjectItem::SetColumnIcon(int index) {
  if (index < 0 || index >= kColumnIcons || index == m_iconIndex) return;
  m_iconIndex = index;
  m_icon->setPixmap(QPixmap(Resource(QString("column_%1.png").arg(index))));
}

// Ids 1 to 11 have their own picture. Any other id gets the common one, including the 0 that
// IRModel::columnId returns for a bad position.
QString IntRefSubjectItem::DefaultPicture(unsigned int columnId) {
  if (columnId >= 1 && columnId <= kColumnDefaults) return Resource(QString("column_%1_default.png").arg(columnId));
  return Resource("all_default.png");
}

// Both states draw a border of the same width and differ only in colour, so selecting a card does
// not shift its content. The object name keeps the border off the child widgets.
void IntRefSubjectItem::SetSelected(bool selected) {
  setStyleSheet(selected ? "QWidget#IntRefSubjectItem_MainWidget{border:2 solid #012E98;}"
                         : "QWidget#IntRefSubjectItem_MainWidget{border:2 solid #1c1e22;}");
}

IntRefSubjectList::IntRefSubjectList(QWidget* parent) : QWidget(parent) {
  setObjectName("IntRefSubjectList_thisWidget");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* inner = new QVBoxLayout;
  inner->setSpacing(0);
  inner->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(inner);

  m_scrollArea = new QScrollArea(this);
  m_scrollArea->setObjectName("IntRefSubjectList_scrollArea");
  m_scrollArea->setFrameShape(QFrame::NoFrame);
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollArea->setWidgetResizable(true);
  connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &IntRefSubjectList::onScrollBarValueChanged, Qt::DirectConnection);
  inner->addWidget(m_scrollArea);

  auto* items = new QWidget(this);
  items->setObjectName("IntRefSubjectList_ItemWidget");
  m_scrollArea->setWidget(items);
  m_cards = new QVBoxLayout(items);
  // Keeps a few cards together at the top instead of spreading them over the height of the view.
  m_cards->setAlignment(Qt::AlignTop);
  m_cards->setContentsMargins(4, 4, 4, 4);
  m_cards->setSpacing(0);
}

// Counts the hidden spare cards too, so this can exceed the number of articles.
int IntRefSubjectList::ItemCount() const { return m_cards->count(); }

IntRefSubjectItem* IntRefSubjectList::ItemAt(int index) const {
  QLayoutItem* item = m_cards->itemAt(index);
  return item ? static_cast<IntRefSubjectItem*>(item->widget()) : nullptr;
}

// Grows the pool in batches of ten and hides what is not needed: n = 12 on an empty list makes 20
// cards and shows the first 12. Cards are reused and not deleted here, so m_selected stays valid
// when the list gets shorter.
void IntRefSubjectList::EnsureItems(int n) {
  while (m_cards->count() < n) {
    for (int i = 0; i < kBatch; ++i) {
      auto* item = new IntRefSubjectItem(this);
      item->hide();
      connect(item, &IntRefSubjectItem::clicked, this, &IntRefSubjectList::onItemClicked);
      m_cards->addWidget(item);
    }
  }
  for (int i = 0; i < m_cards->count(); ++i) ItemAt(i)->setVisible(i < n);
}

void IntRefSubjectList::updateView() {
  IRModel* model = IRModel::Instance();
  int column = IRSelectionModel::Instance()->currentColumn();
  int n = model->rowCount(column);
  EnsureItems(n);
  unsigned int id = model->columnId(column);
  for (int i = 0; i < n; ++i) {
    IntRefSubjectItem* item = ItemAt(i);
    item->SetColumnIcon(column);
    item->SetTime(model->data(column, i, IRRoleTime).toULongLong());
    item->SetReadCount(model->data(column, i, IRRoleReadCount).toUInt());
    // In the column with id 1 each article brings its own picture; in the others all cards share
    // the column's banner. Until that banner has arrived its path is empty, SetImage returns
    // false, and the default picture steps in.
    QString url = model->data(column, i, id == 1 ? IRRoleArticleImage : IRRoleColumnImage).toString();
    if (!item->SetImage(url)) item->SetImage(IntRefSubjectItem::DefaultPicture(id));
  }
  int row = IRSelectionModel::Instance()->currentRow();
  if (m_cards->count() > 0 && row >= 0 && row < m_cards->count()) {
    IntRefSubjectItem* item = ItemAt(row);
    if (item != m_selected) {
      if (m_selected) m_selected->SetSelected(false);
      item->SetSelected(true);
      m_selected = item;
    }
  }
}

// The row and the scroll position are reset first, because updateView reads the stored row to
// decide which card gets the frame.
void IntRefSubjectList::updateViewAndResetPosition() {
  IRSelectionModel::Instance()->setCurrent(IRSelectionModel::Instance()->currentColumn(), 0);
  m_scrollArea->verticalScrollBar()->setValue(0);
  updateView();
}

// A click on the card that already has the frame sends no signal. The card's place in the layout
// serves as the model row, which holds because updateView fills card i from row i; nothing else
// may be put into that layout.
void IntRefSubjectList::onItemClicked(IntRefSubjectItem* item) {
  if (item == m_selected) return;
  if (m_selected) m_selected->SetSelected(false);
  item->SetSelected(true);
  m_selected = item;
  int row = m_cards->indexOf(item);
  int column = IRSelectionModel::Instance()->currentColumn();
  IRSelectionModel::Instance()->setCurrent(column, row);
  emit signalNewsItemClicked(IRModel::Instance()->data(column, row, IRRoleUrl).toString());
}

// With a maximum of 600, a value of 595 asks for an older page and 594 does not. It can ask on
// every step, since the model drops requests while one for the column is in flight.
void IntRefSubjectList::onScrollBarValueChanged(int value) {
  if (m_scrollArea->verticalScrollBar()->maximum() - value <= kNearEnd) {
    IRModel::Instance()->Request(IRSelectionModel::Instance()->currentColumn(), 2, 1);
  }
}

// At the end of the range the bar's value no longer changes and valueChanged stays silent, so a
// downward turn (negative delta) is passed on by hand. This also covers a list too short to
// scroll, where value and maximum are both 0. Accepting the event keeps it from reaching the
// parent widget.
void IntRefSubjectList::wheelEvent(QWheelEvent* event) {
  QScrollBar* bar = m_scrollArea->verticalScrollBar();
  if (event->angleDelta().y() < 0 && bar->value() == bar->maximum()) onScrollBarValueChanged(bar->value());
  event->accept();
}
