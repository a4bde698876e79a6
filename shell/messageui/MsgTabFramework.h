#pragma once
// The message page's tab framework: a vertical bar of titles with unread
// badges on the left, the selected tab's view on the right.
#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include "shell/Export.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

// A view of a tab; told each time it becomes the visible page.
class MsgAbstractTabView {
 public:
  virtual void OnTabShow() = 0;

 protected:
  virtual ~MsgAbstractTabView() = default;
};

class MsgTabTitle : public QFrame {
  Q_OBJECT

 public:
  explicit MsgTabTitle(QWidget* parent = nullptr) : QFrame(parent) {}
  virtual void SetChecked(bool checked) = 0;
  virtual void SetNumber(int n);
  // Clears the number, then reports the title as clicked.
  virtual void Activate();
  virtual void ClearNumber() = 0;

 signals:
  void signalClicked(QWidget* w);
  void signalNumberChanged(int i);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// The unread badge: a picture for 1-9, one for 10-99 and one for 100 and
// more (without digits).
class MsgSysTabRedPoint : public QWidget {
  Q_OBJECT

 public:
  explicit MsgSysTabRedPoint(QWidget* parent = nullptr);
  void SetImages(const QString& one, const QString& two, const QString& many);
  void SetCount(int n);
  int GetCount() const { return m_count; }
  // The picture the current count draws.
  QString CurrentImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_one;
  QString m_two;
  QString m_many;
  int m_count = 0;
};

class MsgSysTabTitle : public MsgTabTitle {
  Q_OBJECT

 public:
  explicit MsgSysTabTitle(QWidget* parent = nullptr);
  void SetChecked(bool checked) override;
  void SetNumber(int n) override;
  void ClearNumber() override;
  virtual void AddNumber(int n);

  MsgSysTabRedPoint* RedPoint() const { return m_redPoint; }
  QLabel* TextLabel() const { return m_text; }
  QWidget* Background() const { return m_back; }

 protected:
  // For the concrete titles: badge pictures, icon and text.
  void SetLook(const QString& folder, const QString& text);

 private:
  QLabel* m_icon = nullptr;
  QWidget* m_back = nullptr;
  MsgSysTabRedPoint* m_redPoint = nullptr;
  QLabel* m_text = nullptr;
};

class MsgAbstractTab : public QObject {
  Q_OBJECT

 public:
  explicit MsgAbstractTab(QObject* parent = nullptr) : QObject(parent) {}
  QWidget* GetTitle() const { return m_title; }
  QWidget* GetView() const { return m_view; }

 protected:
  QWidget* m_view = nullptr;
  QWidget* m_title = nullptr;
};

class MsgTypedTab : public MsgAbstractTab {
  Q_OBJECT

 public:
  explicit MsgTypedTab(QObject* parent = nullptr) : MsgAbstractTab(parent) {}
  int GetCount() const { return m_count; }

 signals:
  void signalNewMessageReceived(int i);

 protected:
  // Connects the title's number to the tab's count and signal.
  void FollowTitle(MsgTabTitle* title);
  // The view is on screen (its page shown, its window not minimised): what
  // arrives there is read as it arrives.
  bool InView() const;

 private:
  int m_count = 0;
};

class MsgTabSet : public QObject {
  Q_OBJECT

 public:
  explicit MsgTabSet(QObject* parent = nullptr) : QObject(parent) {}
  void AddTab(int index, MsgAbstractTab* tab);
  const QList<MsgAbstractTab*>& Tabs() const { return m_tabs; }

 private:
  QList<MsgAbstractTab*> m_tabs;
};

class MsgTabBar : public QScrollArea {
  Q_OBJECT

 public:
  explicit MsgTabBar(QWidget* parent = nullptr);
  void InsertTitle(int index, MsgTabTitle* title);
  void SelectTab(int index);
  void ClearAllNumbers();
  MsgTabTitle* CurrentTitle() const { return m_current; }

 signals:
  void signalTabClicked(int index);

 private:
  void OnTitleClicked(QWidget* w);

  int m_state = 0;
  QVBoxLayout* m_titles = nullptr;
  MsgTabTitle* m_current = nullptr;
};

class MsgTabWidget : public QWidget {
  Q_OBJECT

 public:
  explicit MsgTabWidget(QWidget* parent = nullptr);
  int LoadTabs(MsgTabSet* set);
  void SelectTab(int index);
  void ClearAllNumbers();
  MsgTabBar* Bar() const { return m_bar; }
  QStackedLayout* Stack() const { return m_stack; }

 public slots:
  void onShow();

 protected:
  void showEvent(QShowEvent* event) override;

 private slots:
  void slotTabChanged(int index);

 private:
  MsgTabBar* m_bar = nullptr;
  QStackedLayout* m_stack = nullptr;
};
