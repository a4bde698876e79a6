#pragma once
// What the account windows share: the user centre they talk to, the one
// place a picture file is chosen, and where picture work runs.  Tests
// replace each of them; an empty function puts the real one back.
#include <functional>

#include <QString>

class IUserCenter;
class QWidget;

namespace accountui {

// The user centre (null after its teardown).
IUserCenter* Users();
void SetUsersForTest(std::function<IUserCenter*()> users);

// A file chosen by the user in a dialog (empty when cancelled).
using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                          const QString& filter)>;
QString ChooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
void SetFileChooserForTest(FileChooser chooser);

// Runs `work` off the GUI thread (a task of the task manager).
void RunTask(std::function<void()> work);
void SetTaskRunnerForTest(std::function<void(std::function<void()>)> runner);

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
