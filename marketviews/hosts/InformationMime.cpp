/*
 * Marks the dates of stock notices with diamonds along the top of a K-line plot, lists titles in a
 * bubble under the pointer, and opens a clicked notice in a detail window. A change of stock
 * requests two years of notices; the answer moves to the GUI thread, is checked against the
 * current stock and becomes marks_, which draw rebuilds from the present axis. The mouse handlers
 * work on those marks and on popup_, where an empty polygon means no bubble. While a bubble row is
 * hovered the host is held in state 2, and ResetHover gives its former state back.
 */
#include "marketviews/hosts/InformationMime.h"

#include <QDate>
#include <QDesktopWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScreen>

#include <cmath>
#include <list>

#include "common/TimeUtils.h"
#include "marketviews/tiles/StockAnnouncementDetail.h"
#include "marketviews/hosts/KLineHosts.h"
#include "newscenter/StockAnnouncement.h"
#include "stockmarket/CurrentStock.h"
#include "widgets/framework/ChinaTime.h"

namespace {

constexpr double kArrowHalfWidth = 10;
constexpr double kArrowHeight = 6;
constexpr double kPopupWidth = 250;
// The bubble height, the painted rows and the hit test in RowAt all derive from the row height, so
// it must stay one shared value.
constexpr int kRowHeight = 20;
constexpr int kMaxRows = 5;
// Entries whose bars lie this close share one diamond.
constexpr double kMergeDistance = 9.0;

}  // namespace

// A square of side `size` turned by 45 degrees: size 5 gives a = 3.54, so the mark is about 7
// pixels from tip to tip.
QPolygonF MakeDiamond(const QPointF& centre, double size) {
  const double a = size / 2 * std::sqrt(2.0);
  return QPolygonF({centre + QPointF(0, -a), centre + QPointF(a, 0), centre + QPointF(0, a), centre + QPointF(-a, 0)});
}

// The arrow tip stays on `tip` while the box slides sideways to fit. With tip.x 10 the shift is 25
// and the left edge lands on 0; with tip.x 700 and a right bound of 800 it is -115 and the right
// edge lands on 800. The right bound is tested last, so it wins when the plot is too narrow for
// both.
QPolygonF MakePopupPolygon(const QPointF& tip, int rows, const QRectF& bounds) {
  const double left_reach = 2 * kArrowHalfWidth + 15;                  // 35
  const double right_reach = kPopupWidth - 2 * kArrowHalfWidth - 15;   // 215
  double shift = 0;
  if (tip.x() < left_reach) shift = left_reach - tip.x();
  if (bounds.right() < tip.x() + right_reach) shift = bounds.right() + left_reach - kPopupWidth - tip.x();
  // 6 pixels of arrow and 2 of margin, then the rows: one row ends at 28, five at 108.
  const double bottom = 8 + kRowHeight * rows;
  QPolygonF p({QPointF(0, 0), QPointF(kArrowHalfWidth, kArrowHeight), QPointF(right_reach + shift, kArrowHeight),
               QPointF(right_reach + shift, bottom), QPointF(shift - left_reach, bottom),
               QPointF(shift - left_reach, kArrowHeight), QPointF(-kArrowHalfWidth, kArrowHeight)});
  p.translate(tip);
  return p;
}

QString LandMineRowText(const StockLandMineEntry& entry) {
  // The whole 64-bit count of seconds: a 32-bit one ends in 2038.
  const QDate date = FennimorUtil::ChinaTime(static_cast<std::int64_t>(entry.publish_time)).date();
  return date.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" ") + QString::fromStdWString(entry.title);
}

InformationMime::InformationMime(QCustomPlot* plot, KKWidget* host, const stock::ChartHostServices& services)
    : QCPLayerable(plot), host_(host), services_(services), guard_(this) {
  // With no reference layer given, the new one goes above the topmost. Buffered mode gives it its
  // own paint buffer, so hover changes can be redrawn without painting the candles again.
  plot->addLayer(QStringLiteral("InformationMime"), nullptr, QCustomPlot::limAbove);
  QCPLayer* layer = plot->layer(QStringLiteral("InformationMime"));
  setLayer(layer);
  layer->setMode(QCPLayer::lmBuffered);
  connect(plot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this, [this](const QCPRange&) {
    UpdateMarks();
    ReplotLayer();
  });
  if ((land_subject_ = services_.landMines())) land_subject_->Attach(this);
  if ((current_subject_ = services_.currentStock())) current_subject_->Attach(this);
}

// Detaches from the subjects found at construction, without asking the services again, as they
// might answer differently by now.
InformationMime::~InformationMime() {
  if (current_subject_) current_subject_->Detach(this);
  if (land_subject_) land_subject_->Detach(this);
}

void InformationMime::ReplotLayer() {
  if (layer()) layer()->replot();
}

int InformationMime::HostState() const { return host_ ? host_->State() : 1; }

void InformationMime::SetHostState(int state) {
  if (host_) host_->SetState(state);
}

// A repeated update for the same symbol is dropped here, so it neither closes an open bubble nor
// sends another request.
void InformationMime::OnUpdate(const CurrentStockItem& item) {
  const QString symbol = QString::fromStdWString(item.symbol);
  if (symbol == symbol_) return;
  symbol_ = symbol;
  RequestLandMines();
}

// Closes the bubble first, as its rows may belong to the stock being left. The span is two
// calendar years back from the latest trading date: 20240229 gives 20220228, because Qt falls back
// to the last valid day of the month.
void InformationMime::RequestLandMines() {
  ClearPopup();
  const unsigned long d = services_.latestTradingDate();
  const QDate date = QDate::fromString(QString::number(d), QStringLiteral("yyyyMMdd"));
  const unsigned long end = date.toString(QStringLiteral("yyyyMMdd")).toULong();
  const unsigned long start = date.addYears(-2).toString(QStringLiteral("yyyyMMdd")).toULong();
  ICurrentStock* current = services_.currentStock();
  IStockLandMine* subject = services_.landMines();
  if (!current || !subject) return;
  subject->RequestStockLandMineList(current->GetCurrentItem().symbol, start, end);
}

void InformationMime::OnUpdate(const StockLandMine& record) {
  // Any thread: a copy goes to the GUI thread against this item, so a record
  // queued for an item that is gone reaches nothing.
  lumisk::PostToGui(guard_, [this, record] { Accept(record); });
}

// An answer can arrive after the user has moved on to another stock; it is dropped so that its
// notices are not placed on the wrong chart.
void InformationMime::Accept(const StockLandMine& record) {
  ICurrentStock* current = services_.currentStock();
  if (!current || current->GetCurrentItem().symbol != record.stock) return;
  land_mines_ = record;
  UpdateMarks();
}

// Rebuilds the marks from land_mines_ and the present axis. Entries whose date has no key in the
// container, or whose bar lies outside the axis rectangle, get no mark. Hover flags are not
// carried over; draw does that itself.
void InformationMime::UpdateMarks() {
  marks_.clear();
  if (!mParentPlot || !container_) return;
  QCPAxisRect* rect = mParentPlot->axisRect();
  if (!rect) return;
  const QRect inner = rect->rect();
  const QRectF bounds = QRectF(rect->outerRect()).adjusted(5, 0, -5, 0);
  const double y = inner.top() + 5;
  for (const StockLandMineEntry& entry : land_mines_.list) {
    double key = -1.0;
    if (!container_->DateToKey(static_cast<int64_t>(entry.publish_time), key)) continue;
    const int x = static_cast<int>(mParentPlot->xAxis->coordToPixel(key));
    if (x < inner.left() || x > inner.right()) continue;
    // Only the last mark is compared, and its centre does not move as entries join. Bars at 100,
    // 106 and 112 give two diamonds: 106 joins 100, while 112 is 12 pixels away and starts its
    // own.
    if (!marks_.isEmpty()) {
      LandMineMark& last = marks_.last();
      const double centre = last.diamond.boundingRect().center().x();
      // Both sides: a list out of date order must not pile far-apart notices on one bar.
      if (std::fabs(centre - x) <= kMergeDistance) {
        // Prepending puts the entry that comes later in the list on the top row. Entries past the
        // fifth are still kept for the detail window, but the bubble stops growing.
        last.entries.prepend(entry);
        if (last.entries.size() <= kMaxRows)
          last.bubble = MakePopupPolygon(QPointF(static_cast<int>(centre), y), last.entries.size(), bounds);
        continue;
      }
    }
    LandMineMark mark;
    mark.key = key;
    mark.entries.append(entry);
    mark.diamond = MakeDiamond(QPointF(x, y), 5.0);
    mark.bubble = MakePopupPolygon(QPointF(x, y), 1, bounds);
    marks_.append(mark);
  }
}

void InformationMime::draw(QCPPainter* painter) {
  const QVector<bool> hovered = [this] {
    QVector<bool> h;
    for (const LandMineMark& m : marks_) h.append(m.hovered);
    return h;
  }();
  UpdateMarks();
  // The rebuilt marks keep the hover of the diamond under the pointer.
  for (int i = 0; i < marks_.size() && i < hovered.size(); ++i) marks_[i].hovered = hovered[i];
  painter->save();
  painter->setAntialiasing(true);
  painter->setBrush(QBrush(QColor(21, 107, 249), Qt::SolidPattern));
  painter->setPen(Qt::NoPen);
  for (const LandMineMark& m : marks_) {
    if (m.hovered)
      painter->drawPolygon(MakeDiamond(m.diamond.boundingRect().center(), 6.0));
    else
      painter->drawPolygon(m.diamond, Qt::OddEvenFill);
  }
  // Painted last, so that the bubble covers the diamonds beneath it.
  DrawPopup(painter);
  painter->restore();
}

void InformationMime::DrawPopup(QCPPainter* painter) {
  if (popup_.isEmpty()) return;
  QFont font = painter->font();
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  painter->save();
  painter->setFont(font);
  QRectF r = popup_.boundingRect();
  // Skips the arrow and the margin counted in MakePopupPolygon, so row 0 starts where the first
  // text row belongs.
  r.setTop(r.top() + 8);
  painter->setPen(QColor(20, 22, 23));
  painter->setBrush(QBrush(QColor(35, 39, 45), Qt::SolidPattern));
  painter->drawPolygon(popup_);
  auto row_rect = [&r](int row) {
    return QRectF(r.left(), r.top() + kRowHeight * row, r.width(), kRowHeight).adjusted(1, 1, -1, -1);
  };
  if (hovered_row_ != -1) painter->fillRect(row_rect(hovered_row_), QColor(0, 0, 255, 100));
  if (selected_row_ != -1) painter->fillRect(row_rect(selected_row_), QColor(0, 0, 255, 150));
  painter->setPen(QColor(143, 162, 173));
  const int x = static_cast<int>(r.left() + 5);
  // drawText takes y as the baseline: with a font height of 16 it sits 14 pixels into the 20-pixel
  // row.
  int y = static_cast<int>(r.top() + 6 + metrics.height() / 2);
  const int n = std::min(popup_entries_.size(), kMaxRows);
  for (int i = 0; i < n; ++i) {
    QString text = LandMineRowText(popup_entries_[i]);
    // 240 is the bubble width of 250 less 5 pixels on each side.
    if (metrics.horizontalAdvance(text) > 240) text = metrics.elidedText(text, Qt::ElideRight, 240);
    painter->drawText(x, y, text);
    if (i != popup_entries_.size() - 1) {
      painter->save();
      painter->setPen(QColor(20, 22, 23));
      painter->drawLine(QLineF(static_cast<int>(r.left()), y + 5, static_cast<int>(r.right()), y + 5));
      painter->restore();
    }
    y += kRowHeight;
  }
  painter->restore();
}

// Counts from the lower edge of the arrow: with the tip at y 100, a pointer at 130 gives d = 24
// and row 1. Above that edge the result is -1; below the last row it is clamped to an existing
// one.
int InformationMime::RowAt(const QPointF& p) const {
  const int d = static_cast<int>(p.y() - popup_.boundingRect().top()) - 6;
  if (d < 0 || popup_entries_.isEmpty()) return -1;
  int row = d / kRowHeight;
  if (row >= kMaxRows) row = kMaxRows - 1;
  if (row >= popup_entries_.size()) row = popup_entries_.size() - 1;
  return row;
}

// Settles the open bubble first, then looks for a diamond, so a bubble opened here affects the
// host from the next move on.
void InformationMime::OnMouseMove(QMouseEvent* event) {
  const QPointF p = event->pos();
  if (popup_.containsPoint(p, Qt::OddEvenFill)) {
    mParentPlot->setCursor(Qt::ArrowCursor);
    event->setAccepted(false);
    const int row = RowAt(p);
    if (row != -1) {
      hovered_row_ = row;
      mParentPlot->setSelectionRectMode(QCP::srmNone);
      // State is saved only on the way into 2. If the range tools already hold the host in 2,
      // nothing is saved and leaving the bubble keeps it there.
      if (HostState() != 2) {
        saved_state_ = HostState();
        SetHostState(2);
      }
    }
  } else if (!popup_.isEmpty()) {
    // Must come before HostState() is read below, which is meant to see the restored state and not
    // the 2 set for hovering.
    ResetHover();
    popup_.clear();
    mParentPlot->setSelectionRectMode(HostState() == 0 ? QCP::srmNone : QCP::srmCustom);
  }
  bool found = false;
  for (LandMineMark& m : marks_) {
    m.hovered = false;
    if (!found && m.diamond.containsPoint(p, Qt::OddEvenFill)) {
      found = true;
      m.hovered = true;
      popup_ = m.bubble;
      popup_entries_ = m.entries;
      emit HoverIndex(m.key);
    }
  }
  if (popup_.isEmpty() && HostState() == 0) mParentPlot->setCursor(Qt::ClosedHandCursor);
  if (layer() && layer()->visible()) ReplotLayer();
}

void InformationMime::OnMousePress(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && popup_.containsPoint(event->pos(), Qt::OddEvenFill)) {
    selected_row_ = RowAt(event->pos());
    ReplotLayer();
    event->setAccepted(false);
  } else if (event->button() == Qt::RightButton) {
    event->setAccepted(false);
  }
}

// The row is taken from the release point, so a press on one row and a release on another opens
// the second.
void InformationMime::OnMouseRelease(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && popup_.containsPoint(event->pos(), Qt::OddEvenFill)) {
    const int row = RowAt(event->pos());
    if (row != -1) {
      selected_row_ = row;
      emit TriggerIndex(popup_entries_[row].id, popup_entries_);
      OpenDetailWindow();
      // Only after OpenDetailWindow, which reads selected_row_; clearing it earlier would make
      // that call return at once.
      ResetHover();
      popup_.clear();
      ReplotLayer();
    }
    event->setAccepted(false);
  } else if (event->button() == Qt::RightButton) {
    event->setAccepted(false);
  }
}

// -100 stands for no saved state, which makes repeated calls harmless: the host is restored once
// and the row marks are cleared each time.
void InformationMime::ResetHover() {
  if (saved_state_ != -100) {
    SetHostState(saved_state_);
    if (saved_state_ == 0) {
      mParentPlot->setCursor(Qt::ClosedHandCursor);
      mParentPlot->setSelectionRectMode(QCP::srmNone);
    } else {
      mParentPlot->setSelectionRectMode(QCP::srmCustom);
    }
    saved_state_ = -100;
  }
  hovered_row_ = -1;
  selected_row_ = -1;
}

void InformationMime::ClearPopup() {
  popup_.clear();
  // A pointer that left the plot from inside the bubble gives the host its
  // state back, or selection and menus would stay off.
  ResetHover();
  ReplotLayer();
}

void InformationMime::HideDetailWindow() {
  if (detail_) detail_->hide();
}

// The window is built on first use, without a parent, and reused afterwards. It receives all
// entries of the mark, including those past the five visible rows, with the chosen one named by
// id.
void InformationMime::OpenDetailWindow() {
  if (selected_row_ == -1 || selected_row_ >= popup_entries_.size()) return;
  if (!detail_) detail_ = std::make_unique<CStockAnnouncementDetailWidget>(nullptr, services_.info);
  detail_->resize(500, 575);
  if (detail_->isMinimized()) detail_->showNormal();
  common::SetWindowTop(detail_.get());
  QScreen* screen = QGuiApplication::primaryScreen();
  if (mParentPlot && mParentPlot->screen()) screen = mParentPlot->screen();
  if (screen) {
    QRect frame = detail_->frameGeometry();
    frame.moveCenter(screen->geometry().center());
    detail_->move(frame.topLeft());
  }
  detail_->SetTitle(QStringLiteral("个股公告"));
  detail_->show();
  detail_->activateWindow();
  std::list<StockAnnouncementEntry> list;
  for (const StockLandMineEntry& e : popup_entries_) {
    StockAnnouncementEntry a;
    a.hashid = e.id;
    a.url = e.url;
    a.title = e.title;
    a.brief = e.brief;
    a.location = e.location;
    a.publish_time = e.publish_time;
    list.push_back(a);
  }
  detail_->ShowAnnouncements(symbol_.toStdWString(), popup_entries_[selected_row_].id, list);
}
