#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>

#include "widgets/Export.h"
#include "widgets/framework/WebLinkText.h"

class QLabel;
class QWidget;

// Helpers the widgets of the whole client share: calendar arithmetic, unique
// time stamps, the minute index of a trading day, rich-text escaping,
// re-applying style sheets, and placing windows on screens.
//
// Screen numbers count from 1 (the first screen); 0 means all screens, -1
// the last screen, and a number above the screen count the first screen.
namespace FennimorUtil {

enum PositionInScreen { CenterOfScreen = 0, TopRightOfScreen = 1 };

// Days of the month; 31 also for months outside 1 to 12.
FENNIMOR_EXPORT unsigned short DayofMonth(int year, int month);
// 1 Monday to 7 Sunday; 0 for a date that does not exist.
FENNIMOR_EXPORT int CalDayofWeek(int year, int month, int day);
// The local time as 17 digits, "yyyyMMddhhmmsszzz", for unique names.
FENNIMOR_EXPORT QString ConstructDataString();
// The minute index (0 to 241) of a time HHMM in the trading periods
// 09:30-11:30 and 13:00-15:00; -1 outside them.
FENNIMOR_EXPORT int CalcIndexVarTime(unsigned int time);
// Outside text as rich text: everything escaped, only plain links to web
// addresses kept (EscapeKeepingWebLinks).
FENNIMOR_EXPORT QString TranslationContent(const QString& content);
// The one way an address from outside reaches the desktop's browser (a
// label's link, a page the built-in browser does not show): a web address
// (IsWebLink) goes to `open`; anything else is logged and dropped, as
// refused by `where` when it is given.  Whether it was handed on.
FENNIMOR_EXPORT bool OpenWebLink(const QString& link, const std::function<void(const QUrl& url)>& open,
                                 const wchar_t* where = nullptr);
// Outside text in a label, shown as it reads: the label becomes plain text
// for good (a rich-text label loads every file its text names).
FENNIMOR_EXPORT void SetPlainText(QLabel* label, const QString& text);
// Outside text as a tooltip: Qt shows a tooltip that looks like markup
// (Qt::mightBeRichText) as rich text, so such a text comes back escaped in
// a paragraph; any other text as it is.
FENNIMOR_EXPORT QString PlainToolTip(const QString& text);
// Sets the widget's style sheet again so that selectors on dynamic
// properties are evaluated anew after a property changed.
FENNIMOR_EXPORT void ResetStyleSheet(QWidget* widget);
// The sub-folder `name` of `dir` (created when missing); `dir` itself when
// it can be neither entered nor created.
FENNIMOR_NO_EXPORT QString PathAppend(const QString& dir, const QString& name);
// `file` inside the application's folder; the first argument is not used.
FENNIMOR_NO_EXPORT QString FilePath(const QString& unused, const QString& file);
FENNIMOR_EXPORT QPoint MoveToCenter(int screen);
FENNIMOR_EXPORT void MoveWidgetToCenter(QWidget* widget, int screen);
FENNIMOR_NO_EXPORT void MoveWidget(QWidget* widget, int screen, PositionInScreen position);
// Centres `widget` over `reference`, kept wholly on the reference's screen.
FENNIMOR_EXPORT void MoveAppointWidget(QWidget* reference, QWidget* widget);
// The top-left corner nearest to `rect`'s that keeps the rectangle inside the
// available geometry (work area) of the screen under its centre, else of the
// nearest screen; one larger than that area keeps its left and top edges in it.
FENNIMOR_EXPORT QPoint KeepOnScreen(const QRect& rect);
// Moves the top-level `widget` by KeepOnScreen of its frame rectangle.
FENNIMOR_EXPORT void KeepWidgetOnScreen(QWidget* widget);
// The taskbar is the strip of the primary screen that is not available to
// windows: its edge (1 top, 2 right, 3 bottom, 4 left; 4 without one), its
// height and its width (0 without one).
FENNIMOR_EXPORT int MissionToolBar();
FENNIMOR_EXPORT int MissionToolHeight();
FENNIMOR_EXPORT int MissionToolWidth();
// Index (from 0) of the first screen the widget's rectangle overlaps; -1
// when it lies off every screen.
FENNIMOR_EXPORT int CheckWidgetScreen(const QWidget* widget);
// Installs Qt's own Chinese texts (file dialogs, standard buttons) on the
// application; false when they are not installed on this machine.
FENNIMOR_EXPORT bool InstallQtTranslations();
FENNIMOR_NO_EXPORT int ScreentIndex(int index);
// Turns input methods on for the widget and all its descendants.
FENNIMOR_NO_EXPORT void EndowInput(QWidget* widget);

}  // namespace FennimorUtil
