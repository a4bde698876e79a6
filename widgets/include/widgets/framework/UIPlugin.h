#pragma once

#include "widgets/Export.h"

class QWidget;

namespace quorvane {

// A page module; a page's id is its index in the main window's page stack
// plus one.  The status bar is a plug-in but not a page of the stack.
enum EModuleCommand {
  MODULE_TELEGRAPH = 1,
  MODULE_OPTIONAL_STOCK = 2,
  MODULE_QUOTATION = 3,
  MODULE_DEPTH = 4,
  MODULE_INTERNAL_REFERENCE = 5,
  MODULE_TIME_AXIS = 6,
  MODULE_MESSAGE = 7,
  MODULE_STATE_BAR = 8,
};

// The kind of a command broadcast to every plug-in.  Nothing sends one yet.
enum EModuleMessage {
  MODULE_MESSAGE_NONE = 0,
};

struct IPluginManager;

// What every page implements.  Pages are widgets owned by their Qt parents,
// never deleted through this interface.
struct FENNIMOR_EXPORT IUIPlugin {
  virtual void RegisterPluginManager() = 0;
  virtual EModuleCommand GetDescriptor() = 0;
  virtual QWidget* PluginWidget() = 0;
  // Builds the page's contents; the manager calls it at most once per id.
  virtual void InitializePlugin() = 0;
  virtual void DestoryPlugin(QWidget* widget) = 0;
  virtual void UnregisterPluginManager() = 0;
  virtual bool OnCommand(EModuleMessage message, void* payload) = 0;

 protected:
  ~IUIPlugin() = default;
};

// The registry of pages that the main frame keeps.
struct FENNIMOR_EXPORT IPluginManager {
  virtual void SendCommand(EModuleMessage message, void* payload) = 0;
  virtual void RegisterPlugin(IUIPlugin* plugin) = 0;
  virtual void UnregisterPlugin(IUIPlugin* plugin) = 0;
  virtual void InitializePlugin(EModuleCommand module) = 0;

 protected:
  ~IPluginManager() = default;
};

// The second base of every page widget.  The page's constructor calls
// RegisterPluginManager once its bases exist, its destructor
// UnregisterPluginManager.
class FENNIMOR_EXPORT UIPluginBase : public IUIPlugin {
 public:
  UIPluginBase() = default;
  UIPluginBase(const UIPluginBase& other) = default;
  UIPluginBase& operator=(const UIPluginBase& other) = default;

  // Registers with the main frame's manager; silently stays unregistered
  // while there is no main frame or it has no manager.
  void RegisterPluginManager() override;
  void UnregisterPluginManager() override;
  bool OnCommand(EModuleMessage message, void* payload) override;
  void DestoryPlugin(QWidget* widget) override;

 protected:
  ~UIPluginBase() = default;

  IPluginManager* m_pPluginManager = nullptr;
};

}  // namespace quorvane
