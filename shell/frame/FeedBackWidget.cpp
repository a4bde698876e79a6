/*
 * Shows a small frameless dialog that takes a text of limited length and posts it to the feedback
 * service. Every edit passes through LimitLength, so Send reads a text already cut to size. Send
 * signs the URL on the GUI thread and leaves the blocking post to a task thread; the result
 * returns to the GUI thread in OnSent, which closes the dialog or lets the user try again. The
 * confirm button is disabled from the click until the outcome is known, so one text is not posted
 * twice at once.
 */
#include "shell/FeedBackWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <vector>

#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/Singleton.h"
#include "common/Strings.h"
#include "network/Http.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ServiceHosts.h"
#include "qtservices/UrlHelper.h"
#include "qtservices/Utils.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

constexpr unsigned int kPostTimeoutSeconds = 30;

// Runs on a task thread: posts the opinion and tells whether the service took it.
bool PostFeedback(const std::wstring& url, const std::map<std::string, std::string>& params) {
  utils::InitSystempProxy(lumisk::ServiceHosts::HomePage().c_str());
  std::vector<char> reply;
  // Two separate failures lead to false: the request itself did not succeed, or a reply came but
  // CheckResult refused it. Only the second has a reply worth logging.
  if (!PostSync(url, reply, params, kPostTimeoutSeconds)) {
    WriteProgramLogNoMask(L"user feedback report fail");
    return false;
  }
  if (!CheckResult(reply)) {
    // The signed URL carries the token: only its masked form is logged.
    const std::wstring masked = common::s2ws(network::MaskUrl(common::ws2s(url)), common::kCodePageUtf8);
    const std::wstring text = common::s2ws(std::string(reply.begin(), reply.end()), common::kCodePageUtf8);
    WriteProgramLogNoMask(L"report fail: strUrl = %s, ret = %s", masked.c_str(), text.c_str());
    return false;
  }
  return true;
}

}  // namespace

CFeedBackWidget::CFeedBackWidget(QWidget* parent) : QDialog(parent) {
  setFixedSize(350, 240);
  setWindowIcon(QIcon(":/Icon/Resources/quorvane.ico"));
  setWindowTitle(QString::fromUtf8("提交反馈意见"));
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  // The dialog deletes itself once closed, so it has to be created with new, and a caller must not
  // rely on its pointer afterwards.
  setAttribute(Qt::WA_DeleteOnClose, true);
  // Closing this dialog must not count as closing the last window, which could end the
  // application.
  setAttribute(Qt::WA_QuitOnClose, false);
  InitializeUI();
  // Has to follow InitializeUI, because LoadStyle finds the background and title widgets by the
  // object names given there.
  LoadStyle();
  FennimorUtil::MoveWidgetToCenter(this, 1);
  m_resize.activateOn(this);
  m_resize.setWidgetResizable(false);
}

CFeedBackWidget::~CFeedBackWidget() = default;

void CFeedBackWidget::InitializeUI() {
  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* background = new QWidget(this);
  background->setObjectName("WidgetBack");
  outer->addWidget(background);

  QVBoxLayout* column = new QVBoxLayout(background);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  column->setAlignment(Qt::AlignCenter);

  QWidget* titleStrip = new QWidget(background);
  titleStrip->setObjectName("WidgetTitle");
  titleStrip->setFixedHeight(26);
  QHBoxLayout* titleRow = new QHBoxLayout(titleStrip);
  titleRow->setSpacing(0);
  titleRow->setContentsMargins(14, 0, 0, 0);
  QLabel* title = new QLabel(QString::fromUtf8("意见反馈"), titleStrip);
  title->setObjectName("FeedbackTitleName");
  QPushButton* close = new QPushButton(titleStrip);
  close->setObjectName("FeedbackCloseButton");
  close->setFixedSize(20, 20);
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  titleRow->addWidget(close);
  titleRow->addSpacing(5);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  QHBoxLayout* textRow = new QHBoxLayout;
  textRow->setSpacing(0);
  textRow->setContentsMargins(16, 12, 16, 12);
  m_text = new QTextEdit(background);
  m_text->setObjectName("FeedbackContent");
  m_text->setFixedSize(320, 154);
  m_text->setPlaceholderText(QString::fromUtf8("请输入您的宝贵意见..."));
  textRow->addStretch(1);
  textRow->addWidget(m_text);
  textRow->addStretch(1);
  connect(m_text, &QTextEdit::textChanged, this, &CFeedBackWidget::LimitLength);

  QHBoxLayout* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(18);
  buttonRow->setContentsMargins(16, 0, 16, 12);
  m_confirm = new QPushButton(QString::fromUtf8("确定"), background);
  m_confirm->setObjectName("FeedbackOk");
  m_confirm->setFixedSize(52, 22);
  QPushButton* cancel = new QPushButton(QString::fromUtf8("取消"), background);
  cancel->setObjectName("FeedbackCancel");
  cancel->setFixedSize(52, 22);
  buttonRow->addStretch(1);
  buttonRow->addWidget(m_confirm);
  buttonRow->addWidget(cancel);
  connect(m_confirm, &QPushButton::clicked, this, &CFeedBackWidget::Send);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  column->addWidget(titleStrip);
  column->addLayout(textRow);
  column->addLayout(buttonRow);
  column->addStretch(1);
}

void CFeedBackWidget::LoadStyle() {
  const QString sheet = QString(
      "QLabel#FeedbackTitleName{font-size:12px;color:#FFFFFF;}"
      "QPushButton#FeedbackCloseButton{border-image:url(:/feedback/Resources/feedback/close_normal.png);}"
      "QPushButton#FeedbackCloseButton:hover{border-image:url(:/feedback/Resources/feedback/close_hover.png);}"
      "QPushButton#FeedbackCloseButton:pressed{border-image:url(:/feedback/Resources/feedback/close_pressed.png);}"
      "QTextEdit#FeedbackContent{padding-top:8px;padding-left:8px;background:#1c1e22;font-size:12px;"
      "color:#cccccc;border:none;}"
      "QWidget#WidgetBack{background:#23272d;}"
      "QWidget#WidgetTitle{background:#000000;}"
      "QPushButton#FeedbackOk{border-image:url(:/feedback/Resources/feedback/ok_normal.png);color:#FFFFFF;"
      "outline:none;}"
      "QPushButton#FeedbackOk:hover{border-image:url(:/feedback/Resources/feedback/ok_hover.png);}"
      "QPushButton#FeedbackOk:pressed{border-image:url(:/feedback/Resources/feedback/ok_pressed.png);}"
      "QPushButton#FeedbackOk:disabled{border-image:url(:/feedback/Resources/feedback/ok_disabled.png);}"
      "QPushButton#FeedbackCancel{border-image:url(:/feedback/Resources/feedback/cancel_normal.png);"
      "color:#FFFFFF;outline:none;}"
      "QPushButton#FeedbackCancel:hover{border-image:url(:/feedback/Resources/feedback/ok_hover.png);}"
      "QPushButton#FeedbackCancel:pressed{border-image:url(:/feedback/Resources/feedback/ok_pressed.png);}");
  setStyleSheet(sheet);
  // Plain widgets paint a style-sheet background only with this on.
  for (const char* name : {"WidgetBack", "WidgetTitle"}) {
    if (QWidget* widget = findChild<QWidget*>(name)) widget->setAttribute(Qt::WA_StyledBackground, true);
  }
}

// Focus is given at each show, so the user can type without clicking into the text first.
bool CFeedBackWidget::event(QEvent* event) {
  if (event->type() == QEvent::Show) m_text->setFocus();
  return QDialog::event(event);
}

// Cuts the surplus out where it was inserted, not at the end, so earlier text after the cursor
// survives. With 3 units too many and the cursor at 10, end is 10 and start is 7: units 7 to 9 go
// and the cursor lands at 7. Lengths and positions are UTF-16 units, not characters.
void CFeedBackWidget::LimitLength() {
  const QString text = m_text->toPlainText();
  const int excess = text.length() - kMaxLength;
  if (excess <= 0) return;
  // What was typed or pasted last lies just before the cursor; a text put
  // in whole leaves the cursor at its start, and then its end goes.
  int end = m_text->textCursor().position();
  // With fewer units before the cursor than must go, start would turn negative, so the cut is
  // taken from the end of the text instead.
  if (end < excess || end > text.length()) end = text.length();
  int start = end - excess;
  // A character outside the basic plane is two units: never keep half of it.
  if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate()) --start;
  QString kept = text;
  kept.remove(start, end - start);
  // This emits textChanged and enters LimitLength again; the text now fits, so the inner call
  // returns at the excess test. The cursor is put back afterwards because setPlainText resets it.
  m_text->setPlainText(kept);
  QTextCursor cursor = m_text->textCursor();
  cursor.setPosition(start);
  m_text->setTextCursor(cursor);
}

// Blank text is judged after trimming, but what gets posted is the text as typed, with its
// surrounding spaces.
void CFeedBackWidget::Send() {
  m_confirm->setEnabled(false);
  const QString text = m_text->toPlainText();
  if (text.trimmed().isEmpty()) {
    ShowPrompt(QString::fromUtf8("意见不能为空"));
    m_confirm->setEnabled(true);
    return;
  }
  const UrlHelper::Params params{{"content", text.toUtf8().toStdString()}};
  const std::wstring url = pattern::CSingleton<UrlHelper>::GetInstance()->PostSigniture(L"/pc/feedback/create", params);
  // A closed dialog drops its result.
  auto sent = lumisk::OnGui(this, [this](bool ok) { OnSent(ok); });
  // The post can block for up to kPostTimeoutSeconds, so it must stay off the GUI thread. The
  // lambda holds copies of the URL and parameters and touches no member, since the dialog may be
  // gone before it runs.
  base::TaskManagerInstance().AddTask([url, params, sent] { sent(PostFeedback(url, params)); });
}

// On success accept() closes the dialog, which also deletes it, so nothing may touch members after
// that. On failure the text stays in place and the button is enabled again for another attempt.
void CFeedBackWidget::OnSent(bool ok) {
  if (ok) {
    accept();
    return;
  }
  m_confirm->setEnabled(true);
  ShowPrompt(QString::fromUtf8("反馈失败，请重试"));
}

void CFeedBackWidget::ShowPrompt(const QString& text) {
  SendPromptMessage* prompt = new SendPromptMessage(SendFailedType, this);
  prompt->SetContext(text);
  prompt->show();
}
