#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/Export.h"
#include "widgets/framework/WidgetResizeHandler.h"

class CustomTableView;

// The one help window listing the client's shortcuts; each show centres it
// on the widget of the last Instance call.  Closing only hides it.
class ShortCutKeyWidget : public QWidget {
  Q_OBJECT

 public:
  FENNIMOR_EXPORT static ShortCutKeyWidget* Instance(QWidget* anchor);

  explicit ShortCutKeyWidget(QWidget* parent = nullptr);
  ~ShortCutKeyWidget() override;

 protected:
  void SetMoveWidget(QWidget* anchor);
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void InitializeUI();
  void InitializeModel();

  static ShortCutKeyWidget* m_ShortCutKeyWidget;

  WidgetResizeHandler m_resizeHandler;
  CustomTableView* m_tableView = nullptr;
  QPointer<QWidget> m_anchor;
  int m_shadowWidth = 5;
};
