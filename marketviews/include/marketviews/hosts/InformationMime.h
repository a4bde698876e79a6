#pragma once
// Announcement marks on the K-line chart: the land-mine notices of the
// current stock from the last two years as blue diamonds above their bars,
// a bubble list per diamond and the announcement window on a row click.  One
// item on a buffered layer of its own; mouse input comes from the host.
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>
#include <string>

#include <qcustomplot.h>

#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/hosts/HostServices.h"
#include "newscenter/StockLandMine.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/CurrentStock.h"

class KKWidget;
class QMouseEvent;
class CStockAnnouncementDetailWidget;

struct CHARVELLA_EXPORT LandMineMark {
  bool hovered = false;
  double key = 0;
  QPolygonF diamond;
  QPolygonF bubble;
  QVector<StockLandMineEntry> entries;
};

// A square of side `size` turned by 45 degrees about `centre`.
CHARVELLA_EXPORT QPolygonF MakeDiamond(const QPointF& centre, double size);
// The bubble under `tip` for `rows` rows, kept inside x >= 0 and `bounds`' right.
CHARVELLA_EXPORT QPolygonF MakePopupPolygon(const QPointF& tip, int rows, const QRectF& bounds);
// "yyyy/MM/dd title", the date in China time.
CHARVELLA_EXPORT QString LandMineRowText(const StockLandMineEntry& entry);

class CHARVELLA_EXPORT InformationMime : public QCPLayerable,
                                         public IStockLandMineObserve,
                                         public stock::IKLineObserve,
                                         public ICurrentStockObserver {
  Q_OBJECT
 public:
  InformationMime(QCustomPlot* plot, KKWidget* host,
                  const stock::ChartHostServices& services);
  ~InformationMime() override;

  // Land-mine subject's thread: copies the record to the GUI thread.
  void OnUpdate(const StockLandMine& record) override;
  void OnUpdate(stock::KLineDataContainer* container) override { container_ = container; }
  void OnUpdate(const CurrentStockItem& item) override;

  void RequestLandMines();
  void UpdateMarks();
  void ClearPopup();
  void HideDetailWindow();
  bool IsPopupHovered() const { return hovered_row_ != -1; }

  void OnMousePress(QMouseEvent* event);
  void OnMouseMove(QMouseEvent* event);
  void OnMouseRelease(QMouseEvent* event);

  const QVector<LandMineMark>& Marks() const { return marks_; }
  const QPolygonF& Popup() const { return popup_; }
  const QVector<StockLandMineEntry>& PopupEntries() const { return popup_entries_; }
  int HoveredRow() const { return hovered_row_; }
  int SelectedRow() const { return selected_row_; }
  const StockLandMine& LandMines() const { return land_mines_; }
  CStockAnnouncementDetailWidget* DetailWindow() const { return detail_.get(); }

 signals:
  void HoverIndex(double index);
  void TriggerIndex(std::wstring id, QVector<StockLandMineEntry> entries);

 protected:
  void applyDefaultAntialiasingHint(QCPPainter*) const override {}
  void draw(QCPPainter* painter) override;

 private:
  void Accept(const StockLandMine& record);
  void DrawPopup(QCPPainter* painter);
  int RowAt(const QPointF& p) const;
  void ResetHover();
  void OpenDetailWindow();
  void ReplotLayer();
  int HostState() const;
  void SetHostState(int state);

  int saved_state_ = -100;
  int hovered_row_ = -1;
  int selected_row_ = -1;
  QString symbol_;
  QPolygonF popup_;
  QVector<StockLandMineEntry> popup_entries_;
  QVector<LandMineMark> marks_;
  StockLandMine land_mines_;
  KKWidget* host_;
  stock::KLineDataContainer* container_ = nullptr;
  // Made on first use; it goes with the item.
  std::unique_ptr<CStockAnnouncementDetailWidget> detail_;
  stock::ChartHostServices services_;
  lumisk::GuiGuard guard_;
  // The subjects it attached to, detached from in the destructor.
  IStockLandMine* land_subject_ = nullptr;
  ICurrentStock* current_subject_ = nullptr;
};
