/*
 * Lets a test drive a real KKWidget with in-memory services around it. Services() hands out
 * pointers into a HostsFakes, KHost builds page, controller and widget over them, and the mouse
 * helpers send synthetic events straight to the plot. The fakes log the host's calls in public
 * vectors and push data back through the observers it attached. HostsFakes has to outlive the
 * widget, and a MenuAnswer has to exist before the action that opens a modal menu.
 */
#pragma once
// HostsFakes of the services the chart hosts call, a K-line host over fixture
// bars, mouse helpers and answerers for the modal menus and the confirmation.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChartHosts.h"
#include "marketviews/hosts/HostServices.h"
#include "marketviews/hosts/KLineHosts.h"
#include "marketviews/panes/KCustomPlot.h"
#include "newscenter/StockLandMine.h"
#include "stockmarket/CurrentStock.h"
#include "testsupport/QtWait.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "../PromptSupport.h"

namespace hosttest {

class FakeWatchList : public IUserOptionalStock {
 public:
  void Attach(Observer*) override {}
  void Detach(Observer*) override {}
  void FetchStockSymbols(const boost::function<void(AccessError)>&) override {}
  void UpdateStockSymbols(const std::vector<std::wstring>&) override {}
  // The set is the current membership and the vector a log of calls, so adding a symbol twice
  // leaves one entry in symbols but two in added.
  void AddStockSymbol(const std::wstring& s) override { symbols.insert(s), added.push_back(s); }
  void RemoveStockSymbol(const std::wstring& s) override { symbols.erase(s), removed.push_back(s); }
  bool IsOptionalStock(const std::wstring& s) override { return symbols.count(s) != 0; }
  std::set<std::wstring> symbols;
  std::vector<std::wstring> added, removed;
};

struct LandMineRequest {
  std::wstring stock;
  unsigned long start, end;
};

class FakeLandMine : public IStockLandMine {
 public:
  // Observers are guarded by the mutex because DeliverFromThread walks them on its worker thread.
  void Attach(IUpdate1<StockLandMine>* o) override {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.push_back(o);
  }
  void Detach(IUpdate1<StockLandMine>* o) override {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
  }
  // Only logs the request; an answer comes when a test calls DeliverFromThread.
  void RequestStockLandMineList(std::wstring stock, unsigned long start, unsigned long end) override {
    requests.push_back({stock, start, end});
  }
  // As the news service answers: from a thread of its own.
  void DeliverFromThread(const StockLandMine& record) {
    // The worker has its own copy of the record. It holds the lock during the callbacks, so an
    // observer must not attach or detach from inside OnUpdate: the mutex is not recursive.
    std::thread worker([this, record] {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto* o : observers_) o->OnUpdate(record);
    });
    // After the join every observer has been called, but work the host queued for the GUI thread
    // still needs the event loop, so callers wait for its effect.
    worker.join();
  }
  std::size_t Observers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return observers_.size();
  }
  std::vector<LandMineRequest> requests;

 private:
  std::mutex mutex_;
  std::vector<IUpdate1<StockLandMine>*> observers_;
};

class HostsCurrentStock : public ICurrentStock {
 public:
  void Attach(ICurrentStockObserver* o) override {
    observers.push_back(o);
    // A new observer gets the current item at once. That is how a freshly built host knows its
    // stock, and asks for its notices, before any SetCurrentStock.
    if (!item.symbol.empty()) o->OnUpdate(item);
  }
  void Detach(ICurrentStockObserver* o) override {
    observers.erase(std::remove(observers.begin(), observers.end(), o), observers.end());
  }
  bool Init() override { return true; }
  void SetCurrentIndex(const std::wstring&, int) override {}
  void SetCurrentStock(const std::wstring& symbol, int) override {
    item.symbol = symbol;
    // Walks a copy, so an observer may attach or detach during its update without invalidating the
    // loop.
    for (auto* o : std::vector<ICurrentStockObserver*>(observers)) o->OnUpdate(item);
  }
  void SetCurrentPlate(const std::wstring&, int) override {}
  void SetSwitchType(int) override {}
  void SetCustomStocks(const std::vector<BaseInfoItem>&) override {}
  void SwitchPrevious() override {}
  void SwitchNext() override {}
  CurrentStockItem GetCurrentItem() override { return item; }
  CurrentStockItem item{L"sh600000", L"浦发银行"};
  std::vector<ICurrentStockObserver*> observers;
};

// The fakes as the hosts' services.
struct HostsFakes {
  stock::ChartHostServices Services() {
    stock::ChartHostServices s;
    s.watchList = [this] { return static_cast<IUserOptionalStock*>(&watch); };
    s.landMines = [this] { return static_cast<IStockLandMine*>(&mines); };
    s.currentStock = [this] { return static_cast<ICurrentStock*>(&current); };
    // Read at call time, not when Services() runs, so a test may still change latest afterwards.
    s.latestTradingDate = [this] { return latest; };
    return s;
  }
  FakeWatchList watch;
  FakeLandMine mines;
  HostsCurrentStock current;
  // A date as year, month and day digits: 20161107 is 2016-11-07.
  unsigned long latest = 20161107;
};

// A K-line host inside a page with the hub, over daily bars from 2016-03-01.
struct KHost {
  // `services` may replace some fakes by real services.
  explicit KHost(int bars = 360, int width = 880,
                 std::function<stock::ChartHostServices(HostsFakes&)> services = [](HostsFakes& f) { return f.Services(); })
      : page(1) {
    controller.Fill(bars);
    page.resize(width, 400);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    widget = new KKWidget(&controller, &page, nullptr, services(fakes));
    layout->addWidget(widget);
    page.show();
    // X() and Y() need the plot's real geometry, which exists only once the page is shown and laid
    // out.
    testsupport::QtWaitFor([this] { return widget->Plot()->isVisible() && widget->Plot()->width() > 100; });
    plot = widget->Plot();
  }
  // The cast drops the fraction, so the pixel may lie slightly left of a positive exact position.
  int X(double key) const { return static_cast<int>(plot->xAxis->coordToPixel(key)); }
  int Y() const { return plot->axisRect()->rect().center().y(); }
  QCPRange Range() const { return plot->xAxis->range(); }

  // Order matters: members go in reverse, so the page deletes its child widget first, while the
  // controller and the fakes it detaches from still exist.
  HostsFakes fakes;
  charttest::FakeKController controller;
  charttest::TestHost page;
  KKWidget* widget = nullptr;
  KCustomPlot* plot = nullptr;
};

// Follows Qt's rule that buttons() is the state after the event: a left press reports the left
// button held, a left release none. A move names no button but reports the left one held, which
// makes it a drag.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button,
                type == QEvent::MouseMove ? held : (button == Qt::LeftButton ? held : Qt::MouseButtons(button)),
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { Mouse(w, QEvent::MouseButtonPress, p, b); }
inline void Move(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseMove, p); }
inline void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  Mouse(w, QEvent::MouseButtonRelease, p, b);
}
// Unlike Move, no button is held, so the plot sees pointing and not dragging.
inline void Hover(QWidget* w, QPoint p) {
  QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// An angle delta of 120 is one notch of an ordinary wheel, turned away from the user.
inline void Wheel(QWidget* w, QPoint p, Qt::KeyboardModifiers modifiers) {
  QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// Watches for a popup menu while it lives: records the entries of the first
// one that shows and triggers `choice` in it (or just closes it).
class MenuAnswer {
 public:
  // A modal menu blocks the code that opened it, so the answer comes from a timer that fires
  // inside the menu's own event loop.
  explicit MenuAnswer(const QString& choice = QString()) : choice_(choice) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      // Stopped before anything else runs, so later menus are neither recorded nor answered, even
      // if the chosen action spins an event loop.
      poll_.stop();
      shown = true;
      QAction* chosen = nullptr;
      for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        entries << a->text();
        // The text must match exactly; without a match the menu is just closed.
        if (a->text() == choice_) chosen = a;
      }
      menu->hide();
      if (chosen) chosen->trigger();
    });
    poll_.start(5);
  }
  bool shown = false;
  QStringList entries;

 private:
  QString choice_;
  QTimer poll_;
};

using charvellatest::AnswerPrompt;

// A null menu gives an empty list, so a host that offers no menu can be checked like one with no
// entries.
inline QStringList Entries(QMenu* menu) {
  QStringList texts;
  if (!menu) return texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  return texts;
}

}  // namespace hosttest
