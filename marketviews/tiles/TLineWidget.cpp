/*
 * Builds a tile for one index: a bar with its price, ratio and points above a chart of the same
 * symbol. The bar attaches itself to the index market when constructed, is resumed and paused as
 * it is shown and hidden, and detaches when destroyed. Updates enter through OnUpdate, travel to
 * the GUI thread as a copy and touch the labels only there. Mouse moves on the chart are snapped
 * to a whole axis key and handed to m_chartSync.
 */
#include "marketviews/tiles/IndexTiles.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "marketviews/Format.h"
#include "marketviews/panes/TCustomPlot.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"

// The ":/" prefix makes Qt read the pictures from resources built into the program. A path that
// resolves to nothing gives a null pixmap, so the arrow would simply be missing.
const char TLineBar::kUpArrow[] = ":/indextiles/Resources/indextiles/circle_up.png";
const char TLineBar::kDownArrow[] = ":/indextiles/Resources/indextiles/circle_down.png";

// The labels are built before Attach, so whatever is delivered afterwards finds them in place. The
// index may be null; the bar then keeps its placeholders.
TLineBar::TLineBar(const std::wstring& symbol, IIndexMarket* index, QWidget* parent)
    : QFrame(parent), m_symbol(symbol), m_index(index), m_guard(this) {
  BuildUi();
  setFixedHeight(22);
  if (m_index) m_index->Attach(this);  // starts paused
}

TLineBar::~TLineBar() {
  // Waits for a delivery under way; what it posted finds the guard empty.
  if (m_index) m_index->Detach(this);
}

void TLineBar::BuildUi() {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* back = new QWidget(this);
  back->setObjectName(QStringLiteral("WidgetBack"));
  outer->addWidget(back, 0);
  auto* inner = new QHBoxLayout(back);
  inner->setContentsMargins(6, 0, 6, 0);
  inner->setSpacing(6);

  QFont font(QString::fromUtf8("微软雅黑"));
  font.setBold(true);
  QPalette palette;
  palette.setColor(QPalette::WindowText, Qt::red);
  // The labels are created without a parent; adding them to the inner layout below makes them
  // children of the back widget, which then owns them.
  auto label = [&](const char* text, int pixels) {
    auto* l = new QLabel(QString::fromLatin1(text));
    QFont f = font;
    f.setPixelSize(pixels);
    l->setFont(f);
    l->setPalette(palette);
    return l;
  };
  m_pPriceLabel = label("----.--", 14);
  m_pArrowLabel = new QLabel;
  // The placeholders stand where their values will: percent, then points.
  m_pRatioLabel = label("--.--%", 12);
  m_pDiffLabel = label("--.--", 12);
  inner->addWidget(m_pPriceLabel);
  inner->addWidget(m_pArrowLabel);
  // The two equal stretches share the spare width, keeping the price at the left, the points at
  // the right and the ratio between them.
  inner->addStretch(1);
  inner->addWidget(m_pRatioLabel);
  inner->addStretch(1);
  inner->addWidget(m_pDiffLabel);
}

void TLineBar::OnUpdate(const IndexMarketSummaries& summaries) {
  if (summaries.empty()) return;
  // The summaries are captured by value because the caller's list may be gone by the time the GUI
  // thread runs this.
  lumisk::PostToGui(m_guard, [this, summaries] { OnUpdateInMainThread(summaries); });
}

void TLineBar::OnUpdateInMainThread(const IndexMarketSummaries& summaries) {
  auto found = std::find_if(summaries.begin(), summaries.end(), [this](const IndexMarketSummary& s) {
    return common::Compare(s.code, m_symbol, false) == 0;
  });
  // Without a matching code, or with a bit set in null_mask, the labels keep their last figures.
  // Price, points and ratio therefore come from one and the same summary.
  if (found == summaries.end() || found->null_mask != 0) return;
  const IndexMarketSummary& summary = *found;

  // Grey and the null pixmap stay for a change of exactly 0, and setting the null pixmap also
  // clears an arrow left by an earlier update.
  QColor colour(204, 204, 204);
  QPixmap arrow;
  if (summary.change > 0) {
    colour = QColor(255, 55, 88);
    arrow = QPixmap(QString::fromLatin1(kUpArrow));
  } else if (summary.change < 0) {
    colour = QColor(8, 243, 179);
    arrow = QPixmap(QString::fromLatin1(kDownArrow));
  }
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, colour);
  if (m_pPriceLabel) {
    // Two decimals, as the chart's axis and the status bar show the same
    // level; six significant digits cut a level of 10 000 or more to one.
    m_pPriceLabel->setText(stock::FormatPrice(summary.last));
    m_pPriceLabel->setPalette(palette);
  }
  if (m_pArrowLabel) m_pArrowLabel->setPixmap(arrow);
  if (m_pDiffLabel) {
    m_pDiffLabel->setText(stock::FormatChange(summary.diff));
    m_pDiffLabel->setPalette(palette);
  }
  if (m_pRatioLabel) {
    m_pRatioLabel->setText(stock::FormatChangeRatio(summary.change));
    m_pRatioLabel->setPalette(palette);
  }
}

void TLineBar::showEvent(QShowEvent* event) {
  // Updates are wanted only while the bar is visible. Qt can send show and hide events many times
  // in a widget's life, so Resume and Pause may repeat under one Attach.
  if (m_index) m_index->Resume(this, true);
  QFrame::showEvent(event);
}

void TLineBar::hideEvent(QHideEvent* event) {
  if (m_index) m_index->Pause(this);
  QFrame::hideEvent(event);
}

TLineWidget::TLineWidget(const shell::Services& services, const std::wstring& symbol, QWidget* parent)
    : TLineWidget(symbol, services.indexMarket(), nullptr, parent, services.mline()) {}

TLineWidget::TLineWidget(const std::wstring& symbol, IIndexMarket* index, stock::ITLineController* controller,
                         QWidget* parent, IStockMLine* mline)
    : QFrame(parent), m_symbol(symbol), m_chartSync(0) {
  setObjectName(QStringLiteral("TLine"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_bar = new TLineBar(m_symbol, index, this);
  m_bar->setObjectName(QStringLiteral("TLineBarWidget"));
  layout->addWidget(m_bar, 0);

  // The plot finds the hub through its parents: this tile is already one.
  m_plot = new TCustomPlot(controller, this, false, mline);
  m_plot->setBackground(QBrush(QColor("#000000")));
  m_plot->SetSymbol(m_symbol.c_str());
  m_plot->SetMode(1);
  m_plot->SetSubPanes(TCustomPlot::kVolumePane);
  m_plot->ShowLayerItems(1024);
  m_plot->ShowLayerItems(2);
  m_plot->ShowLayerItems(8);
  layout->addWidget(m_plot, 0);

  connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &TLineWidget::mouseDoubleClick);
  // The tile is the connection's context object, so the lambda is disconnected when the tile goes.
  connect(m_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { SnapCrossLine(event); });
}

TLineWidget::~TLineWidget() = default;

// Moves the cross line to the nearest whole key: a mouse position at coordinate 57.4 gives key 57,
// which is turned back into a pixel so that the line stands on the data point. The height stays
// the mouse's, and the point is passed in screen coordinates.
void TLineWidget::SnapCrossLine(QMouseEvent* event) {
  QCPAxis* axis = m_plot->xAxis;
  if (!axis) return;
  const double key = stock::Round(axis->pixelToCoord(event->pos().x()), 0);
  const QPoint at(static_cast<int>(axis->coordToPixel(key)), event->pos().y());
  m_chartSync.SetCurrentX(key, m_plot->mapToGlobal(at));
}
