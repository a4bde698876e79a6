// Painting and scrolling a long market list page by page, offscreen: a
// CustomTableView of 5000 rows x 20 columns with 3 frozen columns, the
// flashing delegate and the section report, beside a plain QTableView with
// QStyledItemDelegate over the same model.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include "BenchRatio.h"
#include "widgets/table/CustomTableDelegate.h"
#include "widgets/table/CustomTableModel.h"
#include "widgets/table/CustomTableView.h"

namespace {

constexpr int kRows = 5000;
constexpr int kColumns = 20;

class QuoteModel : public CustomTableModel {
 public:
  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : kRows; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : kColumns;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    switch (role) {
      case Qt::DisplayRole:
        return QString::number(index.row() * 0.37 + index.column(), 'f', 2);
      case Qt::TextAlignmentRole:
        return GetColumAilgnment(index.column());
      case Qt::ForegroundRole:
        return (index.row() + index.column()) % 2 ? QColor(255, 60, 57) : QColor(0, 230, 0);
      case Qt::BackgroundRole:
        if (index.row() == GetHoverRow()) return GetHoverColor();
        return {};
      default:
        return {};
    }
  }
  // One cell in seven flashes on every paint: the worst case of a busy market.
  int GetItmeChangeColor(int row, int column) override { return (row * kColumns + column) % 7 == 0; }
};

// Rows a page: both views are 800 px tall with 30 px rows, and both turn the
// same pages (their scroll bars' own page steps differ by a row).
constexpr int kPageRows = 25;

// Scrolls from the top to the bottom one page at a time, painting each page.
void PageThrough(benchmark::State& state, QTableView& view) {
  QScrollBar* bar = view.verticalScrollBar();
  const int unit = view.verticalScrollMode() == QAbstractItemView::ScrollPerPixel ? 30 : 1;
  int pages = 0;
  for (auto _ : state) {
    pages = 0;
    for (int row = 0; row < kRows; row += kPageRows, ++pages) {
      bar->setValue(row * unit);
      benchmark::DoNotOptimize(view.grab());
    }
    bar->setValue(0);
  }
  state.counters["pages"] = pages;
}

void BM_CustomTableView(benchmark::State& state) {
  QuoteModel model;
  CustomTableView view(true);
  CustmoTableDelegate delegate;
  view.SetItemDelegate(&delegate);
  view.SetDefaultRowHeight(30);
  view.SetCustomModel(&model, nullptr, 3);
  view.resize(1280, 800);
  view.show();
  QApplication::processEvents();
  PageThrough(state, view);
}

void BM_PlainTableView(benchmark::State& state) {
  QuoteModel model;
  QTableView view;
  QStyledItemDelegate delegate;
  view.setItemDelegate(&delegate);
  view.verticalHeader()->setDefaultSectionSize(30);
  view.verticalHeader()->hide();
  view.setModel(&model);
  view.resize(1280, 800);
  view.show();
  QApplication::processEvents();
  PageThrough(state, view);
}

BENCHMARK(BM_CustomTableView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunWithRatios(argc, argv, {{"BM_CustomTableView", "BM_PlainTableView"}});
}
