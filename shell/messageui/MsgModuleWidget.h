#pragma once
// The message page (module 7): the comment and system-notification tabs and
// the sum of their unread counts.
#include <QWidget>

#include "shell/Export.h"
#include "shell/PageSupport.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"

class MsgTabWidget;
class MsgCommentTab;
class MsgSysNotificationTab;

class MsgModuleWidget : public QWidget, public ISwitchCallBack, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  explicit MsgModuleWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~MsgModuleWidget() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_MESSAGE; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;
  void OnPageShow(bool shown) override;

  void SelectTab(int index);
  void ClearAllNumbers();

  MsgTabWidget* TabWidget() const { return m_tabs; }
  MsgCommentTab* CommentTab() const { return m_comments; }
  MsgSysNotificationTab* SystemTab() const { return m_system; }

 signals:
  void signalNewMessageReceived(int i);

 private slots:
  void slotCountChanged(int number);

 private:
  const shell::Services m_services;
  MsgTabWidget* m_tabs = nullptr;
  MsgCommentTab* m_comments = nullptr;
  MsgSysNotificationTab* m_system = nullptr;
};
