#pragma once
// The base of the start-up dialog's modules: a stack of pages (the error
// page, the success page, then the module's own pages), the page shown on
// every show, the page the error page returns to, and a request counter
// that makes late replies harmless.  And the mix-in that keeps the modules'
// tab-order chains.
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

// The page that shows a module's failure; its first button returns.
class StartupErrorPage : public QWidget {
  Q_OBJECT

 public:
  StartupErrorPage(QWidget* parent, const QString& text = QString(), const QString& firstText = QString(),
                   QPushButton* second = nullptr);
  void setText(const QString& text);
  QString text() const { return m_text; }
  QPushButton* firstButton() const { return m_first; }

 signals:
  void signalFirstButtonClicked();
  void signalSecondButtonClicked();

 private:
  QString m_text;
  QString m_firstText;
  QPushButton* m_first = nullptr;
  QPushButton* m_second = nullptr;
  QLabel* m_label = nullptr;
};

// The same page for a success (no module of the dialog shows it).
class StartupSuccessPage : public QWidget {
  Q_OBJECT

 public:
  StartupSuccessPage(QWidget* parent, const QString& text = QString(), const QString& firstText = QString(),
                     QPushButton* second = nullptr);
  void setText(const QString& text);
  QString text() const { return m_text; }
  QPushButton* firstButton() const { return m_first; }

 signals:
  void signalFirstButtonClicked();
  void signalSecondButtonClicked();

 private:
  QString m_text;
  QString m_firstText;
  QPushButton* m_first = nullptr;
  QPushButton* m_second = nullptr;
  QLabel* m_label = nullptr;
};

class StartupModule : public QWidget {
  Q_OBJECT

 public:
  explicit StartupModule(QWidget* parent);

  // Module page i is stack position i + 2.
  void insertPage(int page, QWidget* widget);
  void setHomePage(int page);
  void switchPage(int page);
  void showHomePage();
  // `returnPage` -1 keeps the last page as the target of the page's button.
  void showErrorPage(const QString& text, int returnPage = -1);
  void showSuccessPage(const QString& text, int returnPage = -1);

  StartupErrorPage* errorPage() const { return m_error; }
  StartupSuccessPage* successPage() const { return m_success; }
  // The stack position shown now and the one the error page returns to.
  int currentPosition() const;
  int lastPosition() const { return m_last; }
  int requestCounter() const { return m_requests; }

 public slots:
  virtual void updateView() = 0;
  void slotSwitchToLastPage();

 protected:
  void showEvent(QShowEvent* event) override;
  // A new request's number.
  int nextRequest() { return ++m_requests; }
  bool isCurrentRequest(int id) const { return id == m_requests; }

 private:
  QStackedLayout* m_stack;
  int m_home = 0;
  int m_last = 0;
  StartupErrorPage* m_error;
  StartupSuccessPage* m_success;
  int m_requests = 0;
};

// Ordered chains of widgets with the keyboard's tab order along each.
class SetTabOrderIndexIF {
 public:
  explicit SetTabOrderIndexIF(QWidget* owner) : m_owner(owner) {}

  // Inserts `widget` at `position` (past the end: appended) unless the chain
  // holds it already; the chain's tab order is applied again either way.
  void SetTabOrderIndex(int position, QWidget* widget, int chain = 0);
  void UpdateTabOrder(int chain = 0);
  const QList<QWidget*>& TabChain(int chain = 0) const { return m_chains[chain]; }

 private:
  static const int kChains = 10;
  [[maybe_unused]] QWidget* m_owner;  // the module the chains belong to
  QList<QWidget*> m_chains[kChains];
};
