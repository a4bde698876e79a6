#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "newscenter/NewsTypes.h"
#include "newscenter/TelegraphTypes.h"
#include "widgets/framework/ShellServices.h"
#include "shell/Export.h"
#include "usercenter/UserTypes.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class CLabelBrowser;
class LabelLink;
class CollectionStatusUpdateMsg;
class NearViewRows;
class QScrollArea;
class TelegraphWidgetDay;

namespace telegraph {
// A flash's time: the low 32 bits of a seconds field, in China time.
QDateTime FlashTime(uint64_t seconds);
// The same time as seconds since 1970: what ordering and comparing need.
int64_t FlashSeconds(uint64_t sortScore);
}  // namespace telegraph

// The 30-pixel day header: date and weekday; with the title shown (the
// page's fixed header) also the product title and the refresh rhythm.
class CTelegraphSeparateItem : public QWidget {
  Q_OBJECT

 public:
  CTelegraphSeparateItem(QWidget* parent, int showTitle);

  // An invalid date is ignored.
  void SetDate(QDate date);
  QDate GetDate() const { return m_date; }
  QString DateText() const;
  void SetFirst(bool first);

 private:
  QDate m_date;
  int m_showTitle;
  QLabel* m_dateLabel = nullptr;
};

// One flash: time, rich text, read and comment counts, collect and comments.
class CTelegraphWidgetItem : public QWidget {
  Q_OBJECT

 public:
  explicit CTelegraphWidgetItem(const shell::Services& services, QWidget* parent = nullptr);
  ~CTelegraphWidgetItem() override;

  void SetTelegraphData(const TelegraphItem& item);
  int GetTelegraphId() const { return m_item.id; }
  QDateTime GetTelegraphTime() const;
  const TelegraphItem& Data() const { return m_item; }
  void SetReadNumber(int number);
  void SetCommentNumber(int number);
  void SetCollected(int status);
  bool IsCollected() const { return m_collected; }
  void SetTopState(bool notTop);

  // Children by role, for the page's owners and tests.
  CLabelBrowser* Text() const { return m_text; }
  QLabel* TimeLabel() const { return m_time; }
  QLabel* ReadNumber() const { return m_readNumber; }
  LabelLink* CommentNumber() const { return m_commentNumber; }
  LabelLink* CollectLabel() const { return m_collectLabel; }
  QPushButton* CollectButton() const { return m_collectButton; }
  QWidget* Frame() const { return m_frame; }
  // The day whose rows hold this widget now (the one of the flash it shows).
  TelegraphWidgetDay* OwningDay() const;

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private slots:
  void ShowCommentWidget();
  void CollectionSlots();
  void RemoveCollection();
  void SetCollectionStyle(bool value);

 private:
  const shell::Services m_services;

  void ToggleCollection();
  // Asks the collection service to add (or remove) the shown flash.
  void AskCollection(bool add);
  void OnAddCollectionResult(AccessError error);
  void OnRemoveCollectionResult(AccessError error);
  void ShowFailure(const QString& text);

  friend class TelegraphWidgetDay;
  QPointer<TelegraphWidgetDay> m_day;  // set by the day that shows the row
  TelegraphItem m_item;
  QLabel* m_readNumber = nullptr;
  LabelLink* m_commentNumber = nullptr;
  CLabelBrowser* m_text = nullptr;
  QLabel* m_time = nullptr;
  QColor m_background{"#1c1e22"};
  QWidget* m_frame = nullptr;
  LabelLink* m_collectLabel = nullptr;
  QPushButton* m_collectButton = nullptr;
  bool m_collected = false;
  bool m_textSet = false;  // the text shows m_item's content
};

// The flashes of one day under its header, newest first.  A flash is kept
// as data; its row is one of the rows a `NearViewRows` makes near its view:
// on the page the page's column, where the day's header is a row too, above
// the day's flashes; on its own, a column of the day's own below its header.
class TelegraphWidgetDay : public QWidget {
  Q_OBJECT

 public:
  // A day on its own: its header above a column of its own.
  TelegraphWidgetDay(const shell::Services& services, QDate date, QWidget* parent = nullptr);
  // A day of the page's column `rows`, whose widget is `parent`: the day's
  // flashes are its rows from `firstRow(day)` on.
  TelegraphWidgetDay(const shell::Services& services, QDate date, NearViewRows* rows,
                     std::function<int(const TelegraphWidgetDay*)> firstRow, QWidget* parent);
  ~TelegraphWidgetDay() override;

  void AddTelegraph(const TelegraphItem& item);
  bool RemoveTelegraph(int id);
  bool ModifyTelegraph(const TelegraphItem& item);
  bool UpdateCountInfo(unsigned long id, const CountInfo& counts);
  bool UpdateCollectionStatus(CollectionStatusUpdateMsg* message);
  // The shown flash with this id, or null (its row is made on the way).
  CTelegraphWidgetItem* FindTelegraph(int id);
  // The flash with this id as last set, or null; makes no row.
  const TelegraphItem* FindFlash(int id) const;
  QDate GetDate() const { return m_date; }
  unsigned int GetEarliestTime() const;
  bool IsLastRemoved() const { return m_lastRemoved; }
  void SetHeaderVisible(bool visible);
  void SetFirst(bool first);
  // Made on first use.
  CTelegraphSeparateItem* GetSeparateItem() { return Header(); }
  int Count() const { return static_cast<int>(m_rows.size()); }
  // The row of the flash at `index`, made on the way.
  CTelegraphWidgetItem* ItemAt(int index);

  // The column's side: the flash at `index` shown in `widget`, a height for
  // it without a widget, what a measured row tells about rows not made yet,
  // and what a widget going to another row learnt of its flash.
  void FillRow(int index, CTelegraphWidgetItem* widget);
  int EstimateRow(int index, int width) const;
  void RowMeasured(CTelegraphWidgetItem* widget, int height);
  void KeepWhatTheRowLearnt(const CTelegraphWidgetItem* widget);
  // Changes each time a shown row gives the estimates new metrics: the
  // column's heights are estimated again.
  static int EstimateGeneration();

 signals:
  void MessageEmpty();

 private:
  const shell::Services m_services;

  struct Row {
    TelegraphItem item;
    int64_t seconds = 0;  // the time the row is ordered by
  };

  int IndexOf(int id) const;
  CTelegraphSeparateItem* Header();
  NearViewRows* Rows();
  int FirstRow() const { return m_firstRow ? m_firstRow(this) : 0; }

  bool m_lastRemoved = false;
  QDate m_date;
  int64_t m_earliest = -1;  // the earliest flash's seconds, -1 with none
  QPointer<CTelegraphSeparateItem> m_header;
  // New flashes go in at the top: a deque moves only the rows before them.
  std::deque<Row> m_rows;
  NearViewRows* m_rowsView = nullptr;
  std::function<int(const TelegraphWidgetDay*)> m_firstRow;
  // The column of a day on its own, made with its first row.
  QScrollArea* m_ownArea = nullptr;
};
