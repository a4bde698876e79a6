#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include "shell/Export.h"

// Starts the update checker "Gossamine" beside the client 2000 ms after it
// is made (the main window makes it), once.
class CDowloadmanager : public QObject {
  Q_OBJECT

 public:
  // 1: an automatic check; any other value: a mandatory one.
  // `clientFolder` names the folder the checker lies in.
  CDowloadmanager(int mode, std::function<QString()> clientFolder);

 public slots:
  void StartUpdate();

 private:
  QTimer m_timer;
  int m_mode;
  std::function<QString()> m_clientFolder;
};

namespace update {
// The client's own folder (where the checker lies and where the update
// program installs): the program's folder.
QString ClientFolder();
// The checker's download folder and the unpacking folder in the data folder.
QString DownloadFolder();
QString UnpackFolder();
// The package path the checker announced when it names an existing regular
// file directly in the download folder (links resolved); empty otherwise.
QString CheckedPackage(const QString& path);
}  // namespace update
