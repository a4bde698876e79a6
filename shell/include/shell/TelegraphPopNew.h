#pragma once

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "newscenter/TelegraphTypes.h"
#include "shell/Export.h"
#include "widgets/framework/ShellServices.h"

class LabelLink;

// Title row of the new-flash toast: a red mark, the logo and a close button.
class TelegraphPopTitle : public QWidget {
  Q_OBJECT

 public:
  explicit TelegraphPopTitle(QWidget* parent);
  ~TelegraphPopTitle() override;

 signals:
  void closeClick(bool checked = false);

 private:
  void InitializeUI();
};

// The toast that slides up at the screen's corner for a new flash; it
// closes and deletes itself 8 s after it is filled (after it shows, when it
// waited for a menu) unless the pointer rests on it.
class TelegraphPopNew : public QWidget {
  Q_OBJECT

 public:
  TelegraphPopNew(const shell::Services& services, QWidget* parent);
  ~TelegraphPopNew() override;

  void SetDelayTime(int ms) { m_delay = ms; }
  void SetContent(const TelegraphItem& item);

  QPoint StartPoint() const { return m_start; }
  QPoint EndPoint() const { return m_end; }
  const QTimer& StayTimer() const { return m_stayTimer; }

 signals:
  void ShowMiniWidget(bool checked = false);

 public slots:
  void closeClickSlots();
  void TimeOutSlots();
  void AppearAnimation();
  void ShowMoreLableClick();

 public:
  // Showing a window of this kind closes a menu open in the client, and the
  // Esc the user meant for that menu then reaches the page behind it: while
  // a menu is open the toast waits, and shows once no menu is open (its 8 s
  // count from then).
  void setVisible(bool visible) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void InitializeUI();
  void RefreshStyle();

  const shell::Services m_services;

  LabelLink* m_content = nullptr;
  QTimer m_stayTimer;
  QTimer m_appearTimer;
  int m_delay = 0;
  QPoint m_start;
  QPoint m_end;
  QPointer<QWidget> m_waitedPopup;  // the open menu the toast waits for
  bool m_closed = false;
};
