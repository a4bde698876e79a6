#pragma once
// What the comment and system-notification views share: a frame with a
// black line left and top around a scrolling list that starts with an empty
// text.
#include <QString>

class QFrame;
class QLabel;
class QObject;
class QScrollArea;
class QWidget;

namespace messageui {

struct ListParts {
  QScrollArea* scroll = nullptr;
  QFrame* list = nullptr;
  QLabel* empty = nullptr;
};

// Builds the scroll area (parent: `view`), the list frame and the empty text
// inside `view`'s "WidgetBack".
ListParts BuildListView(QWidget* view, const char* innerName, const char* listName, const char* emptyName,
                        const QString& emptyText);
// Takes the empty text out of the list and ends the list with a stretch.
void RemoveEmptyText(QFrame* list);
// Scrolls to the newest (bottom) message one event-loop turn later.
void ScrollToBottomSoon(QObject* context, QScrollArea* scroll);

}  // namespace messageui
