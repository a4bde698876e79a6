#pragma once

#include <QHash>
#include <QWidget>

#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "newscenter/Observer.h"
#include "newscenter/TelegraphTypes.h"
#include "shell/Export.h"
#include "widgets/controls/IdleSlice.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"
#include "qtservices/GuiThread.h"

class NearViewRows;
class QHBoxLayout;
class QScrollArea;
class RefreshLable;
class CTelegraphSeparateItem;
class TelegraphRows;
struct TelegraphWidgetDay;
class CollectionStatusUpdateMsg;

// The telegraph page (module 1): the live flashes grouped by day, newest
// first, under a fixed header with the date of the day at the top of the view.
class CTelegraphWidget : public QWidget, public FlashSubscriber, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  CTelegraphWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~CTelegraphWidget() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_TELEGRAPH; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;

  // Publisher threads: copy and post to the GUI thread.
  void OnStartUpdate() override;
  void OnUpdate(int error, const ResponseTelegraphData* data) override;
  void OnUpdateCountInfo(CountInfoMap counts) override;

  // What the page shows, for its owner and tests.
  int DayCount() const;
  const TelegraphWidgetDay* DayAt(int index) const;
  CTelegraphSeparateItem* FixedHeader() const { return m_header; }
  QScrollArea* ScrollArea() const { return m_scrollArea; }
  RefreshLable* RefreshIcon() const { return m_refresh; }
  bool IsLoading() const { return m_loading; }
  // The clock of the idle slices that make rows ahead (null: the monotonic
  // clock).
  void SetIdleClockForTest(IdleSlice::Clock clock);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void LoadMore(int value);
  void RefreshSlots();
  void StopRefreshSlots();

 private:
  const shell::Services m_services;

  void UpdateTelegraphData(const ResponseTelegraphData& data);
  void UpdateCountInfoInMainThread(const CountInfoMap& counts);
  void OnCollectionStatusUpdate(CollectionStatusUpdateMsg* message);
  void AppendEarlierTelegraph(int error, const std::list<TelegraphItem>& items);
  void StartRefreshAnimation();
  void StopRefreshLater(int error);
  void RequestEarlier();
  void ShowDayOfTheTop();
  void InitializeUI();

  bool m_loading = false;
  QScrollArea* m_scrollArea = nullptr;
  QHBoxLayout* m_pageLayout = nullptr;
  RefreshLable* m_refresh = nullptr;
  QWidget* m_content = nullptr;
  QWidget* m_frame = nullptr;
  CTelegraphSeparateItem* m_header = nullptr;
  // The days' headers and the flashes, which take the publisher's records
  // whole, and the column of their widgets.
  TelegraphRows* m_rows = nullptr;
  NearViewRows* m_column = nullptr;
  bool m_subscribed = false;
  // Taken on the GUI thread when the object is made; the service's
  // threads post their answers against it.
  const lumisk::GuiGuard m_gui{this};
};
