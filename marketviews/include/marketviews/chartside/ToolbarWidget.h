#pragma once
// A titled panel: a row of tab-like buttons on a title strip, each showing
// its page below; pages may be built when their button is first checked,
// and the strip may carry a date field on its right.
#include <QBoxLayout>
#include <QDate>
#include <QMap>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "marketviews/Export.h"

class BarWidgetCallback;
class DropDataControl;
class QButtonGroup;
class QStackedLayout;

class CHARVELLA_EXPORT ToolBarButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ToolBarButton(int id, QWidget* parent = nullptr);
  ~ToolBarButton() override;
  void SetId(int id) { m_id = id; }
  int GetId() const { return m_id; }
  void SetData(const QString& data) { m_data = data; }
  QString GetData() const { return m_data; }

 private:
  int m_id;
  QString m_data;
};

Q_DECLARE_METATYPE(ToolBarButton*)

class CHARVELLA_EXPORT ToolbarWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ToolbarWidget(QWidget* parent = nullptr);
  ~ToolbarWidget() override;

  // Null when a button already has the id.
  ToolBarButton* AddButton(const QString& text, int id);
  // A null button means the one added last; false when there is none.
  bool AddPage(QWidget* page, ToolBarButton* button = nullptr);
  bool AddCallbackPage(BarWidgetCallback* page, ToolBarButton* button = nullptr);
  // The first call makes the date field and keeps its callback.
  void ShowDateControl(bool enabled, std::function<void(ushort, ushort, ushort)> callback);
  bool IsDateEnabled() const;
  void SetDate(const QDate& date);
  DropDataControl* DateControl() const { return m_date; }

 signals:
  void ButtonClicked(ToolBarButton* button);
  void ButtonDbClicked(ToolBarButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnButtonToggled(bool checked);

  std::unique_ptr<QButtonGroup> m_group;
  ToolBarButton* m_last = nullptr;
  DropDataControl* m_date = nullptr;
  QMap<ToolBarButton*, QWidget*> m_pages;
  QMap<ToolBarButton*, BarWidgetCallback*> m_callbacks;
  QBoxLayout* m_buttonRow = nullptr;
  QBoxLayout* m_titleRow = nullptr;
  QStackedLayout* m_stack = nullptr;
};
