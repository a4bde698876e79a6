/*
 * Builds the services the account windows work through. The constructor supplies the file dialog
 * and the task runner, ServicesOf adds the frame's user centre and personal centre opener, and
 * DefaultHeadPicture names a picture by sex.
 */
#include "account/AccountSupport.h"

#include <QFileDialog>

#include "base/TaskManager.h"
#include "widgets/personal/CPersonalCenter.h"

namespace accountui {

Services::Services()
    : chooseFile([](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
      }),
      runTask([](std::function<void()> work) { base::TaskManagerInstance().AddTask(std::move(work)); }) {}

Services ServicesOf(const shell::Services& frame) {
  Services services;
  services.users = frame.users;
  // The frame is captured by value, so the opener does not depend on the lifetime of the reference
  // passed in.
  services.openPersonalCentre = [frame](QWidget* anchor, unsigned long uid) {
    CPersonalCenter::CreatPersonalCenter(frame, anchor, uid);
  };
  return services;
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
