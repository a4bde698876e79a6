/*
 * Builds a scrolling column in its empty state and adapts it once messages arrive. BuildListView
 * returns the parts; RemoveEmptyText needs the list frame while the empty text is still its first
 * layout item, and ScrollToBottomSoon is for use after rows are added.
 */
#include "messageui/MessageListView.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace messageui {
namespace {

QVBoxLayout* Column(QWidget* widget, int left = 0, int top = 0) {
  QVBoxLayout* layout = new QVBoxLayout(widget);
  layout->setSpacing(0);
  layout->setContentsMargins(left, top, 0, 0);
  return layout;
}

}  // namespace

ListParts BuildListView(QWidget* view, const char* innerName, const char* listName, const char* emptyName,
                        const QString& emptyText) {
  ListParts parts;
  QWidget* back = new QWidget(view);
  back->setObjectName("WidgetBack");
  Column(view)->addWidget(back);

  parts.scroll = new QScrollArea(view);
  parts.scroll->setFrameShape(QFrame::NoFrame);
  parts.scroll->setWidgetResizable(true);
  parts.scroll->setObjectName("scrollArea");
  parts.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  parts.scroll->setContextMenuPolicy(Qt::NoContextMenu);
  parts.scroll->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

  QWidget* inner = new QWidget;
  if (innerName) inner->setObjectName(innerName);
  parts.list = new QFrame(inner);
  parts.list->setObjectName(listName);
  Column(inner)->addWidget(parts.list);
  parts.empty = new QLabel(emptyText, parts.list);
  parts.empty->setObjectName(emptyName);
  parts.empty->setAlignment(Qt::AlignCenter);
  Column(parts.list)->addWidget(parts.empty);
  parts.scroll->setWidget(inner);
  // The one-pixel left and top margins leave a strip of "WidgetBack" uncovered: the line beside
  // the list.
  Column(back, 1, 1)->addWidget(parts.scroll);
  return parts;
}

void RemoveEmptyText(QFrame* list) {
  QVBoxLayout* layout = static_cast<QVBoxLayout*>(list->layout());
  // Call this once: takeAt(0) takes whatever comes first. It hands over the layout item, not the
  // widget, so each is deleted separately.
  QLayoutItem* first = layout->takeAt(0);
  if (first && first->widget()) {
    first->widget()->hide();
    first->widget()->setParent(nullptr);
    first->widget()->deleteLater();
  }
  delete first;
  layout->addStretch(1);
}

void ScrollToBottomSoon(QObject* context, QScrollArea* scroll) {
  // The zero timer lets a new row's pending layout run before maximum() is read. `scroll` must
  // live as long as `context`, whose death cancels the call.
  QTimer::singleShot(0, context, [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); });
}

}  // namespace messageui
