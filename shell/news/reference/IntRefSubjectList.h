/*
 * Declares two widgets, a card made of labels and a picture, and a list that keeps a scroll area,
 * a card layout and one selected card. A card's clicked signal matches the list's onItemClicked
 * slot. What leaves the list is signalNewsItemClicked, which carries a URL rather than a card, so
 * the page around it needs no knowledge of cards.
 */
#pragma once
// One column's scrolling list of article cards on the internal-reference page.
#include <cstdint>

#include <QString>
#include <QWidget>

class ImageView;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWheelEvent;

class IntRefSubjectItem : public QWidget {
  Q_OBJECT

 public:
  explicit IntRefSubjectItem(QWidget* parent);

  void SetReadCount(unsigned int count);
  void SetTime(uint64_t seconds);
  bool SetImage(const QString& url);
  void SetColumnIcon(int index);
  void SetSelected(bool selected);

  // "阅：" and the count as the card shows it.
  static QString ReadCountText(unsigned int count);
  // The picture shown when a card of column `columnId` has none.
  static QString DefaultPicture(unsigned int columnId);

  QLabel* ReadCountLabel() const { return m_readCount; }
  QLabel* DateLabel() const { return m_date; }
  QLabel* WeekLabel() const { return m_week; }
  QLabel* TimeLabel() const { return m_time; }
  QLabel* MonthLabel() const { return m_month; }
  QLabel* DayLabel() const { return m_day; }
  QLabel* IconLabel() const { return m_icon; }
  const QString& PictureUrl() const { return m_pictureUrl; }
  int IconIndex() const { return m_iconIndex; }

 signals:
  // Carries the card itself, so one slot can serve every card and still tell which was clicked.
  void clicked(IntRefSubjectItem* item);

 public slots:
  void OnItemButtonClicked();

 private:
  QWidget* BuildMainWidget();

  uint64_t m_lastTime = 0;
  QWidget* m_main = nullptr;
  QLabel* m_readCount = nullptr;
  QLabel* m_date = nullptr;
  QLabel* m_week = nullptr;
  QLabel* m_time = nullptr;
  ImageView* m_picture = nullptr;
  QLabel* m_month = nullptr;
  QLabel* m_day = nullptr;
  QLabel* m_icon = nullptr;
  QString m_pictureUrl = "";
  // Holds -1 until an index is stored, so check IconIndex() before using it as a subscript.
  int m_iconIndex = -1;
};

class IntRefSubjectList : public QWidget {
  Q_OBJECT

 public:
  explicit IntRefSubjectList(QWidget* parent);

  void EnsureItems(int n);
  int ItemCount() const;
  IntRefSubjectItem* ItemAt(int index) const;
  IntRefSubjectItem* SelectedItem() const { return m_selected; }
  QScrollArea* ScrollArea() const { return m_scrollArea; }

 signals:
  void signalNewsItemClicked(QString url);

 public slots:
  void updateView();
  void updateViewAndResetPosition();
  void onItemClicked(IntRefSubjectItem* item);
  void onScrollBarValueChanged(int value);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QScrollArea* m_scrollArea = nullptr;
  QVBoxLayout* m_cards = nullptr;
  // Starts null, so callers of SelectedItem() must check it. A plain pointer is not cleared when
  // its card is destroyed: code that deletes cards has to reset it first.
  IntRefSubjectItem* m_selected = nullptr;
};
