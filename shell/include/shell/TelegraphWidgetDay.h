#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <cstdint>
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
class TelegraphWidgetDay;

namespace telegraph {
// A flash's time: the low 32 bits of a seconds field, in China time.
QDateTime FlashTime(uint64_t seconds);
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
  // The day whose rows hold this widget now (the one of the flash it shows).
  TelegraphWidgetDay* OwningDay() const;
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
};

// The flashes of one day under its header, newest first.  A flash is kept as
// data with an estimated height; its row widget is made only when the page
// asks for the rows near its view (or a caller asks for the row), and from
// then on keeps its measured height.  Rows are placed by hand, so a change
// moves only the rows below it within this day.
class TelegraphWidgetDay : public QWidget {
  Q_OBJECT

 public:
  TelegraphWidgetDay(const shell::Services& services, QDate date, QWidget* parent = nullptr);
  ~TelegraphWidgetDay() override;

  // Rows are made in `parent`, an ancestor that every day of a page shares,
  // placed over this day's rows: a row handed from one day to another then
  // keeps its parent, and with it its styling, which a new parent would
  // redo for the row and all its parts.  Without it, rows are this day's
  // own children.  Set before the first row is made.
  void SetRowsParent(QWidget* parent);
  void setVisible(bool visible) override;

  void AddTelegraph(const TelegraphItem& item);
  bool RemoveTelegraph(int id);
  bool ModifyTelegraph(const TelegraphItem& item);
  bool UpdateCountInfo(unsigned long id, const CountInfo& counts);
  bool UpdateCollectionStatus(CollectionStatusUpdateMsg* message);
  // The shown flash with this id, or null (its row is made on the way).
  CTelegraphWidgetItem* FindTelegraph(int id) const;
  // The flash with this id as last set, or null; makes no row.
  const TelegraphItem* FindFlash(int id) const;
  QDate GetDate() const { return m_date; }
  unsigned int GetEarliestTime() const;
  bool IsLastRemoved() const { return m_lastRemoved; }
  void SetHeaderVisible(bool visible);
  void SetFirst(bool first);
  CTelegraphSeparateItem* GetSeparateItem() const { return m_header; }
  int Count() const;
  // The row of the flash at `index`, made on the way.
  CTelegraphWidgetItem* ItemAt(int index) const;
  // Makes the rows that lie in `area` (this group's coordinates), at most
  // `limit` of them when it is not negative; returns how many it made.
  int MakeRowsIn(const QRect& area, int limit = -1);
  int MadeRowCount() const;
  // Made rows outside `keep` (this group's coordinates), at most `limit`
  // of them when it is not negative, give their widgets back, hidden, to be
  // re-filled with the flashes that come into view; a widget returned by
  // ItemAt before may then show another flash.  Returns how many were given
  // back.
  int ReleaseRowsOutside(const QRect& keep, int limit = -1);
  // A widget given back and not re-filled yet, now the caller's; or null.
  CTelegraphWidgetItem* TakeSpare();
  // Deletes the widgets given back and not re-filled yet.
  void DropSpares();
  // Where Make finds a widget when this group has none to spare (the page
  // hands over another group's).
  void SetSpareSource(std::function<CTelegraphWidgetItem*(TelegraphWidgetDay*)> source);

 signals:
  void MessageEmpty();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  const shell::Services m_services;

  struct Row {
    TelegraphItem item;
    int64_t seconds = 0;  // the time the row is ordered by
    int top = 0;
    int height = 0;
    int measuredWidth = -1;  // the width `height` was measured at, once shown
    // Guarded: rows beside the day may go with the page before the day.
    QPointer<CTelegraphWidgetItem> widget;
  };

  CTelegraphWidgetItem* Make(int index);
  void Measure(int index, bool made = false);
  int Estimate(const TelegraphItem& item) const;
  void InsertRow(int index, const TelegraphItem& item, int64_t seconds);
  void PlaceLater(int from);
  void Place();
  void Reestimate();
  int IndexOfWidget(const QObject* widget) const;
  QWidget* RowsParent() const { return m_rowsParent ? m_rowsParent.data() : m_rowsHost; }
  // Where this day's rows start, in the rows' parent.
  QPoint RowsOrigin() const;
  // Follows the day's own moves with rows kept beside it.
  void MoveRows();

  bool m_lastRemoved = false;
  QDate m_date;
  QDateTime m_earliest;
  QWidget* m_rowsHost = nullptr;  // sized to the rows, which lie over it
  QPointer<QWidget> m_rowsParent;
  CTelegraphSeparateItem* m_header = nullptr;
  std::vector<Row> m_rows;
  std::vector<QPointer<CTelegraphWidgetItem>> m_spare;  // hidden
  std::function<CTelegraphWidgetItem*(TelegraphWidgetDay*)> m_spareSource;
  int m_placeFrom = -1;  // rows from here wait to be placed
  bool m_placePosted = false;
  int m_estimatedFor = -1;  // the row metrics' generation the estimates use
  int m_estimatedWidth = -1;
};
