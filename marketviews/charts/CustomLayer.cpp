/*
 * Creates and removes chart items by flag, links them to their data sources, and redraws the layer
 * cheaply. ShowItems and HideItems change the flags, and UpdateItems brings the items into line
 * with them through CreateItem, AttachItem and DetachItem. Mouse moves go to the chart's
 * ChartSync, which sends the key back to the items through OnUpdate2 and then asks the layers to
 * redraw. For that redraw the items record the rects they drew, and RedrawMarkedRects erases and
 * repaints just those.
 */
#include "marketviews/charts/CustomLayer.h"

#include <QMouseEvent>

#include <functional>
#include <vector>

#include "marketviews/Format.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/CrossLine.h"
#include "marketviews/charts/CurrentLine.h"
#include "marketviews/charts/CustomPlotBase.h"
#include "marketviews/charts/InfoBlock.h"

// Records what one item is attached to. It is shared by the layer and by the item's destroyed
// handler, so whichever acts first undoes the attachments and the other finds nothing left to do.
struct CustomLayer::Link {
  bool attached = true;
  ChartSync* hub = nullptr;
  std::weak_ptr<void> hub_life;
  CrossLineObserver* observer = nullptr;
  std::vector<std::function<void()>> controller_detach;

  void Undo() {
    if (!attached) return;
    attached = false;
    // The hub may be gone before the item, so its lifeline is checked first. The controller
    // callbacks have no such check: a controller must outlive the items attached to it.
    if (hub && observer && !hub_life.expired()) hub->DetachCrossLine(observer);
    for (auto& detach : controller_detach) detach();
    controller_detach.clear();
  }
};

namespace {
const QString kOverlay = QStringLiteral("overlay");
}

CustomLayer::CustomLayer(QCustomPlot* plot, const QString& name) : QCPLayer(plot, name) {
  QObject::connect(plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { OnMouseMove(e); });
}

// The items stay with the plot; their links undo the attachments when they go.
CustomLayer::~CustomLayer() = default;

void CustomLayer::ShowItems(int flags) {
  flags_ |= flags;
  UpdateItems();
}

void CustomLayer::HideItems(int flags) {
  flags_ &= ~flags;
  UpdateItems();
}

// Compares flags with existing items and changes only the differences, so repeated calls do no
// harm.
void CustomLayer::UpdateItems() {
  bool made = false;
  // Walks twelve single-bit flags, 1 to 2048. A new item flag beyond that needs a higher limit
  // here.
  for (int flag = 1; flag <= 2048; flag <<= 1) {
    const QList<QCPLayerable*> list = items_.value(flag);
    const bool set = (flags_ & flag) != 0;
    if (!set && !list.isEmpty()) {
      for (QCPLayerable* item : list) {
        // Detached while the item is still whole, then forgotten, then deleted, so no observer
        // list keeps a pointer to it.
        DetachItem(item);
        links_.erase(item);
        delete item;
      }
      items_.remove(flag);
    } else if (set && list.isEmpty()) {
      // A null item, as when its graph does not exist yet, leaves the flag set, and the next
      // UpdateItems tries again.
      if (QCPLayerable* item = CreateItem(flag)) {
        items_.insert(flag, QList<QCPLayerable*>{item});
        AttachItem(item);
        made = true;
      }
    }
  }
  if (made) RaiseInfoBlocks();
}

// A layer draws its children in the order they joined it, and the items join
// in the order their flags were shown: the info blocks go last, so that the
// box covers the cross lines that run under it whichever came first.
void CustomLayer::RaiseInfoBlocks() {
  for (int flag : {kItemTInfoBlock, kItemKInfoBlock}) {
    for (QCPLayerable* item : items_.value(flag)) {
      // Skips a block that is already last or that sits on another layer. Moving it would gain
      // nothing and change the child list for no reason.
      if (mChildren.isEmpty() || mChildren.last() == item || item->layer() != this) continue;
      removeChild(item);
      addChild(item, false);
    }
  }
}

// Most items join this layer. The current-price lines go to the overlay layer instead, so
// crosshair redraws here do not repaint them.
QCPLayerable* CustomLayer::CreateItem(int flag) {
  QCustomPlot* plot = parentPlot();
  const QString name = this->name();
  switch (flag) {
    case kItemCrossLine:
      return new CrossLine(plot, name);
    case kItemTCrossLineLabel:
      return new TCrossLineLabel(plot, name);
    case kItemKCrossLineLabel:
      return new KCrossLineLabel(plot, name);
    case kItemTCurrentLine: {
      QCPGraph* graph = FindGraph(QStringLiteral("GRAPH_TIME"));
      if (!graph || !graph->valueAxis()) return nullptr;
      return new TCurrentLine(graph->valueAxis(), plot, true, kOverlay);
    }
    case kItemKCurrentLine: {
      QCPAxisRect* rect = plot->axisRectCount() > 0 ? plot->axisRect(0) : nullptr;
      QCPAxis* axis = rect ? rect->axis(QCPAxis::atLeft) : nullptr;
      if (!axis) return nullptr;
      return new KCurrentLine(axis, plot, kOverlay);
    }
    case kItemTInfoBlock:
      return new TInfoBlock(plot, name);
    case kItemKInfoBlock:
      return new KInfoBlock(plot, name);
    case kItemTCrossLine:
      return new TCrossLine(plot, name);
    case kItemKCrossLine:
      return new KCrossLine(plot, name);
    default:
      return nullptr;
  }
}

// Returns the item's live link or makes a new one. Links are keyed by address, so an entry already
// undone may belong to a deleted item whose address is in use again; it is replaced, not reused.
std::shared_ptr<CustomLayer::Link> CustomLayer::LinkOf(QCPLayerable* item) {
  auto it = links_.find(item);
  if (it != links_.end() && it->second->attached) return it->second;
  auto link = std::make_shared<Link>();
  links_[item] = link;
  // No context object: the layer may be gone (the plot deletes its layers
  // before its child items).
  QObject::connect(item, &QObject::destroyed, [link] { link->Undo(); });
  return link;
}

void CustomLayer::AddControllerDetach(QCPLayerable* item, std::function<void()> detach) {
  LinkOf(item)->controller_detach.push_back(std::move(detach));
}

void CustomLayer::AttachItem(QCPLayerable* item) {
  if (!item) return;
  auto link = LinkOf(item);
  auto* plot = dynamic_cast<CustomPlotBase*>(parentPlot());
  ChartSync* hub = plot ? plot->FindChartSync() : nullptr;
  auto* observer = dynamic_cast<CrossLineObserver*>(item);
  if (hub && observer) {
    hub->AttachCrossLine(observer);
    link->hub = hub;
    link->hub_life = hub->Lifeline();
    link->observer = observer;
  }
}

// Undoes the link but leaves its entry, which LinkOf later treats as absent.
void CustomLayer::DetachItem(QCPLayerable* item) {
  auto it = links_.find(item);
  if (it != links_.end()) it->second->Undo();
}

QCPGraph* CustomLayer::FindGraph(const QString& name) const {
  QCustomPlot* plot = parentPlot();
  for (int i = 0; i < plot->graphCount(); ++i)
    if (plot->graph(i)->name() == name) return plot->graph(i);
  return nullptr;
}

void CustomLayer::OnMouseMove(QMouseEvent* event) {
  auto* plot = dynamic_cast<CustomPlotBase*>(parentPlot());
  if (!plot || !event || !plot->xAxis) return;
  // Snaps to the nearest whole key, then takes that key's pixel column: a mouse at 12.4 gives key
  // 12, and the reported point lies on that bar instead of under the mouse.
  const double key = stock::Round(plot->xAxis->pixelToCoord(event->pos().x()), 0);
  const int x = static_cast<int>(plot->xAxis->coordToPixel(key));
  const QPoint global = plot->mapToGlobal(QPoint(x, event->pos().y()));
  bool inside = false;
  if (plot->axisRectCount() > 0) {
    const QRect r = plot->axisRect(0)->rect();
    // Only the columns are tested, so the crosshair stays on while the mouse is over panes below
    // the first.
    inside = x >= r.left() && x <= r.right();
  }
  if (ChartSync* hub = plot->FindChartSync()) {
    // The key goes out first, so the redraw in ShowCrossLine finds the items up to date. When the
    // mouse is outside, that call also clears the key just set.
    hub->SetCurrentX(key, global);
    hub->ShowCrossLine(inside);
  }
}

TCustomLayer::TCustomLayer(stock::ITLineController* controller, QCustomPlot* plot, const QString& name)
    : CustomLayer(plot, name), controller_(controller) {}

void TCustomLayer::AttachItem(QCPLayerable* item) {
  CustomLayer::AttachItem(item);
  auto* observer = dynamic_cast<stock::ITimeLineObserve*>(item);
  if (!observer || !controller_) return;
  controller_->Attach(observer);
  // The callback holds the controller itself and not this layer, because it may run after the
  // layer is gone.
  stock::ITLineController* controller = controller_;
  AddControllerDetach(item, [controller, observer] { controller->Detach(observer); });
}

KCustomLayer::KCustomLayer(stock::IKLineController* controller, QCustomPlot* plot, const QString& name)
    : CustomLayer(plot, name), controller_(controller) {}

// Same steps as in TCustomLayer: the base class links the item to the hub, then the controller is
// attached and its detach recorded.
void KCustomLayer::AttachItem(QCPLayerable* item) {
  CustomLayer::AttachItem(item);
  auto* observer = dynamic_cast<stock::IKLineObserve*>(item);
  if (!observer || !controller_) return;
  controller_->Attach(observer);
  stock::IKLineController* controller = controller_;
  AddControllerDetach(item, [controller, observer] { controller->Detach(observer); });
}

bool CustomLayer::ForeignDrawsNow() const {
  for (QCPLayerable* child : mChildren) {
    // Items of this base class mark what they draw, and hidden children draw nothing, so neither
    // forces a full clear.
    if (dynamic_cast<UpdateLayerableBase*>(child) || !child->realVisibility()) continue;
    auto* selection = qobject_cast<QCPSelectionRect*>(child);
    if (selection && !selection->isActive()) continue;  // draws nothing
    return true;
  }
  return false;
}

// Repaints the layer's buffer by erasing the marked rects and drawing the visible items again. It
// falls back to a full layer replot when something else drew here or the buffer cannot be reused.
void CustomLayer::RedrawMarkedRects() {
  auto* plot = dynamic_cast<CustomPlotBase*>(parentPlot());
  const QSharedPointer<QCPAbstractPaintBuffer> buffer = mPaintBuffer.toStrongRef();
  // What another layerable drew, now or at the last redraw, only a whole
  // clear takes away.
  const bool foreign_now = ForeignDrawsNow();
  const bool foreign = foreign_now || foreign_drew_;
  foreign_drew_ = foreign_now;
  // A layerable added to or taken off the layer invalidates its buffer, so
  // an item that went leaves nothing behind either.
  if (foreign || !plot || mode() != lmBuffered || !buffer || plot->PaintBuffersInvalidated()) {
    QCPLayer::replot();
    return;
  }
  QVector<QRect> dirty;
  for (QCPLayerable* child : children()) {
    if (auto* item = dynamic_cast<UpdateLayerableBase*>(child)) {
      // The rects of the last draw are taken over and cleared here. A hidden item is not drawn
      // again, so its rects would otherwise be erased at every later redraw.
      dirty += item->drawn_;
      item->drawn_.clear();
    }
  }
  if (QCPPainter* painter = buffer->startPainting()) {
    if (painter->isActive()) {
      // The buffer holds only what the items drew: clearing their rects
      // leaves it as transparent as a whole clear does.
      painter->setCompositionMode(QPainter::CompositionMode_Source);
      // In Source mode the transparent fill replaces the pixels; with SourceOver it would leave
      // them unchanged.
      for (const QRect& rect : dirty) painter->fillRect(rect, Qt::transparent);
      painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
      draw(painter);
    }
    // The painter must be gone before the buffer is told that painting is done.
    delete painter;
    buffer->donePainting();
  }
  // The buffer is current again, and update() has the widget put its buffers together without
  // redrawing the other layers.
  buffer->setInvalidated(false);
  plot->update();
}

UpdateLayerableBase::UpdateLayerableBase(QCustomPlot* plot, const QString& layer)
    : QCPLayerable(plot, layer, nullptr) {}

// Stores the position without drawing. The point (-1, -1) stands for no mouse position and is kept
// unmapped so that it can still be recognised; other points become plot coordinates.
void UpdateLayerableBase::OnUpdate2(const double& key, const QPoint& global_pos) {
  key_ = key;
  pos_ = global_pos;
  if (global_pos != QPoint(-1, -1) && parentPlot()) pos_ = parentPlot()->mapFromGlobal(global_pos);
}

NullLayerable::NullLayerable(QCustomPlot* plot) : QCPLayerable(plot, QString(), nullptr) {}

// A negative vertical slack means the same as the horizontal one. The rect is normalized because a
// line may run either way, and rounded outward so that partly covered pixels count. A rect of (31,
// 40, 68, 20) with slacks 24 and 3 is stored as (7, 37, 116, 26).
void UpdateLayerableBase::MarkDrawn(const QRectF& rect, int slack, int vertical_slack) {
  if (vertical_slack < 0) vertical_slack = slack;
  drawn_.append(rect.normalized().toAlignedRect().adjusted(-slack, -vertical_slack, slack, vertical_slack));
}
