#pragma once
// Helpers of the picture decoder's tests: pictures as files, and the
// decoders (quorvane-decoder) this test process started.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include "testsupport/HugePicture.h"
#include "testsupport/TestEnv.h"

namespace decodertest {

// `bytes` as a file under the test's home, as a download lands.
inline QString Written(const QString& name, const QByteArray& bytes) {
  const QString path = QString::fromStdString(testsupport::TestHome()) + "/" + name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
  return path;
}

inline QByteArray SmallPng(QColor colour, QSize size = QSize(40, 30)) { return testsupport::SolidPng(size, colour); }

// The decoders' processes, not yet reaped.

struct Child {
  int pid;
  char state;  // as /proc/<pid>/stat says: R running, S waiting, T stopped, ...
};

inline std::vector<Child> DecoderChildren() {
  std::vector<Child> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    const std::size_t open = stat.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    // The kernel keeps 15 characters of a program's name.
    if (parent == getpid() && name == std::string("quorvane-decoder").substr(0, 15) && state != 'Z') {
      out.push_back({pid, state});
    }
  }
  closedir(proc);
  return out;
}

}  // namespace decodertest
