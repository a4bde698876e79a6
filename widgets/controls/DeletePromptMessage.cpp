/*
 * Shows a modal yes/no question that can be remembered per user and per key. One shared dialog
 * serves all callers of Instance: they set the anchor there, pass texts and key to
 * SetPromptMessage, then call PromptExec, which either runs the dialog or returns Accepted at once
 * for a remembered key. Confirming stores the tick box state under the key, while cancelling
 * stores nothing. Each time it is shown, the dialog places itself by the anchor or point set
 * before.
 */
#include "widgets/controls/DeletePromptMessage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "widgets/settings/UserSection.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

// The selectors match the object names set in InitializeUI, odd spellings such as WidgetTtile
// included, so a name has to change in both places.
const char* const kStyle =
    "QWidget:focus{outline: none;}"
    "QWidget#WidgetBack{background-color:#141617;border: 1px solid #2c4c6a;}"
    "QWidget#WidgetTtile{background-color:#17191d;}"
    "QWidget#WidgetContext,QWidget#WidgetBottom{background-color:#1c1e22;}"
    "QLabel#LabelTitle{font-size:12px;color:#ffffff;font-weight:bold;}"
    "QLabel{font-size:12px;color:#ffffff;}"
    "QPushButton#BtnClose{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Close_Normal.png);}"
    "QPushButton#BtnClose:hover{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Close_Hover.png);}"
    "QPushButton#BtnClose:pressed{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Close_Press.png);}"
    "QPushButton#BtnOk{font-size:12px;color:#ffffff;border-image:url(:/PromptMessage/Resources/PromptMessage/"
    "Cancel.png);}"
    "QPushButton#BtnOk:hover{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Honver.png);}"
    "QPushButton#BtnOk:pressed{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Press.png);}"
    "QPushButton#BtnOk:focus{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_normal.png);}"
    "QPushButton#BtnCancel{font-size:12px;color:#ffffff;border-image:url(:/PromptMessage/Resources/PromptMessage/"
    "Cancel.png)}"
    "QPushButton#BtnCancel:hover{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Honver.png);}"
    "QPushButton#BtnCancel:pressed{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Press.png);}"
    "QPushButton#BtnCancel:focus{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_normal.png);}"
    "QCheckBox {spacing:5px;font-size:12px;color:#ffffff;}"
    "QCheckBox::indicator::checked {image: url(:/PromptMessage/Resources/PromptMessage/Delete_check.png);}"
    "QCheckBox::indicator::unchecked {image: url(:/PromptMessage/Resources/PromptMessage/Delete_uncheck.png);}";

QWidget* Band(QWidget* parent, const char* name, int height) {
  QWidget* band = new QWidget(parent);
  band->setObjectName(name);
  band->setFixedHeight(height);
  return band;
}

QHBoxLayout* Row(QWidget* owner) {
  QHBoxLayout* row = new QHBoxLayout(owner);
  row->setMargin(0);
  row->setSpacing(0);
  return row;
}

}  // namespace

DeletePromptMessage* DeletePromptMessage::m_DeletePromptMessage = nullptr;

DeletePromptMessage::DeletePromptMessage(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground, true);
  // Closing the prompt as the last visible window must not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Dragged with the mouse, never resized.
  m_resizeHandler.setWidgetResizable(false);
  m_resizeHandler.activateOn(this);
  setWindowIcon(QIcon(":/Icon/Resources/quorvane.ico"));
  setStyleSheet(kStyle);
  // Replaces the flags set at the start of the constructor, so the frameless flag has to be
  // repeated here.
  setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  InitializeUI();
}

DeletePromptMessage::~DeletePromptMessage() = default;

// Creates the dialog on first use and returns the same one afterwards. The anchor is replaced on
// every call, so a null anchor clears the previous one and lets showEvent fall back to the main
// anchor or the point.
DeletePromptMessage* DeletePromptMessage::Instance(QWidget* anchor) {
  if (!m_DeletePromptMessage) m_DeletePromptMessage = new DeletePromptMessage(nullptr);
  m_DeletePromptMessage->SetMoveWidget(anchor);
  return m_DeletePromptMessage;
}

void DeletePromptMessage::InitializeUI() {
  QHBoxLayout* outer = Row(this);
  QWidget* back = new QWidget(this);
  back->setObjectName("WidgetBack");
  outer->addWidget(back);
  QVBoxLayout* column = new QVBoxLayout(back);
  // One pixel on each side keeps the bands from covering the border that the style draws around
  // WidgetBack.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  QWidget* titleBand = Band(back, "WidgetTtile", 30);
  QHBoxLayout* titleRow = Row(titleBand);
  m_logo = new QLabel(titleBand);
  m_logo->setFixedSize(18, 18);
  m_logo->setFocusPolicy(Qt::NoFocus);
  m_logo->setPixmap(QPixmap(":/PromptMessage/Resources/PromptMessage/Delete_Logo.png"));
  m_title = new QLabel(titleBand);
  m_title->setObjectName("LabelTitle");
  m_close = new QPushButton(titleBand);
  m_close->setObjectName("BtnClose");
  m_close->setFixedSize(18, 18);
  titleRow->addSpacing(10);
  titleRow->addWidget(m_logo);
  titleRow->addSpacing(6);
  titleRow->addWidget(m_title);
  titleRow->addStretch(1);
  titleRow->addWidget(m_close);
  titleRow->addSpacing(5);

  QWidget* contextBand = Band(back, "WidgetContext", 79);
  contextBand->setFocusPolicy(Qt::NoFocus);
  QHBoxLayout* contextRow = Row(contextBand);
  m_icon = new QLabel(contextBand);
  m_icon->setFixedSize(35, 35);
  m_icon->setFocusPolicy(Qt::NoFocus);
  m_icon->setPixmap(QPixmap(":/PromptMessage/Resources/PromptMessage/Delete_Ico.png"));
  m_content = new QLabel(contextBand);
  m_content->setObjectName("LabelContext");
  m_content->setFocusPolicy(Qt::NoFocus);
  // Long questions wrap within the 211 pixels left of 268 after the spacings of 12 and 10 and the
  // 35 pixel icon.
  m_content->setWordWrap(true);
  contextRow->addSpacing(12);
  contextRow->addWidget(m_icon);
  contextRow->addSpacing(10);
  contextRow->addWidget(m_content);

  QWidget* bottomBand = Band(back, "WidgetBottom", 29);
  bottomBand->setFocusPolicy(Qt::NoFocus);
  QHBoxLayout* bottomRow = Row(bottomBand);
  m_check = new QCheckBox(QString::fromUtf8("不再提示"), bottomBand);
  // Tab passes over the tick box, so keyboard focus does not land on it.
  m_check->setFocusPolicy(Qt::NoFocus);
  m_check->setChecked(false);
  m_ok = new QPushButton(bottomBand);
  m_ok->setObjectName("BtnOk");
  m_ok->setFixedSize(54, 20);
  m_cancel = new QPushButton(bottomBand);
  m_cancel->setObjectName("BtnCancel");
  m_cancel->setFixedSize(54, 20);
  // The spacings and the two buttons take 12 + 54 + 26 + 54 + 10 = 156 of the 268 pixels inside
  // the border, which leaves 112 for the tick box.
  bottomRow->addSpacing(12);
  bottomRow->addWidget(m_check);
  bottomRow->addStretch(1);
  bottomRow->addWidget(m_ok);
  bottomRow->addSpacing(26);
  bottomRow->addWidget(m_cancel);
  bottomRow->addSpacing(10);

  column->addWidget(titleBand);
  column->addSpacing(1);
  column->addWidget(contextBand);
  column->addSpacing(1);
  column->addWidget(bottomBand);
  column->addStretch(1);

  setTabOrder(m_ok, m_cancel);
  // The height is the exact sum of the parts: bands of 30, 79 and 29, two gaps of 1 and two
  // margins of 1 make 142. A change to a band's height has to be carried over here.
  setFixedSize(270, 142);
  // The keyboard starts on the confirming button, so pressing Space right away accepts.
  m_ok->setFocus();

  connect(m_close, &QPushButton::clicked, this, &DeletePromptMessage::CloseWidget);
  connect(m_ok, &QPushButton::clicked, this, &DeletePromptMessage::ConfirmSlots);
  connect(m_cancel, &QPushButton::clicked, this, &DeletePromptMessage::reject);
}

// The settings table of the signed-in user, by id ("0" when nobody is).
QString DeletePromptMessage::UserTable() const { return QString::fromStdWString(settings::UserSection()); }

// Loads a question into the shared dialog and has to run before PromptExec, which relies on the
// key and tick set here. Hiding the tick box only takes the choice away: an answer already stored
// under the key still skips the question.
void DeletePromptMessage::SetPromptMessage(const DeletePromptStruct& prompt) {
  m_title->setText(prompt.title);
  setWindowTitle(prompt.title);
  m_content->setText(prompt.content);
  if (!prompt.showCheck) m_check->hide();
  m_ok->setText(prompt.okText);
  m_cancel->setText(prompt.cancelText);
  if (prompt.key.isEmpty()) {
    // A question without key is always asked; a tick left from an earlier
    // question must not answer it.
    m_storedKey.clear();
    m_check->setChecked(false);
    return;
  }
  // The tick starts out as the answer stored for this user and key, so it also drives the skip
  // test in PromptExec.
  m_storedKey = prompt.key;
  m_check->setChecked(
      common::settings::Get(UserTable().toStdWString(), common::settings::SkipQuestion(m_storedKey.toStdWString())));
}

// Returns Accepted without showing anything when the question is to be skipped, otherwise the
// result of the dialog. The tick alone is not enough: a user may tick the box and then cancel,
// which leaves it ticked with nothing saved, and the question must then be asked again.
int DeletePromptMessage::PromptExec() {
  // Only a remembered "do not ask again" of this question's key skips it.
  if (!m_storedKey.isEmpty() && m_check->isChecked() &&
      common::settings::Get(UserTable().toStdWString(),
                           common::settings::SkipQuestion(m_storedKey.toStdWString()))) {
    return QDialog::Accepted;
  }
  return exec();
}

void DeletePromptMessage::ConfirmSlots() {
  // Has to come before accept(), which hides the dialog and would make isVisible() false for the
  // tick box. A hidden box saves nothing; a visible one saves its state either way, so an unticked
  // box writes false.
  if (m_check->isVisible() && !m_storedKey.isEmpty()) {
    common::settings::Save(UserTable().toStdWString(),
                           common::settings::SkipQuestion(m_storedKey.toStdWString()), m_check->isChecked());
  }
  accept();
}

void DeletePromptMessage::SetMoveMainWidget(QWidget* widget) { m_mainAnchor = widget; }

void DeletePromptMessage::SsetMovePoint(QPoint& point) { m_movePoint = point; }

void DeletePromptMessage::SetMoveWidget(QWidget* widget) { m_anchor = widget; }

void DeletePromptMessage::CloseWidget() { reject(); }

// Handles close requests to the window. The base handler is not called; accepting the event hides
// the dialog, which ends exec() with its initial result of 0, the same value as Rejected.
void DeletePromptMessage::closeEvent(QCloseEvent* event) {
  emit ClosePrompt();
  event->accept();
}

// Places the dialog anew on every show, and the first source that is set wins: the anchor, the
// main anchor, then the point. KeepWidgetOnScreen runs last so that it can correct whichever
// position was chosen.
void DeletePromptMessage::showEvent(QShowEvent* event) {
  if (m_anchor) {
    FennimorUtil::MoveAppointWidget(m_anchor, this);
  } else if (m_mainAnchor) {
    FennimorUtil::MoveAppointWidget(m_mainAnchor, this);
  } else if (!m_movePoint.isNull()) {
    // Centres the dialog on the point: at 270 by 142 the centre is (134, 70), so (500, 300) puts
    // the corner at (366, 230). A point of (0, 0) counts as not set.
    move(m_movePoint - rect().center());
  }
  FennimorUtil::KeepWidgetOnScreen(this);
  QDialog::showEvent(event);
}

// Shakes the dialog sideways for half a second with a key position every 50 ms. From x = 100 it
// goes to 97, 106, 94, 106 and so on, while y and the size stay fixed.
void DeletePromptMessage::ShakeWindow() {
  QPropertyAnimation* animation = new QPropertyAnimation(this, "geometry", this);
  animation->setDuration(500);
  // The animated property is geometry, which leaves out a window frame. The two rectangles agree
  // because the dialog is frameless.
  const QRect frame = frameGeometry();
  const int x = frame.x();
  const int y = frame.y();
  const QSize size = frame.size();
  static const int kOffsets[] = {-3, 6, -6, 6, -6, 6, -6, 6, -6, 6};
  for (int step = 0; step < 10; ++step) animation->setKeyValueAt(step / 10.0, QRect(QPoint(x + kOffsets[step], y), size));
  // Comes to rest where it stood.
  animation->setKeyValueAt(1.0, QRect(QPoint(x, y), size));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}
