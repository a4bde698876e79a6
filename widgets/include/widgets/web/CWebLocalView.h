#pragma once

#include <QString>
#include <QWidget>

#include "common/Singleton.h"
#include "widgets/Export.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/WidgetResizeHandler.h"

class QLabel;
class CWebBridge;
class WebWidget;

// The article window's title bar: its picture stretched across.
class CWebTitleWidget : public QWidget {
 public:
  explicit CWebTitleWidget(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The article window: a web view under a title bar with the article's time
// and a close button.  Frameless it is the process's one free-standing
// window (CreateWebLoaclView); embedded it is a panel of another window.
class FENNIMOR_EXPORT CWebLocalView : public QWidget, public IProduct {
  Q_OBJECT

 public:
  explicit CWebLocalView(const shell::Services& services, bool frameless = true, QWidget* parent = nullptr);
  ~CWebLocalView() override;

  // Shows the free-standing window with the page, centred on the screen of
  // `widget` (kept where it is when null).  A page the view does not show
  // opens no window: an outside web page goes to the desktop's browser.
  static void CreateWebLoaclView(const shell::Services& services, const QString& url, const QString& time, QWidget* widget);

  FENNIMOR_NO_EXPORT void LoadURL(const QString& url);
  void SetTitleTime(const QString& time);
  FENNIMOR_NO_EXPORT void SetWindowTitle(const QString& title);
  FENNIMOR_NO_EXPORT void SetCombinationWidget(QWidget* widget);
  FENNIMOR_NO_EXPORT void SetFlag(const QString& name, const QString& value);

 signals:
  void hideWidget();

 public slots:
  // Frameless: hides the window; embedded: emits hideWidget.
  FENNIMOR_NO_EXPORT void CloseSlots();
  FENNIMOR_NO_EXPORT void CollectionSlots();
  FENNIMOR_NO_EXPORT void MessageSlots();
  FENNIMOR_NO_EXPORT void ReadingSlots();

 protected:
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;
  FENNIMOR_NO_EXPORT void paintEvent(QPaintEvent* event) override;
  FENNIMOR_NO_EXPORT bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

 private:
  FENNIMOR_NO_EXPORT void InitializeUI();

  const shell::Services m_services;
  QLabel* m_time = nullptr;
  QLabel* m_clock = nullptr;
  WidgetResizeHandler m_resize;
  WebWidget* m_web = nullptr;
  CWebBridge* m_bridge = nullptr;
  bool m_frameless = true;
  QWidget* m_combination = nullptr;
  QString m_flagName;
  QString m_flagValue;
  int m_shadowWidth = 22;
};
