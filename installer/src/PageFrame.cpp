/*
 * Holds what the wizard pages share: the state record, the step from page to page, two dialogs,
 * the picture styles and the title bar. TitleWidget merely creates its buttons. Their clicks reach
 * the page because connectSlotsByName matches the object name toolButton_close with the slot
 * on_toolButton_close_clicked, so a page has to add its title bar before it makes that call. The
 * slots act on the top window, so the close button of a page closes the whole wizard.
 */
#include "PageFrame.h"

#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

#include "base/ProgramLog.h"
#include "widgets/controls/DeletePromptMessage.h"

namespace installer {

namespace {

QString ButtonImages(const QString& prefix) {
  // The one argument fills %1 in all three rules: "setup_close" gives setup_close_normal.png,
  // setup_close_hover.png and setup_close_press.png.
  return QStringLiteral("QPushButton{border-image:url(:/res/Resources/%1_normal.png);}"
                        "QPushButton:hover{border-image:url(:/res/Resources/%1_hover.png);}"
                        "QPushButton:pressed{border-image:url(:/res/Resources/%1_press.png);}")
      .arg(prefix);
}

QPushButton* TitleButton(QWidget* parent, const char* name, const QString& tip, const QString& images) {
  QPushButton* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(tip);
  button->setFixedSize(24, 24);
  button->setStyleSheet(ButtonImages(images));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

InstallState& GetInstallState() {
  // Created at the first call and kept until the process ends, so pages and task threads work on
  // the same record.
  static InstallState state;
  return state;
}

void ResetInstallStateForTest() {
  // The fields are set one by one because a struct with atomic members cannot be assigned as a
  // whole.
  InstallState& state = GetInstallState();
  state.deskShortcut = true;
  state.autoBoot = true;
  state.completed = false;
  state.finished = false;
  state.failed = false;
  state.installDir.clear();
}

void SwitchToPage(QWidget* page, int index) {
  // A null page, or one whose parent is not a stack, changes nothing and reports nothing.
  if (!page) return;
  if (QStackedWidget* stack = qobject_cast<QStackedWidget*>(page->parentWidget())) stack->setCurrentIndex(index);
}

void ShowMessageBox(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(parent);
  box.setWindowIcon(QIcon(QStringLiteral(":/res/Remvale.png")));
  box.setWindowTitle(title);
  box.setText(text);
  QFont font(QStringLiteral("微软雅黑"));
  font.setPixelSize(12);
  box.setFont(font);
  box.setStandardButtons(QMessageBox::Yes);
  box.setButtonText(QMessageBox::Yes, QStringLiteral("确定"));
  box.setDefaultButton(QMessageBox::Yes);
  // Blocks until the user dismisses the box, so a caller can rely on the text having been shown
  // before it goes on.
  box.exec();
}

int ShowConfirmPrompt(QWidget* window, const QString& title, const QString& text) {
  DeletePromptStruct prompt;
  prompt.title = title;
  prompt.content = text;
  prompt.okText = QStringLiteral("是");
  prompt.cancelText = QStringLiteral("否");
  prompt.showCheck = false;
  DeletePromptMessage dialog(nullptr);
  dialog.SetPromptMessage(prompt);
  dialog.SetMoveMainWidget(window);
  // The dialog's result is passed on unchanged; closeEvent takes anything other than 1 as a no.
  return dialog.PromptExec();
}

void SetImageButtonStyle(QPushButton* button, const QString& normal, const QString& hover, const QString& pressed,
                         const QString& disabled, int font_size) {
  // The four paths go in with one call, so an inserted path is not searched for the placeholder of
  // the next one. The font size then fills the remaining %5.
  button->setStyleSheet(QStringLiteral("QPushButton{border-image:url(%1);}QPushButton:hover{border-image:url(%2);}"
                                       "QPushButton:pressed{border-image:url(%3);}QPushButton:disabled{border-image:url(%4);}"
                                       "QPushButton{color:#d9d9d9;}QPushButton{font-size:%5px;font-weight:light;}")
                            .arg(normal, hover, pressed, disabled)
                            .arg(font_size));
}

CPageWidget::CPageWidget(QWidget* parent) : QFrame(parent) {}

QWidget* CPageWidget::TopWindow() {
  // Climbs from the page through the stack to the widget that has no parent. A page without a
  // parent is its own top window.
  QWidget* top = this;
  while (top->parentWidget()) top = top->parentWidget();
  return top;
}

void CPageWidget::on_toolButton_close_clicked() {
  WriteProgramLogString(-1, L"CPageWidget::on_toolButton_close_clicked");
  TopWindow()->close();
}

void CPageWidget::on_toolButton_min_clicked() {
  WriteProgramLogString(-1, L"CPageWidget::on_toolButton_min_clicked");
  TopWindow()->showMinimized();
}

TitleWidget::TitleWidget(QWidget* parent) : QFrame(parent) {
  setFixedHeight(42);
  QHBoxLayout* layout = new QHBoxLayout(this);
  // The stretch comes first and takes the spare width, which pushes the buttons to the right. Of
  // the 42 pixels of height the top margin takes 18, leaving exactly the 24 that a button needs.
  layout->addStretch();
  layout->setSpacing(18);
  layout->setContentsMargins(0, 18, 20, 0);
  layout->addWidget(TitleButton(this, "toolButton_min", QStringLiteral("最小化"), QStringLiteral("setup_minimum")));
  layout->addWidget(TitleButton(this, "toolButton_close", QStringLiteral("关闭"), QStringLiteral("setup_close")));
}

}  // namespace installer
