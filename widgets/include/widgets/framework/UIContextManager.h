#pragma once

#include <QMutex>
#include <QScopedPointer>

#include "widgets/Export.h"

struct IFrameWork;

// The process-wide UI context: where pages find the main frame.  It never
// owns the frame.
class FENNIMOR_EXPORT UIContextManager {
 public:
  static UIContextManager& getInstance();

  void SetMainFrame(IFrameWork* frame);
  IFrameWork* GetMainFrame() const;

 private:
  UIContextManager() = default;
  ~UIContextManager() = default;
  UIContextManager(const UIContextManager&) = delete;
  UIContextManager& operator=(const UIContextManager&) = delete;
  friend struct QScopedPointerDeleter<UIContextManager>;

  IFrameWork* m_pMainFrame = nullptr;

  FENNIMOR_NO_EXPORT static QScopedPointer<UIContextManager> instance;
  FENNIMOR_NO_EXPORT static QMutex mutex;
};
