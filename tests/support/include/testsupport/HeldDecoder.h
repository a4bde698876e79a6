#pragma once
// A stand-in for the picture decoder behind every read
// (ImageUtils::ReadPicture and ReadPictureBytes; link lumisk_testhooks), for
// the places that show pictures: it notes the thread of every decode,
// wherever it is asked for, keeps a decode of a held file waiting until the
// test lets it go (a slow picture, with no sleep), and answers a solid
// picture of the colour the file's name names ("red", "green", "blue"; grey
// otherwise) at the size it was asked to cover.  A place that decoded on the
// GUI thread is noted there; one that read the file with Qt's reader would
// read a file that need not exist, and never show that colour.
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>

#include "base/TaskManager.h"
#include "qtservices/TestHooks.h"

namespace testsupport {

class HeldDecoder {
 public:
  // Make it on the GUI thread: that thread is the one no decode may run on.
  HeldDecoder() : gui_(std::this_thread::get_id()) {
    // A read an earlier test left waiting or under way would reach this
    // decoder and its counts (a busy machine runs it late).
    base::TaskManagerInstance().RevokeAllTasks(false);
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.held.clear();
    s.holdAll = false;
    s.waiting.clear();
    s.threads.clear();
    s.lastShownAt = QSize();
    s.gui = gui_;
    lumisk::testing::SetPictureDecoderForTest(&Decode);
  }
  ~HeldDecoder() {
    ReleaseAll();
    // No decode of ours outlives the test.
    base::TaskManagerInstance().RevokeAllTasks(false);
    lumisk::testing::SetPictureDecoderForTest(nullptr);
  }
  HeldDecoder(const HeldDecoder&) = delete;
  HeldDecoder& operator=(const HeldDecoder&) = delete;

  void Hold(const QString& path) {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().held.insert(path);
  }
  // Every decode waits until ReleaseAll (for files named by the code).
  void HoldAll() {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().holdAll = true;
  }
  void Release(const QString& path) {
    State& s = TheState();
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.held.erase(path);
    }
    s.changed.notify_all();
  }
  void ReleaseAll() {
    State& s = TheState();
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.held.clear();
      s.holdAll = false;
    }
    s.changed.notify_all();
  }
  // Waits for every decode under way (let go first), then runs what they
  // posted to the GUI thread: an answer not shown by then was dropped.
  void Settle() {
    base::TaskManagerInstance().RevokeAllTasks(false);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // Decodes asked for so far (a held one counts once it started).
  int Decodes() const {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return static_cast<int>(TheState().threads.size());
  }
  int Waiting(const QString& path) const {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return static_cast<int>(TheState().waiting.count(path));
  }
  int WaitingAll() const {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return static_cast<int>(TheState().waiting.size());
  }
  bool AnyOnGuiThread() const {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    for (const std::thread::id id : TheState().threads) {
      if (id == gui_) return true;
    }
    return false;
  }
  // The size the last decode was asked to cover.
  QSize LastShownAt() const {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().lastShownAt;
  }

  static QColor ColourOf(const QString& path) {
    if (path.contains("red")) return QColor(220, 20, 30);
    if (path.contains("green")) return QColor(20, 200, 40);
    if (path.contains("blue")) return QColor(20, 40, 220);
    return QColor(128, 128, 128);
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<QString> held;
    bool holdAll = false;
    std::multiset<QString> waiting;
    std::vector<std::thread::id> threads;
    QSize lastShownAt;
    std::thread::id gui;
  };
  static State& TheState() {
    static State state;
    return state;
  }
  static QImage Decode(const QString& path, const QSize& shownAt) {
    State& s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.threads.push_back(std::this_thread::get_id());
    s.lastShownAt = shownAt;
    // Noted, never held there: a held decode on the GUI thread would stop
    // the test that is to let it go.
    if (std::this_thread::get_id() != s.gui) {
      const auto waiting = s.waiting.insert(path);
      s.changed.wait(lock, [&] { return !s.holdAll && s.held.count(path) == 0; });
      s.waiting.erase(waiting);
    }
    QImage picture(shownAt.isValid() && !shownAt.isEmpty() ? shownAt : QSize(8, 8), QImage::Format_ARGB32);
    picture.fill(ColourOf(path));
    return picture;
  }

  const std::thread::id gui_;
};

}  // namespace testsupport
