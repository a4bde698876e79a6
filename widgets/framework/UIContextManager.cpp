/*
 * Hands out one UIContextManager, created under a mutex on the first request rather than at
 * startup, and keeps the main frame pointer in it.
 */
#include "widgets/framework/UIContextManager.h"

#include <QMutexLocker>

QScopedPointer<UIContextManager> UIContextManager::instance;
QMutex UIContextManager::mutex;

UIContextManager& UIContextManager::getInstance() {
  if (instance.isNull()) {
    QMutexLocker lock(&mutex);
    if (instance.isNull()) instance.reset(new UIContextManager);
  }
  return *instance;
}

void UIContextManager::SetMainFrame(IFrameWork* frame) { m_pMainFrame = frame; }

IFrameWork* UIContextManager::GetMainFrame() const { return m_pMainFrame; }
