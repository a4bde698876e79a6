#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <cstdint>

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
  std::function<IUserCollection*()> m_collections;

  void ToggleCollection();
  void OnAddCollectionResult(AccessError error);
  void OnRemoveCollectionResult(AccessError error);
  void ShowFailure(const QString& text);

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

// The flashes of one day under its header, newest first.
class TelegraphWidgetDay : public QWidget {
  Q_OBJECT

 public:
  TelegraphWidgetDay(const shell::Services& services, QDate date, QWidget* parent = nullptr);

  void AddTelegraph(const TelegraphItem& item);
  bool RemoveTelegraph(int id);
  bool ModifyTelegraph(const TelegraphItem& item);
  bool UpdateCountInfo(unsigned long id, const CountInfo& counts);
  bool UpdateCollectionStatus(CollectionStatusUpdateMsg* message);
  // The shown flash with this id, or null.
  CTelegraphWidgetItem* FindTelegraph(int id) const;
  QDate GetDate() const { return m_date; }
  unsigned int GetEarliestTime() const;
  bool IsLastRemoved() const { return m_lastRemoved; }
  void SetHeaderVisible(bool visible);
  void SetFirst(bool first);
  CTelegraphSeparateItem* GetSeparateItem() const { return m_header; }
  int Count() const;
  CTelegraphWidgetItem* ItemAt(int index) const;

 signals:
  void MessageEmpty();

 private:
  const shell::Services m_services;

  CTelegraphWidgetItem* NewItem(const TelegraphItem& item);

  bool m_lastRemoved = false;
  QDate m_date;
  QDateTime m_earliest;
  QVBoxLayout* m_items = nullptr;
  CTelegraphSeparateItem* m_header = nullptr;
};
