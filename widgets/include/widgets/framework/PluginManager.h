#pragma once

#include <vector>

#include "widgets/Export.h"
#include "widgets/framework/UIPlugin.h"

// The main frame's registry of pages.  It does not own the pages; it builds
// each module's contents once, on the first request for its id.
// Final: the frame deletes it as a PluginManager, never through the interface.
class FENNIMOR_EXPORT PluginManager final : public quorvane::IPluginManager {
 public:
  PluginManager() = default;
  PluginManager(const PluginManager& other) = default;
  PluginManager& operator=(const PluginManager& other) = default;
  ~PluginManager() = default;

  // Calls OnCommand on every page in registration order.
  void SendCommand(quorvane::EModuleMessage message, void* payload) override;
  FENNIMOR_NO_EXPORT void RegisterPlugin(quorvane::IUIPlugin* plugin) override;
  void UnregisterPlugin(quorvane::IUIPlugin* plugin) override;
  // Initialises the first page registered with this id, once per id for the
  // manager's life; an id no page reports is not recorded, so a page that
  // registers later is still initialised.
  void InitializePlugin(quorvane::EModuleCommand module) override;

 private:
  std::vector<quorvane::IUIPlugin*> m_plugins;
  std::vector<quorvane::EModuleCommand> m_initialized;
};
