/*
 * Collects texts into one row per message kind and shows the rows in a popup beside the tray icon.
 * A text enters through InsertMessage, which finds or makes the row, adds the text and puts the
 * row on top. A click, real or made by ClearItems or PopLastMessage, leaves through the row's
 * signal: the popup drops the row, then emits its own signal of that name. m_total counts the
 * texts of all rows, and its step from zero starts the tray icon's flicker. Show places the window
 * by the anchor; later row changes shift it by RowShift.
 */
#include "messageui/MessagePopupWidget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include "base/TimeScale.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

constexpr int kRowHeight = 54;
constexpr int kHideDelayMs = 200;
// Compared with what FennimorUtil::MissionToolBar() returns, so the numbers must stay in step with
// it.
enum { kBarTop = 1, kBarRight = 2, kBarBottom = 3, kBarLeft = 4 };

}  // namespace

// ---- CMessageItemWidget ----

CMessageItemWidget::CMessageItemWidget(MessageItemType type, QWidget* parent) : QWidget(parent), m_type(type) {
  setFixedSize(260, kRowHeight);
  setObjectName("PopupMessageItemWidget");
  setAutoFillBackground(true);
  QHBoxLayout* row = new QHBoxLayout(this);
  row->setSpacing(0);
  row->setContentsMargins(7, 0, 20, 0);
  QLabel* icon = new QLabel(this);
  icon->setObjectName("PopupMessageItemIcon");
  icon->setFixedSize(kRowHeight, kRowHeight);
  QLabel* caption = new QLabel(this);
  caption->setObjectName("PopupMessageItemContent");
  caption->setTextFormat(Qt::PlainText);
  m_count = new QLabel(this);
  m_count->setObjectName("PopupMessageItemCount");
  m_count->setTextFormat(Qt::PlainText);
  m_count->setAlignment(Qt::AlignCenter);
  m_count->setFixedHeight(16);
  // Only the height is fixed: the badge is at least 16 pixels square and can widen for "99+".
  m_count->setMinimumWidth(16);
  m_count->setText("0");
  row->addWidget(icon);
  row->addWidget(caption);
  row->addStretch(1);
  row->addWidget(m_count);
  const bool system = type == SystemMessageItem;
  const QPixmap picture(system ? ":/im/Resources/im/system_notificatioon/systemMessage_normal.png"
                               : ":/im/Resources/im/comment/commontMe_normal.png");
  // Needs the icon's fixed size set above; the picture is stretched to 54 x 54.
  icon->setPixmap(picture.scaled(icon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  caption->setText(QString::fromUtf8(system ? "系统消息" : "评论我的"));
  setStyleSheet(
      "QWidget#PopupMessageItemWidget{background:#23272d;border:1 solid transparent;}"
      "QWidget#PopupMessageItemWidget:hover{background:#1c1e22;}"
      "QLabel#PopupMessageItemContent{color:#cccccc;font-size:16px;font-weight:bold;}"
      "QLabel#PopupMessageItemCount{font-size:10px;color:#cccccc;"
      "border-image:url(:/im/Resources/im/messageIcon_normal.png);}");
}

void CMessageItemWidget::AddText(const QString& text) {
  m_texts.push_back(text);
  UpdateCount();
}

void CMessageItemWidget::UpdateCount() {
  const int count = Count();
  // 99 still shows as "99"; the hundredth text turns the badge into "99+". Count() itself is not
  // capped.
  m_count->setText(count < 100 ? QString::number(count) : QStringLiteral("99+"));
}

void CMessageItemWidget::Click(bool showWidget) { emit ShowMessageWidget(static_cast<short>(m_type), showWidget); }

void CMessageItemWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressed = true;
  QWidget::mousePressEvent(event);
}

void CMessageItemWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_pressed) {
    m_pressed = false;
    // A press dragged off the row and released outside does nothing. The handler of this signal
    // removes the row, which survives the emit because its deletion is deferred.
    if (rect().contains(event->pos())) emit ShowMessageWidget(static_cast<short>(m_type), true);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// A QWidget subclass shows its style sheet's background and border only when it draws PE_Widget
// itself.
void CMessageItemWidget::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// ---- CMessagePopupWidget ----

CMessagePopupWidget* CMessagePopupWidget::popupWidget = nullptr;

// `services` counts only on the call that creates the popup; later calls ignore it. The destructor
// clears the pointer, so a call after deletion builds a new popup.
CMessagePopupWidget* CMessagePopupWidget::Instance(const shell::Services& services) {
  if (!popupWidget) popupWidget = new CMessagePopupWidget(services);
  return popupWidget;
}

CMessagePopupWidget::CMessagePopupWidget(const shell::Services& services) : QWidget(nullptr), m_services(services) {
  setWindowFlags(Qt::Tool | Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedWidth(260);
  setObjectName("PopupMessageWidget");
  InitializeUI();
  setStyleSheet(
      "QWidget#PopupMessageWidget{border:1px solid #1c1e22;}"
      "QWidget#MessagePopupTitleWidget{background:#000000;}"
      "QWidget#MessagePopupTitleName{color:#8fa2ad;}"
      "QWidget#MessagePopupBottomWidget{background:#23272d;border-top:1px solid #1c1e22;}"
      "QPushButton#IgoreAllButton,QPushButton#CheckAllButton{border:0;color:#cccccc;font-size:12px;}");
}

CMessagePopupWidget::~CMessagePopupWidget() {
  if (popupWidget == this) popupWidget = nullptr;
}

void CMessagePopupWidget::InitializeUI() {
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  // Ties the window's size to the layout's hint, so it follows the rows: 26 + 54 + 26 = 106 pixels
  // high with one row, 160 with two.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  QWidget* title = new QWidget(this);
  title->setObjectName("MessagePopupTitleWidget");
  title->setFixedHeight(26);
  QHBoxLayout* titleRow = new QHBoxLayout(title);
  titleRow->setSpacing(0);
  titleRow->setContentsMargins(10, 0, 0, 0);
  m_titleName = new QLabel(title);
  m_titleName->setObjectName("MessagePopupTitleName");
  m_titleName->setTextFormat(Qt::PlainText);
  IUserCenter* users = m_services.users();
  // Read once, while the popup is built: a later change of user does not reach this label.
  const QString name = users ? QString::fromStdWString(users->GetUserDetail().uname) : QString();
  m_titleName->setText("ID:" + name);
  titleRow->addWidget(m_titleName);

  m_rows = new QVBoxLayout;
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(0);

  QWidget* bottom = new QWidget(this);
  bottom->setObjectName("MessagePopupBottomWidget");
  bottom->setFixedHeight(26);
  QHBoxLayout* bottomRow = new QHBoxLayout(bottom);
  bottomRow->setSpacing(0);
  bottomRow->setContentsMargins(10, 0, 10, 0);
  QPushButton* checkAll = new QPushButton(QString::fromUtf8("查看全部"), bottom);
  checkAll->setObjectName("CheckAllButton");
  checkAll->hide();
  QPushButton* ignoreAll = new QPushButton(QString::fromUtf8("忽略全部"), bottom);
  ignoreAll->setObjectName("IgoreAllButton");
  ignoreAll->setCursor(Qt::PointingHandCursor);
  bottomRow->addWidget(checkAll);
  bottomRow->addStretch(1);
  bottomRow->addWidget(ignoreAll);
  connect(ignoreAll, &QPushButton::clicked, this, [this] {
    ClearItems(false);
    emit TrayIconFlicker(false);
    hide();
  });

  outer->addWidget(title);
  outer->addLayout(m_rows);
  outer->addWidget(bottom);
}

CMessageItemWidget* CMessagePopupWidget::CreateItem(MessageItemType type) {
  return new CMessageItemWidget(type, nullptr);
}

QList<CMessageItemWidget*> CMessagePopupWidget::Rows() const {
  QList<CMessageItemWidget*> rows;
  for (int i = 0; i < m_rows->count(); ++i) {
    if (CMessageItemWidget* row = qobject_cast<CMessageItemWidget*>(m_rows->itemAt(i)->widget())) rows << row;
  }
  return rows;
}

CMessageItemWidget* CMessagePopupWidget::FindMessageItem(MessageItemType type) const {
  for (CMessageItemWidget* row : Rows()) {
    if (row->Type() == type) return row;
  }
  return nullptr;
}

void CMessagePopupWidget::InsertSystemMessage(const QString& text) { InsertMessage(SystemMessageItem, text); }

void CMessagePopupWidget::InsertCommentMessage(const QString& text) { InsertMessage(CommentMessageItem, text); }

void CMessagePopupWidget::InsertMessage(MessageItemType type, const QString& text) {
  CMessageItemWidget* row = FindMessageItem(type);
  const bool isNew = !row;
  if (isNew) {
    row = CreateItem(type);
    // Clears before passing the signal on, so a receiver that asks for the counts finds this kind
    // already at 0.
    connect(row, &CMessageItemWidget::ShowMessageWidget, this, [this, type](short kind, bool show) {
      ClearMessage(type);
      emit ShowMessageWidget(kind, show);
    });
  }
  // The text goes in before the row does, so a row in the layout has a count of at least 1.
  row->AddText(text);
  InsertMessageItem(row, isNew);
}

namespace {

// No strip of the screen is kept from windows: the tray host reports no panel.
bool NoTaskbar() { return FennimorUtil::MissionToolWidth() == 0 && FennimorUtil::MissionToolHeight() == 0; }

// From the icon's centre to the popup's nearer edge.
constexpr int kIconGap = 16;

}  // namespace

// How far the popup's top moves up when a row is added, and down when one goes. A popup above its
// anchor keeps its bottom edge (54), one beside a side bar stays centred (27), and one hanging
// below keeps its top (0).
int CMessagePopupWidget::RowShift() const {
  if (NoTaskbar()) return m_aboveAnchor ? kRowHeight : 0;
  switch (FennimorUtil::MissionToolBar()) {
    case kBarBottom:
      return kRowHeight;
    case kBarLeft:
    case kBarRight:
      return kRowHeight / 2;
    default:
      return 0;
  }
}

void CMessagePopupWidget::InsertMessageItem(CMessageItemWidget* item, bool isNew) {
  // Tested before the increment, so only the first text after an empty state starts the flicker.
  if (m_total == 0) emit TrayIconFlicker(true);
  if (isNew) move(pos() - QPoint(0, RowShift()));
  // Taking the row out and putting it back first keeps the kind with the latest text on top, which
  // PopLastMessage relies on. For a new row the removal does nothing.
  m_rows->removeWidget(item);
  m_rows->insertWidget(0, item);
  ++m_total;
}

// Rows() walks the layout, so the row is gone for it at once. Deletion must wait for the event
// loop: this usually runs inside the row's own signal, and an immediate delete would destroy the
// sender.
void CMessagePopupWidget::RemoveMessageItem(CMessageItemWidget* item) {
  m_rows->removeWidget(item);
  item->hide();
  item->setParent(nullptr);
  item->deleteLater();
}

void CMessagePopupWidget::ClearMessage(MessageItemType type) {
  CMessageItemWidget* row = FindMessageItem(type);
  if (!row || row->Count() == 0) return;
  // Subtract while the row still holds its texts: with 2 system texts and 1 comment, clearing the
  // system row takes m_total from 3 to 1.
  m_total -= row->Count();
  RemoveMessageItem(row);
  resize(width(), height() - kRowHeight);
  HideWidget();
}

void CMessagePopupWidget::ClearSystemMessage() { ClearMessage(SystemMessageItem); }

void CMessagePopupWidget::ClearCommentMessage() { ClearMessage(CommentMessageItem); }

int CMessagePopupWidget::GetSystemMessageCount() {
  CMessageItemWidget* row = FindMessageItem(SystemMessageItem);
  return row ? row->Count() : 0;
}

int CMessagePopupWidget::GetCommentMessageCount() {
  CMessageItemWidget* row = FindMessageItem(CommentMessageItem);
  return row ? row->Count() : 0;
}

// Runs after a row was removed. If another row still holds texts, the popup stays as it is, shown
// or hidden, and moves back by the shift made when a row was added; otherwise the flicker stops
// and it hides.
void CMessagePopupWidget::HideWidget() {
  for (CMessageItemWidget* row : Rows()) {
    if (row->Count() > 0) {
      move(pos() + QPoint(0, RowShift()));
      return;
    }
  }
  emit TrayIconFlicker(false);
  hide();
}

void CMessagePopupWidget::ClearItems(bool) {
  hide();
  // Each click removes its own row; a snapshot keeps the walk finite.
  for (CMessageItemWidget* row : Rows()) row->Click(false);
}

void CMessagePopupWidget::PopLastMessage() {
  for (CMessageItemWidget* row : Rows()) {
    if (row->Count() > 0) {
      // Only the top row, the kind that got the latest text, is opened and cleared; the other kind
      // stays waiting.
      row->Click(true);
      return;
    }
  }
}

void CMessagePopupWidget::Show(const QPoint& trayPoint) {
  if (GetSystemMessageCount() == 0 && GetCommentMessageCount() == 0) return;
  m_anchor = trayPoint;
  // A hide timer already running cannot be stopped, so clearing the flag makes it do nothing when
  // it fires. The position is worked out afresh before each show, because rows may have changed
  // while hidden.
  m_hidePending = false;
  FixedWidgetPosition();
  show();
}

void CMessagePopupWidget::Hide() {
  if (m_pointerInside) return;
  HideLater();
}

void CMessagePopupWidget::HideLater() {
  m_hidePending = true;
  QTimer::singleShot(base::ScaledMs(kHideDelayMs), this, [this] {
    // Both conditions are read when the timer fires, not when it starts: a pointer that moves from
    // the icon into the popup in time keeps it open. Leaving the popup starts a new wait.
    if (m_hidePending && !m_pointerInside) hide();
  });
}

void CMessagePopupWidget::enterEvent(QEvent* event) {
  m_pointerInside = true;
  QWidget::enterEvent(event);
}

void CMessagePopupWidget::leaveEvent(QEvent* event) {
  // Must precede HideLater's timer firing, or its check would still see the pointer inside and
  // leave the popup open.
  m_pointerInside = false;
  HideLater();
  QWidget::leaveEvent(event);
}

void CMessagePopupWidget::FixedWidgetPosition() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Brings the size up to date with the rows, since the placements below use width() and height().
  adjustSize();
  const QRect s = screen->geometry();
  const QRect a = screen->availableGeometry();
  const QPoint p = m_anchor;
  QRect r(p, size());
  const int w = width();
  const int h = height();
  QPoint target;
  const int edge = FennimorUtil::MissionToolBar();
  if (NoTaskbar()) {
    // No task bar edge to lean on: next to the icon, above it in the lower
    // half of the work area, below it otherwise.
    QScreen* at = QGuiApplication::screenAt(p);
    const QRect area = (at ? at : screen)->availableGeometry();
    // Kept for RowShift, so later rows grow the popup away from the icon. With a work area from 0
    // to 1079 the centre is 539: an icon at y = 1060 puts a 106-pixel popup at 1060 - 16 - 106 =
    // 938, one at y = 10 puts it at 26.
    m_aboveAnchor = p.y() > area.center().y();
    target = QPoint(p.x() - w / 2, m_aboveAnchor ? p.y() - kIconGap - h : p.y() + kIconGap);
    move(FennimorUtil::KeepOnScreen(QRect(target, size())));
    return;
  }
  switch (edge) {
    case kBarTop:
      target = QPoint(p.x() - w / 2, FennimorUtil::MissionToolHeight());
      break;
    case kBarRight:
      if (!s.contains(QPoint(r.right(), 1))) r.translate(-w, 0);
      // For a popup moved left just above, p.x() cancels out and the right edge meets the work
      // area's: with a width of 1860 and an icon at 1890, 1630 + 1860 - 1890 = 1600, and 1600 +
      // 260 = 1860.
      target = QPoint(r.left() + a.width() - p.x(), p.y() - h / 2);
      break;
    case kBarLeft:
      // r.left() equals p.x() here, so x comes out as the bar's width, and the popup starts at the
      // bar's inner edge.
      target = QPoint(r.left() + FennimorUtil::MissionToolWidth() - p.x(), p.y() - h / 2);
      break;
    default:
      target = QPoint(p.x() - w / 2, a.height() - h);
      break;
  }
  // Centring on an icon near the end of the bar can overrun the screen along the bar, so only that
  // axis is pulled back. On a 1920-pixel screen an icon at x = 1900 gives 1770, whose right edge
  // of 2030 is 110 too far, so x becomes 1660.
  if (edge == kBarLeft || edge == kBarRight) {
    const int bottom = target.y() + h;
    if (bottom > s.height()) target.ry() -= bottom - s.height();
  } else {
    const int right = target.x() + w;
    if (right > s.width()) target.rx() -= right - s.width();
  }
  move(FennimorUtil::KeepOnScreen(QRect(target, size())));
}
