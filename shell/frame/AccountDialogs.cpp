/*
 * Fetches a shared dialog, places it and runs it with exec(), which keeps the caller waiting in a
 * nested event loop until the dialog finishes. Other code still runs inside that loop, so
 * RejectOpenDialogs can be called meanwhile.
 */
#include "frame/AccountDialogs.h"

#include "account/CertificationDialogs.h"
#include "account/EditUserInfoWidget.h"
#include "widgets/framework/FennimorUtil.h"

namespace accountui {

void OpenProfileEditor(const Services& services) {
  CEditUserInfoWidget* dialog = CEditUserInfoWidget::Instance(services);
  dialog->setFixedSize(358, 559);
  FennimorUtil::MoveWidgetToCenter(dialog, 1);
  dialog->exec();
}

void OpenCertificationForm(const Services& services) {
  EditUserAuthenticationInfo* dialog = EditUserAuthenticationInfo::Instance(services);
  FennimorUtil::MoveWidgetToCenter(dialog, 1);
  dialog->RefreshData();
  dialog->exec();
}

void OpenCertificationIntro(const Services& services) {
  QuorvaAuthentication* dialog = QuorvaAuthentication::Instance(services);
  FennimorUtil::MoveWidgetToCenter(dialog, 1);
  dialog->exec();
}

// Rejecting a dialog that is running ends its exec(), so the open function waiting on it returns
// to its caller.
void RejectOpenDialogs() {
  if (EditUserAuthenticationInfo* dialog = EditUserAuthenticationInfo::Existing()) dialog->reject();
  if (QuorvaAuthentication* dialog = QuorvaAuthentication::Existing()) dialog->reject();
  if (CEditUserInfoWidget* dialog = CEditUserInfoWidget::Existing()) dialog->reject();
}

}  // namespace accountui
