#include "marketviews/charts/CustomPlotBase.h"

#include <QDebug>
#include <QWheelEvent>

#include "marketviews/charts/ChartSync.h"
#include "marketviews/charts/CustomLayer.h"

CustomPlotBase::CustomPlotBase(QWidget* parent, QCPMarginGroup* margin_group)
    : QCustomPlot(parent), margin_group_(margin_group) {
  if (!margin_group_) margin_group_ = new QCPMarginGroup(this);
  setAttribute(Qt::WA_NoMousePropagation, false);
  setBackground(QBrush(QColor(20, 22, 23, 255)));
  setMouseTracking(true);
  plotLayout()->clear();
  plotLayout()->setRowSpacing(0);
  plotLayout()->setColumnSpacing(0);
  QFont f = font();
  f.setPixelSize(10);
  setFont(f);
}

CustomPlotBase::~CustomPlotBase() {
  if (item_layer_ && registered_hub_ && !hub_life_.expired()) registered_hub_->RemoveLayer(item_layer_);
}

QCPBars* CustomPlotBase::AddBars(QCPAxis* key_axis, QCPAxis* value_axis) {
  if (!key_axis) key_axis = xAxis;
  if (!value_axis) value_axis = yAxis;
  if (!key_axis || !value_axis) {
    qDebug() << Q_FUNC_INFO
             << "can't use default QCustomPlot xAxis or yAxis, because at least one is invalid (has been deleted)";
    return nullptr;
  }
  if (key_axis->parentPlot() != this || value_axis->parentPlot() != this) {
    qDebug() << Q_FUNC_INFO << "passed keyAxis or valueAxis doesn't have this QCustomPlot as parent";
    return nullptr;
  }
  return new QCPBars(key_axis, value_axis);
}

bool CustomPlotBase::RemoveBars(QCPBars* bars) { return removePlottable(bars); }

ChartSync* CustomPlotBase::FindChartSync() const {
  for (QObject* o = parent(); o; o = o->parent()) {
    if (auto* host = dynamic_cast<ILineWidget*>(o)) return host->GetChartSync();
  }
  return nullptr;
}

void CustomPlotBase::ShowLayerItems(int flags) {
  if (item_layer_) item_layer_->ShowItems(flags);
}

void CustomPlotBase::HideLayerItems(int flags) {
  if (item_layer_) item_layer_->HideItems(flags);
}

void CustomPlotBase::UpdateBottomAxisLabels() {
  QCPLayoutGrid* layout = plotLayout();
  if (!layout || layout->elementCount() == 0) return;
  bool lowest_met = false;
  for (int i = layout->elementCount() - 1; i >= 0; --i) {
    auto* rect = qobject_cast<QCPAxisRect*>(layout->elementAt(i));
    if (!rect) continue;
    if (!lowest_met) {
      if (!rect->visible()) continue;
      lowest_met = true;
      if (QCPAxis* bottom = rect->axis(QCPAxis::atBottom)) bottom->setTickLabels(true);
      continue;
    }
    if (QCPAxis* bottom = rect->axis(QCPAxis::atBottom)) bottom->setTickLabels(false);
  }
}

void CustomPlotBase::InstallItemLayer(CustomLayer* layer) {
  if (!layer || item_layer_ || layer->parentPlot() != this) return;
  item_layer_ = layer;
  mLayers.append(layer);
  updateLayerIndices();
  layer->setMode(QCPLayer::lmBuffered);
  // What the overlay holds (the current line) changes only with a full
  // replot, so it draws into the main buffer: a buffer of its own costs a
  // clear and a composite of the whole plot on every replot.  The selection
  // rect, redrawn on its own while dragged, moves to the item layer, under
  // the items.
  if (QCPLayer* overlay = this->layer(QStringLiteral("overlay"))) {
    overlay->setMode(QCPLayer::lmLogical);
    if (mSelectionRect && mSelectionRect->layer() == overlay) mSelectionRect->setLayer(layer);
  }
  setupPaintBuffers();
  if (ChartSync* hub = FindChartSync()) {
    hub->AddLayer(layer);
    registered_hub_ = hub;
    hub_life_ = hub->Lifeline();
  }
}

void CustomPlotBase::SetupAxisRect(QCPAxisRect* rect) {
  if (!rect) return;
  rect->setMinimumMargins(QMargins(0, 0, 0, 0));
  for (QCPAxis* axis : rect->axes()) {
    QFont f = rect->parentPlot()->font();
    f.setPixelSize(10);
    f.setBold(true);
    axis->setTickLabelFont(f);
    axis->grid()->setLayer(QStringLiteral("grid"));
    axis->setLayer(QStringLiteral("axes"));
    axis->grid()->setZeroLinePen(Qt::NoPen);
    axis->setTickLength(0, 0);
    axis->setTickPen(QPen(Qt::transparent));
    axis->setSubTickPen(QPen(Qt::transparent));
    axis->setBasePen(QPen(Qt::transparent));
    axis->grid()->setVisible(true);
    axis->grid()->setPen(QPen(QColor(38, 43, 46, 255), 1, Qt::SolidLine));
    axis->setTickLabelColor(QColor(204, 204, 204, 255));
    if (axis->axisType() == QCPAxis::atBottom) {
      axis->setOffset(0);
      axis->setPadding(1);
    } else {
      axis->setOffset(8);
      axis->setTickLabelPadding(0);
      axis->setLabelPadding(0);
    }
  }
}

void CustomPlotBase::HideAxisLabel(QCPAxis* axis) {
  if (!axis) return;
  axis->setLabelColor(Qt::transparent);
  QFont f;
  f.setPixelSize(1);
  axis->setLabelFont(f);
}

void CustomPlotBase::updateLayout() {
  const QList<QCPAxisRect*> rects = axisRects();
  QVector<QSize> before;
  for (QCPAxisRect* rect : rects) before.append(rect->size());
  QCustomPlot::updateLayout();
  // The axes make their ticks in the layout's first phase, against the
  // rects' sizes from before it; where the pass gave a rect a new size (a
  // resize), the fixed-pixel ticks would be spaced for the old one until the
  // next replot, which a closed market never sends.  A second pass spaces
  // them for the new size.
  for (int i = 0; i < rects.size(); ++i) {
    if (rects[i]->size() != before[i]) {
      QCustomPlot::updateLayout();
      return;
    }
  }
}

void CustomPlotBase::wheelEvent(QWheelEvent* event) {
  QCustomPlot::wheelEvent(event);
  if (event->modifiers() == Qt::NoModifier)
    event->ignore();
  else
    event->accept();
}
