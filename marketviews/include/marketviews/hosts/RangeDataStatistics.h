#pragma once
// The small frameless window with the statistics of a marked range of bars:
// first and last date with step buttons, the bar count and thirteen values.
// It follows the main window: hidden with it (keeping "wanted"), shown again
// with it when wanted, moved by the main window's moves.
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "marketviews/Export.h"
#include "marketviews/KLineDataContainer.h"

class QGridLayout;
class QLabel;

// A date between a step-back and a step-forward button.
class CHARVELLA_EXPORT DateLabel : public QWidget {
  Q_OBJECT
 public:
  explicit DateLabel(QWidget* parent = nullptr);
  void SetDate(const QDate& date);
  QDate GetDate() const;
  QLabel* Label() const { return label_; }

 signals:
  // forward: the right button; a receiver sets arrow to show `date`.
  void DateChanged(QDate& date, bool forward, bool& arrow);

 private:
  void Step(bool forward);
  QLabel* label_ = nullptr;
};

// A caption and a value coloured grey (0), red (1) or green (2).
class CHARVELLA_EXPORT LabelPair : public QWidget {
 public:
  explicit LabelPair(const QString& caption, QWidget* parent = nullptr);
  void SetCaption(const QString& caption);
  void SetValue(const QString& text, int colour);
  void SetTextColor(int colour);
  QLabel* Caption() const { return caption_; }
  QLabel* Value() const { return value_; }

 private:
  QLabel* caption_ = nullptr;
  QLabel* value_ = nullptr;
};

class CHARVELLA_EXPORT RangeDataStatistics : public QWidget {
  Q_OBJECT
 public:
  explicit RangeDataStatistics(QWidget* parent = nullptr);
  ~RangeDataStatistics() override;

  void SetData(const stock::KLineRangeStatistics& stats);
  void SetDates(const QDate& start, const QDate& end);
  void ShowWindow();
  void HideWindow();
  bool IsWindowWanted() const;
  // The window it follows; the main frame's window at construction.
  void FollowWindow(QWidget* window);

  QLabel* CountLabel() const;
  DateLabel* StartDate() const;
  DateLabel* EndDate() const;
  // The value pairs in grid order (0 "起始:" .. 12 "平线:").
  LabelPair* Pair(int index) const;

 signals:
  void RangeChanged(QDate& startDate, QDate& endDate, bool left, bool forward, bool success);
  void Close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};
