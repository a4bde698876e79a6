/*
 * Keeps the list of live plugins, broadcasts commands to them and initializes each module on
 * request. A plugin enters the list through the manager it finds on the main frame, and leaves
 * through the pointer it stored then. The manager holds plain pointers and deletes none of them.
 */
#include "widgets/framework/PluginManager.h"

#include <algorithm>

#include "widgets/framework/IFrameWork.h"
#include "widgets/framework/UIContextManager.h"

namespace quorvane {

void UIPluginBase::RegisterPluginManager() {
  IFrameWork* frame = UIContextManager::getInstance().GetMainFrame();
  // Without a main frame the plugin stays unregistered, and UnregisterPluginManager then does
  // nothing.
  if (!frame) return;
  m_pPluginManager = frame->GetPluginManager();
  if (m_pPluginManager) m_pPluginManager->RegisterPlugin(this);
}

void UIPluginBase::UnregisterPluginManager() {
  if (!m_pPluginManager) return;
  m_pPluginManager->UnregisterPlugin(this);
  m_pPluginManager = nullptr;
}

bool UIPluginBase::OnCommand(EModuleMessage, void*) { return false; }

void UIPluginBase::DestoryPlugin(QWidget*) {}

}  // namespace quorvane

void PluginManager::SendCommand(quorvane::EModuleMessage message, void* payload) {
  // A copy: a page may unregister itself while handling the command.
  const std::vector<quorvane::IUIPlugin*> plugins = m_plugins;
  // The results are dropped, so no plugin can stop the command from reaching the next.
  for (quorvane::IUIPlugin* plugin : plugins) plugin->OnCommand(message, payload);
}

void PluginManager::RegisterPlugin(quorvane::IUIPlugin* plugin) {
  if (std::find(m_plugins.begin(), m_plugins.end(), plugin) == m_plugins.end()) m_plugins.push_back(plugin);
}

void PluginManager::UnregisterPlugin(quorvane::IUIPlugin* plugin) {
  auto it = std::find(m_plugins.begin(), m_plugins.end(), plugin);
  if (it != m_plugins.end()) m_plugins.erase(it);
}

void PluginManager::InitializePlugin(quorvane::EModuleCommand module) {
  if (std::find(m_initialized.begin(), m_initialized.end(), module) != m_initialized.end()) return;
  for (quorvane::IUIPlugin* plugin : m_plugins) {
    if (plugin->GetDescriptor() != module) continue;
    plugin->InitializePlugin();
    // Marked only once a plugin was found, so a request that comes before its plugin registers can
    // be repeated.
    m_initialized.push_back(module);
    return;
  }
}
