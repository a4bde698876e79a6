#include "account/AccountSupport.h"

#include <QFileDialog>

#include "base/TaskManager.h"
#include "usercenter/UserCenter.h"

namespace accountui {

namespace {

std::function<IUserCenter*()>& UsersSource() {
  static std::function<IUserCenter*()> source = [] { return GetUserCenter(); };
  return source;
}

FileChooser& Chooser() {
  static FileChooser chooser = [](QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
  };
  return chooser;
}

std::function<void(std::function<void()>)>& Runner() {
  static std::function<void(std::function<void()>)> runner = [](std::function<void()> work) {
    base::TaskManagerInstance().AddTask(std::move(work));
  };
  return runner;
}

}  // namespace

IUserCenter* Users() { return UsersSource()(); }
void SetUsersForTest(std::function<IUserCenter*()> users) { UsersSource() = std::move(users); }

QString ChooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
  return Chooser()(parent, caption, folder, filter);
}
void SetFileChooserForTest(FileChooser chooser) { Chooser() = std::move(chooser); }

void RunTask(std::function<void()> work) { Runner()(std::move(work)); }
void SetTaskRunnerForTest(std::function<void(std::function<void()>)> runner) { Runner() = std::move(runner); }

QString DefaultHeadPicture(int sex) {
  switch (sex) {
    case 1:
      return PersonalPicture("default_header_man.png");
    case 2:
      return PersonalPicture("default_header_woman.png");
    default:
      return PersonalPicture("default_header_other.png");
  }
}

}  // namespace accountui
