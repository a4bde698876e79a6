#pragma once
// What the account windows share: the services they are handed (the user
// centre they talk to, the one place a picture file is chosen, where picture
// work runs) and their pictures and texts.
#include <functional>

#include <QString>

#include "widgets/framework/ShellServices.h"

class IUserCenter;
class QWidget;

namespace accountui {

// A file chosen by the user in a dialog (empty when cancelled).
using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                          const QString& filter)>;

// The account windows' services, handed to each window when it is made;
// tests hand fakes.  The file chooser and the task runner default to the
// desktop's file dialog and the task manager.
struct Services {
  // The user centre (null after its teardown).
  std::function<IUserCenter*()> users = [] { return static_cast<IUserCenter*>(nullptr); };
  FileChooser chooseFile;
  // Runs `work` off the GUI thread.
  std::function<void(std::function<void()> work)> runTask;
  // Opens a user's personal centre on the screen of `anchor`.
  std::function<void(QWidget* anchor, unsigned long uid)> openPersonalCentre = [](QWidget*, unsigned long) {};
  Services();
};

// The account windows' services over the frame's.
Services ServicesOf(const shell::Services& frame);

// The picture folder of the personal data.
inline QString PersonalPicture(const char* name) {
  return QStringLiteral(":/personalData/Resources/personaldata/") + QString::fromLatin1(name);
}

// UTF-8 text of the account windows.
inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A picture of the personal data as a style sheet's url(...).
inline QString Image(const char* name) { return QStringLiteral("url(") + PersonalPicture(name) + ")"; }

// The default head picture of a sex: 1 man, 2 woman, anything else other.
QString DefaultHeadPicture(int sex);

}  // namespace accountui
