#include "marketviews/charts/InfoBlock.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>

#include <algorithm>
#include <utility>
#include <vector>

#include "marketviews/Format.h"
#include "marketviews/charts/GlyphText.h"

namespace {

const QColor kNeutral("#8fa2ad");
constexpr int kWidth = 115;
constexpr int kValueWidth = 59;

struct Row {
  QString caption;
  QString value;
  QColor color;
};

// The block's fonts made from the plot's: kept, so that a move neither
// makes nor resolves a font.
struct BlockFonts {
  QFont base, caption, value;
  int row_height = 0;
};

const BlockFonts& FontsOf(const QFont& base) {
  static BlockFonts fonts;
  static bool made = false;
  if (!made || !(fonts.base == base)) {
    made = true;
    fonts.base = base;
    fonts.caption = base;
    fonts.caption.setPixelSize(12);
    fonts.value = fonts.caption;
    fonts.value.setPixelSize(10);
    fonts.value.setBold(true);
    fonts.row_height = QFontMetrics(fonts.caption).height();
  }
  return fonts;
}

// The value column is as wide as its widest text (an index's monthly
// amount runs to seven digits of 亿), the block as much wider.
int BlockWidth(const QFont& base, const std::vector<Row>& rows) {
  const QFont& font = FontsOf(base).value;
  GlyphText& glyphs = GlyphText::Of(font);
  int widest = kValueWidth;
  for (const Row& r : rows)
    widest = std::max(widest, glyphs.Covers(r.value) ? glyphs.Advance(r.value)
                                                     : QFontMetrics(font).horizontalAdvance(r.value));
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

// What of the block DrawBlock draws: the frame and the captions, which stay
// from move to move, the head and the values, or all.
enum BlockParts { kFrameAndCaptions = 1, kHeadAndValues = 2, kWholeBlock = 3 };

void DrawBlock(QPainter* painter, int left, int width, int height, const QString& head,
               const std::vector<Row>& rows, int parts = kWholeBlock) {
  if (parts & kFrameAndCaptions) {
    painter->setPen(QPen(QBrush(QColor(83, 83, 83, 255)), 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter->setBrush(QColor(20, 22, 23, 255));
    painter->drawRect(QRect(left, 1, width, height));
  }

  painter->setPen(kNeutral);
  const BlockFonts& fonts = FontsOf(painter->font());
  const int value_width = width - kWidth + kValueWidth;
  const int h = fonts.row_height;
  int row = 0;
  painter->setFont(fonts.caption);
  if (!head.isNull()) {
    if (parts & kHeadAndValues)
      GlyphText::Of(fonts.caption).Draw(painter, QRect(left + 8, 8, width, h), Qt::AlignLeft | Qt::AlignVCenter, head);
    ++row;
  }
  GlyphText& values = GlyphText::Of(fonts.value);
  for (const Row& r : rows) {
    const int y = 8 + (row++) * h;
    if (parts & kFrameAndCaptions) {
      painter->setFont(fonts.caption);
      painter->setPen(kNeutral);
      painter->drawText(QRect(left + 8, y, 40, h), Qt::AlignLeft | Qt::AlignVCenter, r.caption);
    }
    if (parts & kHeadAndValues) {
      painter->setFont(fonts.value);
      painter->setPen(r.color);
      values.Draw(painter, QRect(left + 48, y, value_width, h), Qt::AlignRight | Qt::AlignVCenter, r.value);
    }
  }
  painter->setFont(fonts.base);
}

// The frame and captions of a block, drawn once and put down on each move.
// Within the frame every pixel is opaque (the fill, the frame, captions
// over the fill) and just outside it only the frame's stroke shades pixels,
// which the raster engine puts down from a picture with the blend it
// strokes with; so the picture puts down what drawing them does, over
// anything.  A picture with anything further out (a caption wider than the
// block) is not used.  Captions and values do not overlap, so drawing all
// captions before the head and the values changes no pixel.
class BlockFrames {
 public:
  // The picture for this width, these captions, font and hints (null: draw
  // it all).
  const QImage& Picture(const QPainter* painter, int width, int height, bool has_head, const std::vector<Row>& rows) {
    for (const Entry& e : pictures_)
      if (e.Is(painter, width, height, has_head, rows)) return e.picture;
    if (pictures_.size() >= 8) pictures_.erase(pictures_.begin());
    Entry entry{width, height, has_head, painter->font(), painter->renderHints(), {}, QImage()};
    for (const Row& r : rows) entry.captions.push_back(r.caption);
    constexpr int kMargin = 16;
    QImage picture(width + 1 + 2 * kMargin, height + 1 + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
      QPainter p(&picture);
      p.setRenderHints(painter->renderHints());
      p.setFont(painter->font());
      p.translate(0, kMargin - 1);
      DrawBlock(&p, kMargin, width, height, has_head ? QString(QLatin1String("")) : QString(), rows,
                kFrameAndCaptions);
    }
    // The frame's stroke may shade the pixels just outside it; the picture
    // keeps that much.
    const QRect frame(kMargin - 1, kMargin - 1, width + 3, height + 3);
    bool within = true;
    for (int y = 0; y < picture.height() && within; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = 0; x < picture.width() && within; ++x)
        if (line[x] != 0 && !frame.contains(x, y)) within = false;
    }
    if (within) entry.picture = picture.copy(frame);
    pictures_.push_back(std::move(entry));
    return pictures_.back().picture;
  }

 private:
  struct Entry {
    int width, height;
    bool has_head;
    QFont font;
    QPainter::RenderHints hints;
    std::vector<QString> captions;
    QImage picture;

    bool Is(const QPainter* painter, int w, int h, bool head, const std::vector<Row>& rows) const {
      if (w != width || h != height || head != has_head || painter->renderHints() != hints ||
          rows.size() != captions.size() || !(painter->font() == font))
        return false;
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].caption != captions[i]) return false;
      return true;
    }
  };
  std::vector<Entry> pictures_;
};

// DrawBlock, the frame and captions put down from their picture.
void DrawBlockKept(QPainter* painter, int left, int width, int height, const QString& head,
                   const std::vector<Row>& rows) {
  static BlockFrames frames;
  const QImage* picture = nullptr;
  if (painter->transform().isIdentity() && painter->device()->devicePixelRatioF() == 1 &&
      painter->compositionMode() == QPainter::CompositionMode_SourceOver)
    picture = &frames.Picture(painter, width, height, !head.isNull(), rows);
  if (!picture || picture->isNull()) {
    DrawBlock(painter, left, width, height, head, rows);
    return;
  }
  painter->drawImage(left - 1, 0, *picture);
  DrawBlock(painter, left, width, height, head, rows, kHeadAndValues);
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

// In the plot where it fits (true); otherwise in the spill widget.
bool DrawBlockOrSpill(QCPLayerable* block, QPointer<QWidget>& spill, QCPPainter* painter, int left, int width,
                      int height, const QString& head, const std::vector<Row>& rows) {
  QCustomPlot* plot = block->parentPlot();
  QWidget* area = plot->height() < height + 2 ? InfoChartArea(plot) : nullptr;
  if (!area) {
    if (spill) spill->hide();
    DrawBlockKept(painter, left, width, height, head, rows);
    return true;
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
  return false;
}

// The block of one record, on the side away from the crosshair; `drawn`
// gets what it may cover in the plot (its frame, and its texts where one
// runs past its column) when it is drawn there.
void ShowBlock(QCPLayerable* block, QPointer<QWidget>& spill, QCPPainter* painter, double key, const QPoint& pos,
               int height, const QString& head, const std::vector<Row>& rows, QRectF* drawn) {
  const int width = BlockWidth(painter->font(), rows);
  int left = 0;
  if (!BlockLeft(block, key, pos, width, left)) {
    if (spill) spill->hide();
    return;
  }
  if (DrawBlockOrSpill(block, spill, painter, left, width, height, head, rows))
    *drawn = QRectF(left - 24, 0, width + 48, height + 8);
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
  ClearDrawn();
  stock::TLineInfo info;
  if (key_ == kNoPositionKey || !container_ || !container_->GetInfo(key_, info)) {
    if (spill_) spill_->hide();
    return;
  }
  const QColor change = InfoValueColor(info.change_ratio, 0);
  QRectF drawn;
  ShowBlock(this, spill_, painter, key_, pos_, 130, QString(),
            {{QStringLiteral("时间"), info.time, kNeutral},
             {QStringLiteral("价格"), stock::FormatPrice(info.price), InfoValueColor(info.price, info.preclose)},
             {QStringLiteral("均价"), stock::FormatPrice(info.average),
              InfoValueColor(info.average, info.preclose)},
             {QStringLiteral("涨跌额"), stock::FormatChange(info.change), change},
             {QStringLiteral("涨跌幅"), stock::FormatChangeRatio(info.change_ratio), change},
             {QStringLiteral("成交量"), stock::FormatVolume(static_cast<double>(info.volume), true), kNeutral},
             {QStringLiteral("成交额"), stock::FormatAmount(static_cast<double>(info.amount)), kNeutral}}, &drawn);
  if (!drawn.isEmpty()) MarkDrawn(drawn);
}

KInfoBlock::~KInfoBlock() {
  if (spill_) spill_->deleteLater();
}

void KInfoBlock::draw(QCPPainter* painter) {
  ClearDrawn();
  stock::KLineInfo info;
  if (key_ == kNoPositionKey || !container_ || !container_->GetInfo(key_, info)) {
    if (spill_) spill_->hide();
    return;
  }
  const double ratio = info.change_ratio * 100;
  const QColor change = InfoValueColor(ratio, 0);
  QRectF drawn;
  ShowBlock(this, spill_, painter, key_, pos_, 180, info.date,
            {{QStringLiteral("开盘"), stock::FormatPrice(info.open), InfoValueColor(info.open, info.preclose)},
             {QStringLiteral("最高"), stock::FormatPrice(info.high), InfoValueColor(info.high, info.preclose)},
             {QStringLiteral("最低"), stock::FormatPrice(info.low), InfoValueColor(info.low, info.preclose)},
             {QStringLiteral("收盘"), stock::FormatPrice(info.close), InfoValueColor(info.close, info.preclose)},
             {QStringLiteral("涨跌额"), stock::FormatChange(info.change), change},
             {QStringLiteral("涨跌幅"), stock::FormatChangeRatio(ratio), change},
             {QStringLiteral("换手率"), stock::FormatTurnoverRate(info.turnover, true), kNeutral},
             {QStringLiteral("成交额"), stock::FormatAmount(static_cast<double>(info.amount)), kNeutral},
             {QStringLiteral("成交量"), stock::FormatVolume(static_cast<double>(info.volume), true), kNeutral}}, &drawn);
  if (!drawn.isEmpty()) MarkDrawn(drawn);
}
