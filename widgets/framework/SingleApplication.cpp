#include "widgets/framework/SingleApplication.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "base/ProgramLog.h"
#include "qtservices/SingleInstance.h"

namespace {

// Typing into any of these is text, not a search.  A read-only one (a
// flash's text, which takes the focus when clicked) takes no typing: keys
// there search as anywhere else.
bool IsTextInput(const QWidget* widget) {
  if (auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
  return widget->inherits("QWebView");
}

// A plain digit (also from the keypad) or a plain letter.
bool IsSearchKey(const QKeyEvent* key) {
  const int code = key->key();
  const Qt::KeyboardModifiers modifiers = key->modifiers();
  if (code >= 0x30 && code <= 0x39) return modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier;
  if (code >= 0x41 && code <= 0x5A) return modifiers == Qt::NoModifier;
  return false;
}

}  // namespace

SingleApplication::SingleApplication(int& argc, char** argv, QString key)
    : QApplication(argc, argv), m_key(std::move(key)) {
  m_pInstance = new lumisk::SingleInstance(m_key, this);
  m_bRunning = m_pInstance->isRunning();
  if (!m_pInstance->listenError().isEmpty()) {
    // The client still runs, only a second copy cannot reach it.
    WriteProgramLogNoMask(L"SingleApplication::SingleApplication Unable to start the server: %s.",
                          m_pInstance->listenError().toStdWString().c_str());
  }
  connect(m_pInstance, &lumisk::SingleInstance::messageAvailable, this, [this](const QString& text) {
    const int end = text.indexOf(QChar(0));
    emit messageAvailable(end < 0 ? text : text.left(end));
  });
}

SingleApplication::~SingleApplication() { m_pInstance->release(); }

bool SingleApplication::isRunning() { return m_bRunning; }

bool SingleApplication::sendMessage(const QString& message) {
  if (!m_bRunning) return false;
  return m_pInstance->sendMessage(message);
}

void SingleApplication::receiveMessage() { m_pInstance->receiveMessage(); }

int SingleApplication::exec() {
  const int result = QApplication::exec();
  m_pInstance->release();
  m_bRunning = false;
  return result;
}

int SingleApplication::GetExitCode() const { return m_nExitCode; }

void SingleApplication::SetExitCode(int code) { m_nExitCode = code; }

bool SingleApplication::notify(QObject* receiver, QEvent* event) {
  if (event->type() != QEvent::KeyPress || event == m_pKeyInDelivery) return QApplication::notify(receiver, event);
  QWidget* focus = focusWidget();
  auto* key = static_cast<QKeyEvent*>(event);
  if (!focus || IsTextInput(focus) || !IsSearchKey(key)) return QApplication::notify(receiver, event);
  // A key handed straight to a text input (the search pop-up typing what it
  // was handed, before its window is active) is text too.
  if (receiver->isWidgetType() && IsTextInput(static_cast<QWidget*>(receiver)))
    return QApplication::notify(receiver, event);

  bool handled = false;
  emit globalSearch(key->text(), handled);
  if (handled) return true;
  const QEvent* outer = m_pKeyInDelivery;
  m_pKeyInDelivery = event;
  const bool result = QApplication::notify(receiver, event);
  m_pKeyInDelivery = outer;
  return result;
}
