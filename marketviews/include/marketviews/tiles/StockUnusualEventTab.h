#pragma once
// The stock-detail page's unusual-event tab: the market's unusual moves of
// the picked trading day on a time line; today's follow the subject's
// periodic updates.  Hovering an event announces its full time.
#include <QString>
#include <QWidget>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockUnusualEvent.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

class CHARVELLA_EXPORT CStockUnusualEventDetailItem : public QWidget {
  Q_OBJECT

 public:
  explicit CStockUnusualEventDetailItem(QWidget* parent = nullptr);

  void SetTime(const std::wstring& time);
  void SetContent(const std::wstring& text);
  QLabel* TimeLabel() const { return m_timeLabel; }
  QLabel* ContentLabel() const { return m_contentLabel; }
  bool Hovered() const { return m_hovered; }

 signals:
  void EnterEventDetail(QString timeText);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetStatus(const char* status);

  QLabel* m_timeLabel = nullptr;
  QLabel* m_contentLabel = nullptr;
  bool m_hovered = false;
  QString m_time;
};

class CHARVELLA_EXPORT CStockUnusualEventDetailList : public QWidget, public IUpdate1<StockUnusualEventItems> {
  Q_OBJECT

 public:
  CStockUnusualEventDetailList(const stock::InfoServices& services, QWidget* parent = nullptr);
  ~CStockUnusualEventDetailList() override;

  void SetDate(int date);
  // The subject's periodic updates of today (its thread, or inside Resume).
  void OnUpdate(const StockUnusualEventItems& events) override;
  void FillEvents(const StockUnusualEventItems& events);

  int ItemCount() const;
  CStockUnusualEventDetailItem* ItemAt(int index) const;
  bool NoticeShown() const;
  int PickedDate() const { return m_date; }

 signals:
  void EnterEventDetail(QString timeText);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Answers come tagged with the day they are for; only the picked day's
  // are shown, whichever order they arrive in.
  void Apply(int date, const StockUnusualEventItems& events);
  int Today() const;

  stock::InfoServices m_services;
  IStockUnusualEvent* m_subject = nullptr;
  lumisk::GuiGuard m_gui;
  int m_date = 0;  // 0: today
  QStackedLayout* m_stack = nullptr;
  QVBoxLayout* m_itemsLayout = nullptr;
  QWidget* m_itemsWidget = nullptr;
};

class CHARVELLA_EXPORT CStockUnusualEventDetailWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CStockUnusualEventDetailWidget(QWidget* parent,
                                          const stock::InfoServices& services);
  void SetDate(int date);
  CStockUnusualEventDetailList* List() const { return m_list; }

 signals:
  void EnterEventDetail(QString timeText);

 protected:
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CStockUnusualEventDetailList* m_list = nullptr;
};
