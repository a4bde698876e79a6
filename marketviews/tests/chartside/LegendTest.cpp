/*
 * Checks the legend by painting widgets and cells into images or laying them out: which pixel rows
 * an icon fills, where the entries stand, and that a cell looks the same with and without focus.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

#include "marketviews/chartside/Legend.h"

namespace {

struct IconCase {
  int height;
  int style;
  int firstRow, lastRow;  // painted rows
};

TEST(LegendTest, IconPaintsItsRows) {
  // Style 0 is a line two rows thick at the middle, style 1 about half the height, style 2 all of
  // it. Odd heights are listed because halving rounds: 21 puts the line on rows 10 and 11, and
  // makes the style 1 block 11 rows instead of 10.
  const IconCase cases[] = {{20, 0, 9, 10}, {21, 0, 10, 11}, {20, 1, 5, 14}, {21, 1, 5, 15}, {20, 2, 0, 19}};
  const QColor colour(255, 55, 88);
  for (const IconCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << " style " << c.style);
    LegendIcon icon(c.style, colour);
    icon.setFixedSize(15, c.height);
    const QImage image = icon.grab().toImage();
    for (int row = 0; row < c.height; ++row) {
      const bool painted = image.pixelColor(7, row) == colour;
      EXPECT_EQ(painted, row >= c.firstRow && row <= c.lastRow) << "row " << row;
    }
  }
}

TEST(LegendTest, EntriesSitRightInTheOrderAdded) {
  LegendWidget legend;
  legend.resize(400, 24);
  QLabel* first = legend.AddItem(0, Qt::red);
  QLabel* second = legend.AddItem(1, Qt::green);
  QLabel* third = legend.AddItem(0, Qt::blue);
  first->setText("MA5");
  second->setText("VOL");
  third->setText("MA10");
  EXPECT_EQ(first->objectName(), "LegendItemName");
  legend.grab();  // lays it out
  // The label's parent is the whole entry, so gaps are measured between entries and not between
  // texts.
  QWidget* a = first->parentWidget();
  QWidget* b = second->parentWidget();
  QWidget* c = third->parentWidget();
  EXPECT_LT(a->x(), b->x());
  EXPECT_EQ(b->x() - (a->x() + a->width()), 5);
  EXPECT_EQ(c->x() - (b->x() + b->width()), 5);
  EXPECT_EQ(c->x() + c->width(), legend.width() - 10);
}

QImage PaintCell(QStyledItemDelegate& delegate, QListView& view, const QModelIndex& index, bool focus) {
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.rect = QRect(0, 0, 120, 24);
  option.state |= QStyle::State_Selected | QStyle::State_Active | QStyle::State_Enabled;
  if (focus) option.state |= QStyle::State_HasFocus;
  option.features |= QStyleOptionViewItem::HasDisplay;
  QImage image(120, 24, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  delegate.paint(&painter, option, index);
  return image;
}

TEST(LegendTest, DelegateDrawsNoFocusFrame) {
  QStandardItemModel model;
  model.appendRow(new QStandardItem("600000"));
  QListView view;
  view.setModel(&model);
  const QModelIndex index = model.index(0, 0);
  QStyledItemDelegate plain;
  NoFocusDelegate noFocus;
  // The plain delegate without focus is the reference; selection stays on in all three pictures,
  // so focus alone could make a difference.
  const QImage unfocused = PaintCell(plain, view, index, false);
  EXPECT_EQ(PaintCell(noFocus, view, index, true), unfocused);
  EXPECT_EQ(PaintCell(noFocus, view, index, false), unfocused);
}

}  // namespace
