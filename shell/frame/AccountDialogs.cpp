#include "frame/AccountDialogs.h"

#include "account/CertificationDialogs.h"
#include "account/EditUserInfoWidget.h"
#include "widgets/framework/FennimorUtil.h"

namespace accountui {

void OpenProfileEditor() {
  CEditUserInfoWidget* dialog = CEditUserInfoWidget::Instance();
  dialog->setFixedSize(358, 559);
  FennimorUtil::MoveWidgetToCenter(dialog, 1);
  dialog->exec();
}

void OpenCertificationForm() {
  EditUserAuthenticationInfo* dialog = EditUserAuthenticationInfo::Instance();
  FennimorUtil::MoveWidgetToCenter(dialog, 1);
  dialog->RefreshData();
  dialog->exec();
}

void OpenCertificationIntro() {
  QuorvaAuthentication* dialog = QuorvaAuthentication::Instance();
  FennimorUtil::MoveWidgetToCenter(dialog, 1);
  dialog->exec();
}

void RejectOpenDialogs() {
  if (EditUserAuthenticationInfo* dialog = EditUserAuthenticationInfo::Existing()) dialog->reject();
  if (QuorvaAuthentication* dialog = QuorvaAuthentication::Existing()) dialog->reject();
  if (CEditUserInfoWidget* dialog = CEditUserInfoWidget::Existing()) dialog->reject();
}

}  // namespace accountui
