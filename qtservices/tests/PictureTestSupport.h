#pragma once
// Helpers of the picture decoder's tests: pictures as files, a view picture
// asked for on a thread of its own, and the decoders (quorvane-decoder or a
// stand-in) this test process started.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"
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

// A picture of `page` (null: one of the client's own), asked by no object.
inline std::shared_ptr<const ImageUtils::PictureAsk> AskOf(const std::shared_ptr<ImageUtils::PicturePage>& page) {
  return std::make_shared<const ImageUtils::PictureAsk>(page, nullptr);
}

// A view picture asked for on a thread of its own, as the web view asks.
class Asked {
 public:
  Asked(const QString& name, const QByteArray& bytes, std::shared_ptr<const ImageUtils::PictureAsk> ask)
      : m_name(name), m_thread([this, bytes, ask] {
          m_picture = ImageUtils::PictureForView(bytes, m_name, ask);
          m_answered = true;
        }) {}
  ~Asked() { m_thread.join(); }
  Asked(const Asked&) = delete;
  Asked& operator=(const Asked&) = delete;
  bool Answered() const { return m_answered.load(); }
  bool Shown() const { return m_answered.load() && !m_picture.bytes.isEmpty(); }
  const QString& Name() const { return m_name; }

 private:
  const QString m_name;
  ImageUtils::ViewPicture m_picture;
  std::atomic<bool> m_answered{false};
  std::thread m_thread;
};

// The decoders' processes, not yet reaped.

struct Child {
  int pid;
  char state;  // as /proc/<pid>/stat says: R running, S waiting, T stopped, ...
};

inline std::vector<Child> ChildrenRunning(const std::string& program) {
  std::vector<Child> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    // Read without a stream: one that ends while read fails the read, and a
    // stream's reader throws then.
    std::string stat;
    if (std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
      char text[1024];
      stat.assign(text, std::fread(text, 1, sizeof text, file));
      std::fclose(file);
    }
    const std::size_t close = stat.rfind(')');
    const std::size_t open = stat.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    // The kernel keeps 15 characters of a program's name.
    if (parent == getpid() && name == program.substr(0, 15) && state != 'Z') {
      out.push_back({pid, state});
    }
  }
  closedir(proc);
  return out;
}

inline std::vector<Child> DecoderChildren() { return ChildrenRunning("quorvane-decoder"); }

// The stand-in decoder that starts and never says it is ready.
constexpr char kStandIn[] = "qtservices_silent_decoder";

}  // namespace decodertest
