#include "account/AccountSupport.h"

#include <QFileDialog>

#include "base/TaskManager.h"
#include "usercenter/UserCenter.h"

namespace accountui {

namespace {

IUserCenter* FactoryUsers() { return GetUserCenter(); }

QString DialogChoice(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

void TaskRunner(std::function<void()> work) { base::TaskManagerInstance().AddTask(std::move(work)); }

std::function<IUserCenter*()>& UsersSource() {
  static std::function<IUserCenter*()> source = FactoryUsers;
  return source;
}

FileChooser& Chooser() {
  static FileChooser chooser = DialogChoice;
  return chooser;
}

std::function<void(std::function<void()>)>& Runner() {
  static std::function<void(std::function<void()>)> runner = TaskRunner;
  return runner;
}

}  // namespace

IUserCenter* Users() { return UsersSource()(); }
void SetUsersForTest(std::function<IUserCenter*()> users) {
  UsersSource() = users ? std::move(users) : FactoryUsers;
}

QString ChooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
  return Chooser()(parent, caption, folder, filter);
}
void SetFileChooserForTest(FileChooser chooser) { Chooser() = chooser ? std::move(chooser) : DialogChoice; }

void RunTask(std::function<void()> work) { Runner()(std::move(work)); }
void SetTaskRunnerForTest(std::function<void(std::function<void()>)> runner) {
  Runner() = runner ? std::move(runner) : TaskRunner;
}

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
