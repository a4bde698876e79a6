/*
 * Declares the page widget, its three panes and the signals that join them. The title bar reports
 * a column index, the stack keeps one list per column and passes on the URL of a clicked card, and
 * the detail pane loads that URL. The page widget owns the wiring, so the panes do not know each
 * other.
 */
#pragma once
// The internal-reference page (module 5): the column buttons across the top,
// the selected column's cards on the left and the picked article beside them.
#include <vector>

#include <QPushButton>
#include <QString>
#include <QWidget>

#include "shell/PageSupport.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"

class CWebBridge;
class HToVBoxLayout;
class IntRefSubjectList;
class QSplitter;
class QStackedLayout;
class QVBoxLayout;
class WebWidget;

class IntRefTitleButton : public QPushButton {
  Q_OBJECT

 public:
  explicit IntRefTitleButton(QWidget* parent);
  void SetTitle(const QString& text);
  int TitleMinimumWidth() const { return m_minimumWidth; }

 signals:
  void clickedA(IntRefTitleButton* btn);

 public slots:
  void onClicked();
  void setSelected(bool selected);

 private:
  // Stays 0 until SetTitle has measured a text.
  int m_minimumWidth = 0;
};

class IntRefTitleBar : public QWidget {
  Q_OBJECT

 public:
  // Upper limit on the columns that can be shown; further columns of the model get no button.
  static constexpr int kButtons = 30;

  explicit IntRefTitleBar(QWidget* parent);
  // Unchecked: the index must lie from 0 to kButtons - 1.
  IntRefTitleButton* Button(int index) const { return m_buttons[index]; }

 signals:
  void signalTitleBarClicked(int index);

 public slots:
  void updateView();
  void onItemClicked(IntRefTitleButton* btn);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QVBoxLayout* m_contentLayout = nullptr;
  HToVBoxLayout* m_buttonLayout = nullptr;
  // In column order, since onItemClicked takes a button's position here as its column index. The
  // buttons belong to their Qt parent, not to the vector.
  std::vector<IntRefTitleButton*> m_buttons;
};

class IntRefStackedListWidget : public QWidget {
  Q_OBJECT

 public:
  explicit IntRefStackedListWidget(QWidget* parent);
  int ListCount() const;
  IntRefSubjectList* List(int index) const;
  IntRefSubjectList* CurrentList() const;

 signals:
  void signalNewsItemClicked(QString url);

 public slots:
  void setCurrentIndex(int index);
  void updateView();
  void updateViewAndResetPosition();

 private:
  QStackedLayout* m_stack = nullptr;
};

class IntRefDetail : public QWidget {
  Q_OBJECT

 public:
  IntRefDetail(const shell::Services& services, QWidget* parent);
  const QString& CurrentUrl() const { return m_url; }
  WebWidget* Web() const { return m_web; }

 public slots:
  void updateView(QString url);
  // updateView for the user's click: an outside article goes to the
  // desktop's browser at once.
  void openClicked(QString url);

 private:
  WebWidget* m_web = nullptr;
  CWebBridge* m_bridge = nullptr;
  // The URL last passed to the web view by either slot; both compare against it to avoid loading
  // twice.
  QString m_url = "";
};

// QWidget has to stay the first base, as Qt's meta-object compiler requires of the QObject side.
class InternalReferenceWidget : public QWidget, public ISwitchCallBack, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  InternalReferenceWidget(const shell::Services& services, QWidget* parent);
  ~InternalReferenceWidget() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_INTERNAL_REFERENCE; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;

  // These four return null until InitializePlugin has run.
  IntRefTitleBar* TitleBar() const { return m_titleBar; }
  IntRefStackedListWidget* Lists() const { return m_lists; }
  IntRefDetail* Detail() const { return m_detail; }
  QSplitter* Splitter() const { return m_splitter; }

 public slots:
  void updateView();
  void updateViewAndResetPosition();
  void OnPageShow(bool show) override;

 private:
  void UpdateDetail();

  // Kept as a copy because InitializePlugin needs it long after the constructor's argument may be
  // gone.
  const shell::Services m_services;
  IntRefTitleBar* m_titleBar = nullptr;
  IntRefStackedListWidget* m_lists = nullptr;
  IntRefDetail* m_detail = nullptr;
  QSplitter* m_splitter = nullptr;
};
