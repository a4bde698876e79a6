#pragma once

#include <QApplication>
#include <QString>

#include "widgets/Export.h"

namespace lumisk {
class SingleInstance;
}

// The main program's application object: one client per user and key (the
// update checker reaches it under the same key), texts from a second copy,
// plain digit and letter keys typed outside text inputs as a global-search
// request, and the exit code that asks the main program to restart.
class FENNIMOR_EXPORT SingleApplication : public QApplication {
  Q_OBJECT

 public:
  SingleApplication(int& argc, char** argv, QString key);
  ~SingleApplication() override;

  // True when another copy already ran under the key at construction.
  bool isRunning();
  // Sends the text to the first instance; false in the first instance
  // itself (nothing is opened) and when the text could not be handed over.
  bool sendMessage(const QString& message);
  // Runs the event loop, then closes the server and gives up the key, so a
  // copy started for a restart becomes the first instance.
  int exec();
  int GetExitCode() const;
  void SetExitCode(int code);

 signals:
  void messageAvailable(const QString& message);
  // A receiver that opens the search sets `success`; the key is then consumed.
  void globalSearch(const QString& message, bool& success);

 public slots:
  FENNIMOR_NO_EXPORT void receiveMessage();

 protected:
  FENNIMOR_NO_EXPORT bool notify(QObject* receiver, QEvent* event) override;

 private:
  static const int timeout = 1000;

  bool m_bRunning = false;
  int m_nExitCode = 0;
  QString m_key;
  lumisk::SingleInstance* m_pInstance = nullptr;
  // The key press being delivered: its nested deliveries (window, then
  // widget) must not ask for a search again.
  const QEvent* m_pKeyInDelivery = nullptr;
};
