#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "newscenter/Observer.h"
#include "newscenter/TelegraphTypes.h"
#include "shell/Export.h"
#include "widgets/controls/IdleSlice.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"
#include "qtservices/GuiThread.h"

class QHBoxLayout;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class RefreshLable;
class CTelegraphSeparateItem;
class CTelegraphWidgetItem;
class TelegraphWidgetDay;
class CollectionStatusUpdateMsg;

// The telegraph page (module 1): the live flashes grouped by day, newest
// first, under a fixed header with the date of the day at the top of the view.
class CTelegraphWidget : public QWidget, public ISubscriber, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  CTelegraphWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~CTelegraphWidget() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_TELEGRAPH; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;

  // Publisher threads: copy and post to the GUI thread.
  void OnStartUpdate() override;
  void OnUpdate(int error, const void* data) override;
  void OnUpdateCountInfo(CountInfoMap counts) override;

  // What the page shows, for its owner and tests.
  int DayCount() const;
  TelegraphWidgetDay* DayAt(int index) const;
  CTelegraphSeparateItem* FixedHeader() const { return m_header; }
  QScrollArea* ScrollArea() const { return m_scrollArea; }
  RefreshLable* RefreshIcon() const { return m_refresh; }
  uint64_t EarliestSortScore() const { return m_earliest; }
  bool IsLoading() const { return m_loading; }
  // The clock of the idle slices that make rows ahead (null: the monotonic
  // clock).
  void SetIdleClockForTest(IdleSlice::Clock clock) { m_idleClock = clock; }

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void LoadMore(int value);
  void RefreshSlots();
  void StopRefreshSlots();
  void RemoveDayWidget();

 private:
  const shell::Services m_services;

  void UpdateTelegraphData(const ResponseTelegraphData& data);
  void InsertTelegraph(const TelegraphItem& item);
  void RemoveTelegraph(int id);
  bool TakeTelegraph(int id);
  void ModifyTelegraph(const TelegraphItem& item);
  void UpdateCountInfoInMainThread(const CountInfoMap& counts);
  void OnCollectionStatusUpdate(CollectionStatusUpdateMsg* message);
  void AppendEarlierTelegraph(int error, const std::list<TelegraphItem>& items);
  void StartRefreshAnimation();
  void StopRefreshLater(int error);
  void ResetEarliestSortScore();
  void RequestEarlier();
  void MarkFirstGroup();
  // Rows are made only near the view: those in it at once after a scroll,
  // after layout changes once the event loop has placed the groups; those
  // within a screen of it a few at a time while the event loop is idle.
  void MakeRowsNearView();
  void MakeRowsLater();
  void MakeRowsAhead();
  int MakeRowsIn(const QRect& area, int limit);
  int ReleaseFarRows(int limit);
  int ReleaseRowsOutside(const QRect& keep, int limit);
  int MadeRowCount() const;
  CTelegraphWidgetItem* TakeSpareRow(TelegraphWidgetDay* asking);
  void InitializeUI();

  bool m_loading = false;
  uint64_t m_earliest = ~0ull;
  QScrollArea* m_scrollArea = nullptr;
  QVBoxLayout* m_dayLayout = nullptr;
  QHBoxLayout* m_pageLayout = nullptr;
  RefreshLable* m_refresh = nullptr;
  QWidget* m_content = nullptr;
  QWidget* m_frame = nullptr;
  CTelegraphSeparateItem* m_header = nullptr;
  bool m_subscribed = false;
  bool m_makePosted = false;
  bool m_makingNearView = false;  // rows for the view, not for a caller
  QTimer* m_aheadTimer = nullptr;
  // Widgets of days that went with their last flash, for the next rows made.
  std::vector<QPointer<CTelegraphWidgetItem>> m_spareRows;
  IdleSlice::Clock m_idleClock = nullptr;
  std::int64_t m_rowCostNs = 1'000'000;  // what the last row made while idle cost
  // Taken on the GUI thread when the object is made; the service's
  // threads post their answers against it.
  const lumisk::GuiGuard m_gui{this};
};
