#pragma once
// The telegraph page's row widgets: a day's header and a flash's row.

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "newscenter/TelegraphTypes.h"
#include "widgets/framework/ShellServices.h"
#include "shell/Export.h"
#include "usercenter/UserTypes.h"
#include "widgets/controls/FlashRow.h"

class QLabel;
class QPushButton;
class CLabelBrowser;
class LabelLink;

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

 private:
  QDate m_date;
  int m_showTitle;
  QLabel* m_dateLabel = nullptr;
};

// One flash: time, rich text, and in its footer the read and comment
// counts, collect and comments.
class CTelegraphWidgetItem : public FlashRow {
  Q_OBJECT

 public:
  explicit CTelegraphWidgetItem(const shell::Services& services, QWidget* parent = nullptr);
  ~CTelegraphWidgetItem() override;

  // The flash, and the score whose time the row shows (ShownScore).
  void SetTelegraphData(const TelegraphItem& item, uint64_t shownScore);
  int GetTelegraphId() const { return m_item.id; }
  QDateTime GetTelegraphTime() const { return m_time; }
  const TelegraphItem& Data() const { return m_item; }
  void SetReadNumber(int number);
  void SetCommentNumber(int number);
  void SetCollected(int status);
  bool IsCollected() const { return m_collected; }
  void SetTopState(bool notTop);

  // Children by role, for the page's owners and tests.
  CLabelBrowser* Text() const { return m_text; }
  QLabel* ReadNumber() const { return m_readNumber; }
  LabelLink* CommentNumber() const { return m_commentNumber; }
  LabelLink* CollectLabel() const { return m_collectLabel; }
  QPushButton* CollectButton() const { return m_collectButton; }
  QWidget* Frame() const { return Background(); }
  // Where the answer to a collect click goes when it comes after the row was
  // given another flash: to the record of the flash it was about.
  void SetAnswerKeeper(std::function<void(int id, int status)> keep) { m_keepAnswer = std::move(keep); }

 protected:
  int TextHeight(int width) const override;
  int FooterHeight() const override;
  void ArrangeFooter(int top) override;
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
  int FooterPartsHeight() const;

  std::function<void(int id, int status)> m_keepAnswer;
  TelegraphItem m_item;
  QDateTime m_time;
  QLabel* m_readLabel = nullptr;
  QLabel* m_readNumber = nullptr;
  LabelLink* m_commentNumber = nullptr;
  QPushButton* m_commentButton = nullptr;
  CLabelBrowser* m_text = nullptr;
  QColor m_background{"#1c1e22"};
  QWidget* m_collectBox = nullptr;
  LabelLink* m_collectLabel = nullptr;
  QPushButton* m_collectButton = nullptr;
  bool m_collected = false;
  bool m_textSet = false;  // the text shows m_item's content
};
