#include "marketviews/charts/InfoBlock.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>

#include <algorithm>

#include "marketviews/Format.h"

namespace {

const QColor kNeutral("#8fa2ad");
constexpr int kWidth = 115;
constexpr int kValueWidth = 59;

struct Row {
  QString caption;
  QString value;
  QColor color;
};

QFont ValueFont(const QFont& base) {
  QFont value = base;
  value.setPixelSize(10);
  value.setBold(true);
  return value;
}

// The value column is as wide as its widest text (an index's monthly
// amount runs to seven digits of 亿), the block as much wider.
int BlockWidth(const QFont& base, const std::vector<Row>& rows) {
  const QFontMetrics metrics(ValueFont(base));
  int widest = kValueWidth;
  for (const Row& r : rows) widest = std::max(widest, metrics.horizontalAdvance(r.value));
  return kWidth + widest - kValueWidth;
}

// The frame and its left edge, or false when the block is not drawn.
bool BlockLeft(QCPLayerable* item, double key, const QPoint& pos, int width, int& left) {
  QCustomPlot* plot = item->parentPlot();
  QCPAxisRect* rect = plot->axisRectCount() > 0 ? plot->axisRect(0) : nullptr;
  if (!rect || !rect->realVisibility()) return false;
  QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
  if (!bottom) return false;
  const double anchor = pos == QPoint(-1, -1) ? bottom->coordToPixel(key) : pos.x();
  const QRect r = rect->rect();
  left = anchor < r.width() / 2.0 ? r.left() + r.width() - width : r.left();
  return true;
}

void DrawBlock(QPainter* painter, int left, int width, int height, const QString& head,
               const std::vector<Row>& rows) {
  painter->setPen(QPen(QBrush(QColor(83, 83, 83, 255)), 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
  painter->setBrush(QColor(20, 22, 23, 255));
  painter->drawRect(QRect(left, 1, width, height));

  painter->setPen(kNeutral);
  QFont caption = painter->font();
  caption.setPixelSize(12);
  const QFont value = ValueFont(caption);
  const int value_width = width - kWidth + kValueWidth;
  const int h = QFontMetrics(caption).height();
  int row = 0;
  painter->setFont(caption);
  if (!head.isNull()) {
    painter->drawText(QRect(left + 8, 8, width, h), Qt::AlignLeft | Qt::AlignVCenter, head);
    ++row;
  }
  for (const Row& r : rows) {
    const int y = 8 + (row++) * h;
    painter->setFont(caption);
    painter->setPen(kNeutral);
    painter->drawText(QRect(left + 8, y, 40, h), Qt::AlignLeft | Qt::AlignVCenter, r.caption);
    painter->setFont(value);
    painter->setPen(r.color);
    painter->drawText(QRect(left + 48, y, value_width, h), Qt::AlignRight | Qt::AlignVCenter, r.value);
  }
}

// The widget that holds the plot and the panes below it (the parent of
// their splitter), else the plot's parent.
QWidget* InfoChartArea(QWidget* plot) {
  QWidget* area = plot->parentWidget();
  while (area && qobject_cast<QSplitter*>(area->parentWidget())) area = area->parentWidget()->parentWidget();
  return area;
}

// A block its plot is too short for, over the panes below the plot (moved
// up where the chart area ends first), so that no row is cut.
class InfoBlockSpill : public QWidget {
 public:
  InfoBlockSpill(QWidget* area, QCustomPlot* plot, QCPLayerable* block) : QWidget(area), plot_(plot), block_(block) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    plot->installEventFilter(this);
  }
  void Show(const QPixmap& picture, int left) {
    picture_ = picture;
    QWidget* area = parentWidget();
    QPoint at = plot_->mapTo(area, QPoint(left, 0));
    at.setY(std::max(0, std::min(at.y(), area->height() - picture.height())));
    setGeometry(QRect(at, picture.size()));
    raise();
    show();
    update();
  }

 protected:
  // A hidden item layer does not draw the block at all: the plot's next
  // paint hides it here.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide || (event->type() == QEvent::Paint && (!block_ || !block_->realVisibility())))
      hide();
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    if (block_ && block_->realVisibility()) QPainter(this).drawPixmap(0, 0, picture_);
  }

 private:
  QCustomPlot* plot_;
  QPointer<QCPLayerable> block_;
  QPixmap picture_;
};

// In the plot where it fits; otherwise in the spill widget.
void DrawBlockOrSpill(QCPLayerable* block, QPointer<QWidget>& spill, QCPPainter* painter, int left, int width,
                      int height, const QString& head, const std::vector<Row>& rows) {
  QCustomPlot* plot = block->parentPlot();
  QWidget* area = plot->height() < height + 2 ? InfoChartArea(plot) : nullptr;
  if (!area) {
    if (spill) spill->hide();
    DrawBlock(painter, left, width, height, head, rows);
    return;
  }
  QPixmap picture(width + 1, height + 2);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setFont(painter->font());
    DrawBlock(&p, 0, width, height, head, rows);
  }
  if (spill && spill->parentWidget() != area) spill->deleteLater();
  if (!spill || spill->parentWidget() != area) spill = new InfoBlockSpill(area, plot, block);
  static_cast<InfoBlockSpill*>(spill.data())->Show(picture, left);
}

// The block of one record, on the side away from the crosshair.
void ShowBlock(QCPLayerable* block, QPointer<QWidget>& spill, QCPPainter* painter, double key, const QPoint& pos,
               int height, const QString& head, const std::vector<Row>& rows) {
  const int width = BlockWidth(painter->font(), rows);
  int left = 0;
  if (!BlockLeft(block, key, pos, width, left)) {
    if (spill) spill->hide();
    return;
  }
  DrawBlockOrSpill(block, spill, painter, left, width, height, head, rows);
}

}  // namespace

QColor InfoValueColor(double value, double reference) {
  if (value > reference) return QColor("#ff3758");
  if (value < reference) return QColor("#08f3b3");
  return kNeutral;
}

TInfoBlock::~TInfoBlock() {
  if (spill_) spill_->deleteLater();
}

void TInfoBlock::draw(QCPPainter* painter) {
  stock::TLineInfo info;
  if (key_ == kNoPositionKey || !container_ || !container_->GetInfo(key_, info)) {
    if (spill_) spill_->hide();
    return;
  }
  const QColor change = InfoValueColor(info.change_ratio, 0);
  ShowBlock(this, spill_, painter, key_, pos_, 130, QString(),
            {{QStringLiteral("时间"), info.time, kNeutral},
             {QStringLiteral("价格"), stock::FormatPrice(info.price), InfoValueColor(info.price, info.preclose)},
             {QStringLiteral("均价"), stock::FormatPrice(info.average),
              InfoValueColor(info.average, info.preclose)},
             {QStringLiteral("涨跌额"), stock::FormatChange(info.change), change},
             {QStringLiteral("涨跌幅"), stock::FormatChangeRatio(info.change_ratio), change},
             {QStringLiteral("成交量"), stock::FormatVolume(static_cast<double>(info.volume), true), kNeutral},
             {QStringLiteral("成交额"), stock::FormatAmount(static_cast<double>(info.amount)), kNeutral}});
}

KInfoBlock::~KInfoBlock() {
  if (spill_) spill_->deleteLater();
}

void KInfoBlock::draw(QCPPainter* painter) {
  stock::KLineInfo info;
  if (key_ == kNoPositionKey || !container_ || !container_->GetInfo(key_, info)) {
    if (spill_) spill_->hide();
    return;
  }
  const double ratio = info.change_ratio * 100;
  const QColor change = InfoValueColor(ratio, 0);
  ShowBlock(this, spill_, painter, key_, pos_, 180, info.date,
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
