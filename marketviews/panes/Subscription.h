#pragma once
// A shown chart keeps its controller's subject polling; a hidden or dying
// one pauses it.  Controllers that are not the service's (test fakes) have
// no subscription.
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"

namespace panes {

inline void Resume(stock::IKLineController* controller) {
  auto* c = dynamic_cast<stock::KLineController*>(controller);
  if (c && c->Subject()) c->Subject()->Resume(static_cast<IUpdate1<StockKLineData>*>(c), true);
}

inline void Pause(stock::IKLineController* controller) {
  auto* c = dynamic_cast<stock::KLineController*>(controller);
  if (c && c->Subject()) c->Subject()->Pause(static_cast<IUpdate1<StockKLineData>*>(c));
}

inline void Resume(stock::ITLineController* controller) {
  auto* c = dynamic_cast<stock::TLineController*>(controller);
  if (c && c->Subject()) c->Subject()->Resume(static_cast<IUpdate1<StockMLineData>*>(c), true);
}

inline void Pause(stock::ITLineController* controller) {
  auto* c = dynamic_cast<stock::TLineController*>(controller);
  if (c && c->Subject()) c->Subject()->Pause(static_cast<IUpdate1<StockMLineData>*>(c));
}

}  // namespace panes
