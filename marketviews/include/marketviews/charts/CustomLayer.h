#pragma once
// The item layer of a chart plot: makes the crosshair-following items that
// its flags ask for, ties each to the chart's hub and data controller, and
// turns mouse moves over the plot into whole-key crosshair positions.
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

#include <qcustomplot.h>

#include "base/Observer.h"
#include "marketviews/Export.h"
#include "marketviews/charts/ChartSync.h"

namespace stock {
class IKLineController;
class ITLineController;
}  // namespace stock

// Item flags of the layer; one item per flag.
enum ChartItemFlag {
  kItemCrossLine = 1,
  kItemTCrossLineLabel = 2,
  kItemKCrossLineLabel = 4,
  kItemTCurrentLine = 8,
  kItemKCurrentLine = 16,
  kItemTInfoBlock = 128,
  kItemKInfoBlock = 256,
  kItemTCrossLine = 1024,
  kItemKCrossLine = 2048,
};

class CHARVELLA_EXPORT CustomLayer : public QCPLayer {
 public:
  CustomLayer(QCustomPlot* plot, const QString& name);
  ~CustomLayer() override;

  void ShowItems(int flags);
  void HideItems(int flags);
  // Makes the items agree with the flags; a flag whose item could not be
  // made yet is tried again on the next call.
  void UpdateItems();
  int GetFlags() const { return flags_; }
  // The items made for a flag (empty when none).
  QList<QCPLayerable*> Items(int flag) const { return items_.value(flag); }
  QCPGraph* FindGraph(const QString& name) const;
  void OnMouseMove(QMouseEvent* event);

  virtual void AttachItem(QCPLayerable* item);
  virtual void DetachItem(QCPLayerable* item);

  // Redraws the layer's buffer where its items drew last time, where a
  // buffered layer's replot clears and redraws the whole buffer; the pixels
  // come out the same.  The whole layer while another layerable draws on it
  // (or has since the last call), the whole plot while its buffers need a
  // full replot.
  void RedrawMarkedRects();

 protected:
  // Remembers, per item, where it is attached, so that an item that dies
  // with its plot leaves hub and controller by itself.
  struct Link;
  std::shared_ptr<Link> LinkOf(QCPLayerable* item);
  // Adds what undoes a controller attach to the item's link.
  void AddControllerDetach(QCPLayerable* item, std::function<void()> detach);

 private:
  QCPLayerable* CreateItem(int flag);
  void RaiseInfoBlocks();

  // Whether a layerable other than the items draws on the layer now.
  bool ForeignDrawsNow() const;

  int flags_ = 0;
  bool foreign_drew_ = false;  // at the last redraw
  QMap<int, QList<QCPLayerable*>> items_;
  std::map<QCPLayerable*, std::shared_ptr<Link>> links_;
};

// The layer of a minute-line plot: items also observe its controller, which
// must outlive the plot or see the items hidden first.
class CHARVELLA_EXPORT TCustomLayer : public CustomLayer {
 public:
  TCustomLayer(stock::ITLineController* controller, QCustomPlot* plot, const QString& name);
  void AttachItem(QCPLayerable* item) override;

 private:
  stock::ITLineController* controller_;
};

// The layer of a K-line plot; as TCustomLayer with the K-line controller.
class CHARVELLA_EXPORT KCustomLayer : public CustomLayer {
 public:
  KCustomLayer(stock::IKLineController* controller, QCustomPlot* plot, const QString& name);
  void AttachItem(QCPLayerable* item) override;

 private:
  stock::IKLineController* controller_;
};

// An item that follows the crosshair: the key (kNoPositionKey: none) and the
// mouse in plot coordinates, (-1, -1) after a keyboard move.
class CHARVELLA_EXPORT UpdateLayerableBase : public QCPLayerable, public IUpdate2<double, QPoint> {
 public:
  UpdateLayerableBase(QCustomPlot* plot, const QString& layer);
  void OnUpdate2(const double& key, const QPoint& global_pos) override;
  double Key() const { return key_; }
  QPoint Position() const { return pos_; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter*) const override {}
  bool Keyboard() const { return pos_ == QPoint(-1, -1); }
  // Every draw starts with ClearDrawn and marks each rect it paints in (with
  // `slack` pixels round it for pens and text; `vertical_slack` above and
  // below where given), so that the layer's RedrawMarkedRects clears only those.
  void ClearDrawn() { drawn_.clear(); }
  void MarkDrawn(const QRectF& rect, int slack = 3, int vertical_slack = -1);

  double key_ = kNoPositionKey;
  QPoint pos_{-1, -1};

 private:
  friend class CustomLayer;
  QVector<QRect> drawn_;
};

// A layerable that draws nothing, on the plot's current layer.
class CHARVELLA_EXPORT NullLayerable : public QCPLayerable {
 public:
  explicit NullLayerable(QCustomPlot* plot);

 protected:
  void applyDefaultAntialiasingHint(QCPPainter*) const override {}
  void draw(QCPPainter*) override {}
};
