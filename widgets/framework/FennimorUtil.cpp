/*
 * Small helpers shared by widget code: dates in China time, handling of text and links from
 * outside, and placing windows on the desktop's screens. The functions keep no state of their own;
 * each call asks Qt again for the screens, so a changed monitor layout counts from the next call.
 * Taskbar questions go through PrimaryTaskbar to TaskbarOf, which compares a screen's full area
 * with its work area. The placing functions compute in global coordinates and use the widget's
 * current size, so a widget has to be sized before it is placed.
 */
#include "widgets/framework/FennimorUtil.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "Taskbar.h"
#include "base/ProgramLog.h"
#include "common/MarketStatus.h"
#include "common/TimeUtils.h"
#include "widgets/framework/ChinaTime.h"

namespace FennimorUtil {

namespace detail {

// Finds the taskbar as the widest strip that the work area a leaves free inside the screen g. With
// g 1920×1080 at (0, 0) and a 1920×1040 at (0, 0), only bottom is above zero, at 40: the edge
// becomes 3 and the rectangle (0, 1040, 1920, 40). An invalid rectangle, or no strip wider than
// zero, returns the bar as constructed.
Taskbar TaskbarOf(const QRect& g, const QRect& a) {
  Taskbar bar;
  if (!g.isValid() || !a.isValid()) return bar;
  const int x = g.x(), y = g.y(), w = g.width(), h = g.height();
  const int ax = a.x(), ay = a.y(), aw = a.width(), ah = a.height();
  // Thickness of each strip, in edge order.
  const int top = ay - y;
  const int right = (x + w) - (ax + aw);
  const int bottom = (y + h) - (ay + ah);
  const int left = ax - x;
  const QRect strips[] = {QRect(x, y, w, top), QRect(ax + aw, y, right, h), QRect(x, ay + ah, w, bottom),
                          QRect(x, y, left, h)};
  const int thickness[] = {top, right, bottom, left};
  int widest = 0;
  for (int i = 0; i < 4; ++i) {
    // The strict comparison lets the earlier edge win a tie, and skips strips of zero or negative
    // thickness.
    if (thickness[i] > widest) {
      widest = thickness[i];
      // Edges count from 1: top, right, bottom, left.
      bar.edge = i + 1;
      bar.rect = strips[i];
    }
  }
  return bar;
}

}  // namespace detail

namespace {

QList<QScreen*> Screens() { return QGuiApplication::screens(); }

detail::Taskbar PrimaryTaskbar() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return detail::Taskbar();
  return detail::TaskbarOf(screen->geometry(), screen->availableGeometry());
}

// Rounds a / b to the nearest integer.
int RoundDiv(int a, int b) { return qRound(double(a) / double(b)); }

// The native window knows its screen; before one exists, the screen under the widget's centre is
// taken, then the primary one. The result is null only when there is no primary screen.
QScreen* ScreenOf(const QWidget* widget) {
  const QWidget* window = widget->window();
  QScreen* screen = nullptr;
  if (window->windowHandle()) screen = window->windowHandle()->screen();
  if (!screen) screen = QGuiApplication::screenAt(widget->mapToGlobal(widget->rect().center()));
  return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

// Century years are leap years only when divisible by 400: February has 28 days in 1900 and 29 in
// 2000. A month outside 1 to 12 gives 31.
unsigned short DayofMonth(int year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    default: return 31;
  }
}

// Monday is 1 and Sunday 7; 0 marks a date that does not exist, such as 30 February.
int CalDayofWeek(int year, int month, int day) {
  const QDate date(year, month, day);
  return date.isValid() ? date.dayOfWeek() : 0;
}

// Seventeen digits of local time down to the millisecond; two calls within the same millisecond
// return the same string.
QString ConstructDataString() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
}

// The fixed offset makes the result independent of the desktop's time zone.
QDateTime ChinaTime(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, static_cast<int>(common::kChinaUtcOffsetSeconds));
}

// Only the low 32 bits count as seconds; whatever the upper half holds is dropped, so 0x100000005
// reads as 5.
QDateTime FlashTime(std::uint64_t field) { return ChinaTime(static_cast<std::int64_t>(field & 0xffffffffull)); }

QDateTime ServerNow() { return ChinaTime(common::GetCurrentServerTime()); }

QDate ServerToday() { return ServerNow().date(); }

int CalcIndexVarTime(unsigned int t) {
  // The comparison is unsigned and comes before the cast, so a huge t gives -1 rather than turning
  // into a negative int.
  return t > static_cast<unsigned>(stock::kAfternoonCloseTime) ? -1 : stock::TradingMinuteSlot(static_cast<int>(t));
}

QString TranslationContent(const QString& content) { return EscapeKeepingWebLinks(content); }

void SetPlainText(QLabel* label, const QString& text) {
  // The format is set first, so the label never interprets the new text as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

// Tool tips detect rich text by themselves. Text that looks like markup is therefore escaped into
// HTML that shows it literally, with its spaces and line breaks kept; other text passes unchanged.
QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

bool OpenWebLink(const QString& link, const std::function<void(const QUrl& url)>& open, const wchar_t* where) {
  const QUrl url(link, QUrl::TolerantMode);
  // Other schemes (file:, a desktop handler's) would start local programs.
  if (!IsWebLink(url)) {
    if (where) {
      WriteProgramLogNoMask(L"%s refused: %s", where, link.toStdWString().c_str());
    } else {
      WriteProgramLogNoMask(L"链接不是网页地址，未打开：%s", link.toStdWString().c_str());
    }
    return false;
  }
  // True means that the link was accepted, even when no open callback was given.
  if (open) open(url);
  return true;
}

void ResetStyleSheet(QWidget* widget) {
  if (!widget) return;
  // Setting the same sheet again makes Qt evaluate its selectors anew, which is needed after a
  // property they test has changed.
  widget->setStyleSheet(widget->styleSheet());
}

// Enters the sub-folder, creating it if needed. mkdir makes one level only, so dir must exist; on
// failure the caller gets dir itself, not an empty path.
QString PathAppend(const QString& dir, const QString& name) {
  QDir folder(dir);
  if (folder.cd(name)) return folder.absolutePath();
  if (folder.mkdir(name) && folder.cd(name)) return folder.absolutePath();
  return QDir(dir).absolutePath();
}

QString FilePath(const QString&, const QString& file) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(file);
}

// Screens count from 1, -1 is the last one and 0 the mean of all centres. Two 1920×1080 screens
// side by side have centres at x 959 and 2879, so 0 gives x 1919. A number above the screen count
// falls back to the first screen.
QPoint MoveToCenter(int screen) {
  const QList<QScreen*> screens = Screens();
  if (screens.isEmpty()) return QPoint(0, 0);
  if (screen > screens.size()) screen = 1;
  if (screen == -1) return screens.last()->geometry().center();
  if (screen == 0) {
    int sx = 0, sy = 0;
    for (QScreen* s : screens) {
      sx += s->geometry().center().x();
      sy += s->geometry().center().y();
    }
    return QPoint(RoundDiv(sx, screens.size()), RoundDiv(sy, screens.size()));
  }
  if (screen == 1 || screen == 2) return screens.at(screen - 1)->geometry().center();
  return QPoint(0, 0);
}

void MoveWidgetToCenter(QWidget* widget, int screen) {
  if (!widget) return;
  widget->move(MoveToCenter(screen) - widget->rect().center());
}

void MoveWidget(QWidget* widget, int screen, PositionInScreen position) {
  if (!widget) return;
  const QList<QScreen*> screens = Screens();
  if (screens.isEmpty()) return;
  if (screen > screens.size()) screen = 1;
  QRect area;
  if (screen == -1) {
    area = screens.last()->geometry();
  } else if (screen == 0) {
    // Here 0 means the rectangle around all screens, not the mean of their centres.
    area = QGuiApplication::primaryScreen()->virtualGeometry();
  } else if (screen == 1 || screen == 2) {
    area = screens.at(screen - 1)->geometry();
  }
  if (position == CenterOfScreen) {
    widget->move(area.center() - widget->rect().center());
  } else if (position == TopRightOfScreen) {
    widget->move(area.x() + area.width() - widget->width(), area.y());
  }
}

void MoveAppointWidget(QWidget* reference, QWidget* widget) {
  if (!reference || !widget) return;
  const QRect screen = ScreenOf(reference)->geometry();
  QPoint target = reference->mapToGlobal(reference->rect().center() - widget->rect().center());
  // Every edge stays on the reference's screen; a widget larger than the
  // screen keeps its left and top edges on it.
  const int right = screen.x() + screen.width();
  const int bottom = screen.y() + screen.height();
  // Right and bottom are corrected first so that left and top have the last word: a widget 2000
  // wide on a 1920 screen at 0 goes to -80, then to 0.
  if (target.x() + widget->width() >= right) target.setX(right - widget->width());
  if (target.x() < screen.x()) target.setX(screen.x());
  if (target.y() + widget->height() >= bottom) target.setY(bottom - widget->height());
  if (target.y() < screen.y()) target.setY(screen.y());
  widget->move(target);
}

// The rectangle's centre chooses the screen; the position is then clamped to that screen's work
// area, with left and top winning when the rectangle is too large.
QPoint KeepOnScreen(const QRect& rect) {
  const QList<QScreen*> screens = Screens();
  if (screens.isEmpty()) return rect.topLeft();
  const QPoint centre = rect.center();
  QScreen* screen = QGuiApplication::screenAt(centre);
  if (!screen) {
    // Off every screen: the one whose work area lies closest.
    long long best = -1;
    for (QScreen* candidate : screens) {
      const QRect a = candidate->availableGeometry();
      // Zero while the centre lies within the area's columns, otherwise the gap to the nearer
      // side: with the right edge at 1919, a centre at 2019 gives 100. The wide type keeps the
      // squares from overflowing.
      const long long dx = std::max({a.left() - centre.x(), 0, centre.x() - a.right()});
      const long long dy = std::max({a.top() - centre.y(), 0, centre.y() - a.bottom()});
      const long long distance = dx * dx + dy * dy;
      if (best < 0 || distance < best) {
        best = distance;
        screen = candidate;
      }
    }
  }
  const QRect area = screen->availableGeometry();
  QPoint target = rect.topLeft();
  if (target.x() + rect.width() > area.x() + area.width()) target.setX(area.x() + area.width() - rect.width());
  if (target.x() < area.x()) target.setX(area.x());
  if (target.y() + rect.height() > area.y() + area.height()) target.setY(area.y() + area.height() - rect.height());
  if (target.y() < area.y()) target.setY(area.y());
  return target;
}

void KeepWidgetOnScreen(QWidget* widget) {
  if (!widget) return;
  // For a window, pos() is the corner of its frame, so the frame's size belongs with it; the title
  // bar then stays on screen too.
  const QPoint target = KeepOnScreen(QRect(widget->pos(), widget->frameGeometry().size()));
  if (target != widget->pos()) widget->move(target);
}

int MissionToolBar() { return PrimaryTaskbar().edge; }

// This is the thickness only for a bar at the top or bottom; for one at the side it is the
// screen's full height.
int MissionToolHeight() { return PrimaryTaskbar().rect.height(); }

int MissionToolWidth() { return PrimaryTaskbar().rect.width(); }

// Returns an index from 0, unlike the screen numbers MoveToCenter takes. A widget across two
// screens gets the lower index, one off every screen -1.
int CheckWidgetScreen(const QWidget* widget) {
  if (!widget) return -1;
  const QRect rect(widget->pos(), widget->size());
  const QList<QScreen*> screens = Screens();
  for (int i = 0; i < screens.size(); ++i) {
    if (screens.at(i)->geometry().intersects(rect)) return i;
  }
  return -1;
}

int ScreentIndex(int) { return 0; }

void EndowInput(QWidget* widget) {
  if (!widget) return;
  widget->setAttribute(Qt::WA_InputMethodEnabled);
  // Reaches descendants at any depth, but only those that exist now; children added later need
  // another call.
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    if (!child->testAttribute(Qt::WA_InputMethodEnabled)) child->setAttribute(Qt::WA_InputMethodEnabled);
  }
}

bool InstallQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // The UI is Chinese whatever the desktop's locale, so Qt's dialogs are too.
  auto translator = std::make_unique<QTranslator>(app);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
    return false;
  // The application, as parent, owns the translator from here on; when loading fails, the
  // unique_ptr deletes it instead.
  return QCoreApplication::installTranslator(translator.release());
}

}  // namespace FennimorUtil
