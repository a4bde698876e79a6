#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "shell/Export.h"

// Starts the update checker "Gossamine" beside the client 2000 ms after it
// is made (the main window makes it), once.
class PONTIVAR_EXPORT CDowloadmanager : public QObject {
  Q_OBJECT

 public:
  // 1: an automatic check; any other value: a mandatory one.
  explicit CDowloadmanager(int mode);

 public slots:
  void StartUpdate();

 private:
  QTimer m_timer;
  int m_mode;
};

namespace update {
// The client's own folder (where the checker lies and where the update
// program installs): the program's folder unless a test named another.
PONTIVAR_EXPORT QString ClientFolder();
PONTIVAR_EXPORT void SetClientFolderForTest(const QString& folder);
// The checker's download folder and the unpacking folder in the data folder.
PONTIVAR_EXPORT QString DownloadFolder();
PONTIVAR_EXPORT QString UnpackFolder();
// The package path the checker announced when it names an existing regular
// file directly in the download folder (links resolved); empty otherwise.
PONTIVAR_EXPORT QString CheckedPackage(const QString& path);
}  // namespace update
