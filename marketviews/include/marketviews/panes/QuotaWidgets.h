#pragma once
// The legend lines over the K-line chart and its indicator panes, and an
// indicator pane (legend line with a close button over a KQuotaPlot).
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <boost/function.hpp>

#include "marketviews/Export.h"
#include "marketviews/panes/KCustomPlot.h"

class TabBar;

using BarButtonCallback = boost::function<void(int, bool)>;

// The title and one coloured "NAME: value" label per item; labels are made
// when first needed and hidden, never deleted, when a legend has fewer items.
class CHARVELLA_EXPORT LegendLine : public QWidget {
 public:
  void SetLegend(const QuotaLegend& legend);
  const QuotaLegend& Legend() const { return legend_; }
  QLabel* TitleLabel() const { return title_; }
  const QList<QLabel*>& ItemLabels() const { return labels_; }
  // The text of an item as the bar shows it.
  static QString ItemText(const QuotaLegendItem& item, std::uint64_t divisor);

 protected:
  LegendLine(const BarButtonCallback& callback, QWidget* parent);
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Fits the shown texts into the line's room before the buttons: 100 px
  // columns where they all fit, else each text as wide as itself, else
  // without the title, else in a type up to 3 px smaller; only a line too
  // short even for that cuts texts.
  void FitTexts();

  QuotaLegend legend_;
  QHBoxLayout* legend_layout_ = nullptr;
  QLabel* title_ = nullptr;
  QList<QLabel*> labels_;
  BarButtonCallback callback_;
  TabBar* tab_bar_ = nullptr;
  bool title_wanted_ = true;  // false while the owner hides the legend
};

// The main chart's legend line with zoom-in (1), zoom-out (2) and reset (4).
class CHARVELLA_EXPORT KKBarWidget : public LegendLine {
 public:
  KKBarWidget(const BarButtonCallback& callback, QWidget* parent);
  void SetLegendVisible(bool visible);
};

// An indicator pane's legend line with its close button (1).
class CHARVELLA_EXPORT QuotaBarWidget : public LegendLine {
 public:
  QuotaBarWidget(const BarButtonCallback& callback, QWidget* parent);
};

class CHARVELLA_EXPORT KQuotaWidget : public QWidget {
 public:
  KQuotaWidget(const boost::function<void(int)>& close_callback, stock::IKLineController* controller,
               QWidget* parent, QCPMarginGroup* margin_group);
  void SetQuota(int flag);
  int GetQuota() const { return flag_; }
  void SetTickLabelsVisible(bool visible);
  QuotaBarWidget* Bar() const { return bar_; }
  KQuotaPlot* Plot() const { return plot_; }
  void OnBarClicked(int id, bool checked);

 private:
  QuotaBarWidget* bar_ = nullptr;
  int flag_ = 0;
  stock::IKLineController* controller_;
  KQuotaPlot* plot_ = nullptr;
  QCPMarginGroup* margin_group_;
  boost::function<void(int)> close_callback_;
};
