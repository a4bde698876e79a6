#pragma once
// The crosshair of a chart: dashed lines through the key under the mouse and
// boxed labels on the value and key axes.  "T" items read the minute-line
// container, "K" items the K-line container.
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QVector>

#include <vector>

#include <qcustomplot.h>

#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/CustomLayer.h"

// A value as an axis shows it: 2 decimals, in units of 1e8 above a range of
// 1e8 and of 1e4 above a range of 10000, no unit text.
CHARVELLA_EXPORT QString FormatAxisValue(double value, const QCPRange& range);
// The change from the range's centre in percent ("0.00%" about centre 0).
CHARVELLA_EXPORT QString FormatAxisPercent(double value, const QCPRange& range);
// A 62x20 label box left of (x, y), text right-aligned.
CHARVELLA_EXPORT void DrawLeftAxisLabel(QCPPainter* painter, const QPointF& point, const QString& text);
// A 62x20 label box right of (x, y), text left-aligned.
CHARVELLA_EXPORT void DrawRightAxisLabel(QCPPainter* painter, const QPointF& point, const QString& text);

class CHARVELLA_EXPORT CrossLine : public UpdateLayerableBase {
 public:
  CrossLine(QCustomPlot* plot, const QString& layer);
  const QVector<qreal>& DashPattern() const { return dashes_; }

 protected:
  void draw(QCPPainter* painter) override;
  // The data value at the key, for the horizontal line after a keyboard move.
  virtual bool GetValueAtKey(double& value);

 private:
  void DrawLine(QCPPainter* painter, const QLineF& line);

  QVector<qreal> dashes_;
  // Lines drawn lately, each at its place in its picture.
  struct LinePicture {
    QLineF line;
    QPen pen;
    QImage picture;
  };
  std::vector<LinePicture> pictures_;
};

class CHARVELLA_EXPORT TCrossLine : public CrossLine, public stock::ITimeLineObserve {
 public:
  using CrossLine::CrossLine;
  void OnUpdate(stock::TLineDataContainer* container) override { container_ = container; }

 protected:
  bool GetValueAtKey(double& value) override;

 private:
  stock::TLineDataContainer* container_ = nullptr;
};

class CHARVELLA_EXPORT KCrossLine : public CrossLine, public stock::IKLineObserve {
 public:
  using CrossLine::CrossLine;
  void OnUpdate(stock::KLineDataContainer* container) override { container_ = container; }

 protected:
  bool GetValueAtKey(double& value) override;

 private:
  stock::KLineDataContainer* container_ = nullptr;
};

class CHARVELLA_EXPORT CrossLineLabelBase : public UpdateLayerableBase {
 public:
  using UpdateLayerableBase::UpdateLayerableBase;
  virtual QString GetKeyText(double key) = 0;
  virtual QString GetLeftText(QCPAxis* axis, double y) = 0;
  virtual QString GetRightText(QCPAxis* axis, double y) = 0;

 protected:
  // The left and right value labels of a rect at height y.
  void DrawValueLabels(QCPPainter* painter, QCPAxisRect* rect, double y);
  // The boxed key text at the plot's bottom edge, `width` wide about x.
  void DrawKeyLabel(QCPPainter* painter, QCPAxisRect* rect, int width);
  // DrawLeftAxisLabel and DrawRightAxisLabel, marked as drawn.
  void DrawLeft(QCPPainter* painter, const QPointF& point, const QString& text);
  void DrawRight(QCPPainter* painter, const QPointF& point, const QString& text);
};

class CHARVELLA_EXPORT TCrossLineLabel : public CrossLineLabelBase, public stock::ITimeLineObserve {
 public:
  using CrossLineLabelBase::CrossLineLabelBase;
  void OnUpdate(stock::TLineDataContainer* container) override { container_ = container; }
  QString GetKeyText(double key) override;
  QString GetLeftText(QCPAxis* axis, double y) override;
  QString GetRightText(QCPAxis* axis, double y) override;

 protected:
  void draw(QCPPainter* painter) override;

 private:
  stock::TLineDataContainer* container_ = nullptr;
};

class CHARVELLA_EXPORT KCrossLineLabel : public CrossLineLabelBase, public stock::IKLineObserve {
 public:
  using CrossLineLabelBase::CrossLineLabelBase;
  void OnUpdate(stock::KLineDataContainer* container) override { container_ = container; }
  QString GetKeyText(double key) override;
  QString GetLeftText(QCPAxis* axis, double y) override;
  QString GetRightText(QCPAxis* axis, double y) override;

 protected:
  void draw(QCPPainter* painter) override;

 private:
  stock::KLineDataContainer* container_ = nullptr;
};
