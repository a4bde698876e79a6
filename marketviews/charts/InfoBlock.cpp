#include "marketviews/charts/InfoBlock.h"

#include <QFontMetrics>

#include "marketviews/Format.h"

namespace {

const QColor kNeutral("#8fa2ad");
constexpr int kWidth = 115;

struct Row {
  QString caption;
  QString value;
  QColor color;
};

// The frame and its left edge, or false when the block is not drawn.
bool BlockLeft(QCPLayerable* item, double key, const QPoint& pos, int& left) {
  QCustomPlot* plot = item->parentPlot();
  QCPAxisRect* rect = plot->axisRectCount() > 0 ? plot->axisRect(0) : nullptr;
  if (!rect || !rect->realVisibility()) return false;
  QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
  if (!bottom) return false;
  const double anchor = pos == QPoint(-1, -1) ? bottom->coordToPixel(key) : pos.x();
  const QRect r = rect->rect();
  left = anchor < r.width() / 2.0 ? r.left() + r.width() - kWidth : r.left();
  return true;
}

void DrawBlock(QCPPainter* painter, int left, int height, const QString& head, const std::vector<Row>& rows) {
  painter->setPen(QPen(QBrush(QColor(83, 83, 83, 255)), 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
  painter->setBrush(QColor(20, 22, 23, 255));
  painter->drawRect(QRect(left, 1, kWidth, height));

  painter->setPen(kNeutral);
  QFont caption = painter->font();
  caption.setPixelSize(12);
  QFont value = caption;
  value.setPixelSize(10);
  value.setBold(true);
  const int h = QFontMetrics(caption).height();
  int row = 0;
  painter->setFont(caption);
  if (!head.isNull()) {
    painter->drawText(QRect(left + 8, 8, kWidth, h), Qt::AlignLeft | Qt::AlignVCenter, head);
    ++row;
  }
  for (const Row& r : rows) {
    const int y = 8 + (row++) * h;
    painter->setFont(caption);
    painter->setPen(kNeutral);
    painter->drawText(QRect(left + 8, y, 40, h), Qt::AlignLeft | Qt::AlignVCenter, r.caption);
    painter->setFont(value);
    painter->setPen(r.color);
    painter->drawText(QRect(left + 48, y, 59, h), Qt::AlignRight | Qt::AlignVCenter, r.value);
  }
}

}  // namespace

QColor InfoValueColor(double value, double reference) {
  if (value > reference) return QColor("#ff3758");
  if (value < reference) return QColor("#08f3b3");
  return kNeutral;
}

void TInfoBlock::draw(QCPPainter* painter) {
  if (key_ == kNoPositionKey || !container_) return;
  int left = 0;
  if (!BlockLeft(this, key_, pos_, left)) return;
  stock::TLineInfo info;
  if (!container_->GetInfo(key_, info)) return;
  const QColor change = InfoValueColor(info.change_ratio, 0);
  DrawBlock(painter, left, 130, QString(),
            {{QStringLiteral("时间"), info.time, kNeutral},
             {QStringLiteral("价格"), stock::FormatPrice(info.price), InfoValueColor(info.price, info.preclose)},
             {QStringLiteral("均价"), stock::FormatPrice(info.average), InfoValueColor(info.average, info.preclose)},
             {QStringLiteral("涨跌额"), stock::FormatChange(info.change), change},
             {QStringLiteral("涨跌幅"), stock::FormatChangeRatio(info.change_ratio), change},
             {QStringLiteral("成交量"), stock::FormatVolume(static_cast<double>(info.volume), true), kNeutral},
             {QStringLiteral("成交额"), stock::FormatAmount(static_cast<double>(info.amount)), kNeutral}});
}

void KInfoBlock::draw(QCPPainter* painter) {
  if (key_ == kNoPositionKey || !container_) return;
  int left = 0;
  if (!BlockLeft(this, key_, pos_, left)) return;
  stock::KLineInfo info;
  if (!container_->GetInfo(key_, info)) return;
  const double ratio = info.change_ratio * 100;
  const QColor change = InfoValueColor(ratio, 0);
  DrawBlock(painter, left, 180, info.date,
            {{QStringLiteral("开盘"), stock::FormatPrice(info.open), InfoValueColor(info.open, info.preclose)},
             {QStringLiteral("最高"), stock::FormatPrice(info.high), InfoValueColor(info.high, info.preclose)},
             {QStringLiteral("最低"), stock::FormatPrice(info.low), InfoValueColor(info.low, info.preclose)},
             {QStringLiteral("收盘"), stock::FormatPrice(info.close), InfoValueColor(info.close, info.preclose)},
             {QStringLiteral("涨跌额"), stock::FormatChange(info.change), change},
             {QStringLiteral("涨跌幅"), stock::FormatChangeRatio(ratio), change},
             {QStringLiteral("换手率"), stock::FormatTurnoverRate(info.turnover, true), kNeutral},
             {QStringLiteral("成交额"), stock::FormatAmount(static_cast<double>(info.amount)), kNeutral},
             {QStringLiteral("成交量"), stock::FormatVolume(static_cast<double>(info.volume), true), kNeutral}});
}
