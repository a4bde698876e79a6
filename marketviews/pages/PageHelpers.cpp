/*
 * Holds small helpers for the quote pages: a left double-click hook for a widget and its children,
 * a placeholder tile, and the mapping from a symbol to its page type.
 */
#include "PageHelpers.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "marketviews/OptionalType.h"

namespace {

class DoubleClickFilter : public QObject {
 public:
  DoubleClickFilter(QObject* owner, std::function<void()> fn) : QObject(owner), m_fn(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_fn) {
      m_fn();
    }
    // The base filter returns false, so the event still reaches the widget after the callback.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_fn;
};

}  // namespace

void OnLeftDoubleClick(QWidget* widget, std::function<void()> fn) {
  if (!widget) return;
  // Owned by the widget, so the callback lives as long as it does.
  auto* filter = new DoubleClickFilter(widget, std::move(fn));
  widget->installEventFilter(filter);
  // Children present now are covered; ones added later are not.
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(filter);
}

QWidget* MakePendingTile(const QString& title, QWidget* parent) {
  QLabel* label = new QLabel(title, parent);
  label->setObjectName("PendingTile");
  label->setAlignment(Qt::AlignCenter);
  return label;
}

namespace stock {

OptionalType ClassifyOptional(const QString& symbol) {
  const std::wstring text = symbol.toStdWString();
  switch (CheckSymbol(text.c_str())) {
    case kIndexSymbol:
      // Indexes that support unusual events get their own type.
      return IsSupportUnusualEvent(text.c_str()) ? kOptionalEventIndex : kOptionalIndex;
    case kStockSymbol:
      return kOptionalStock;
    case kPlateSymbol:
      return kOptionalPlate;
    default:
      return kOptionalNone;
  }
}

}  // namespace stock
