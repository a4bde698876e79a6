#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "common/Singleton.h"
#include "usercenter/UserTypes.h"
#include "widgets/Export.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/WidgetResizeHandler.h"

class CPersonalScrollarea;
class CPersonalTabButton;
class CWebLocalView;
class QLabel;
class QPushButton;
class QStackedWidget;

// A user's personal centre: profile over a blurred avatar, the user's
// collections and comments page by page, and the article clicked in them in
// a panel to the right.  One window per user id, kept in the product
// registry under "CPersonalCenter".
class FENNIMOR_EXPORT CPersonalCenter : public QWidget, public IProduct {
  Q_OBJECT

 public:
  FENNIMOR_NO_EXPORT explicit CPersonalCenter(const shell::Services& services, QWidget* parent = nullptr);
  FENNIMOR_NO_EXPORT ~CPersonalCenter() override;

  // Opens (creating it when needed) the window of user `userId` on the
  // screen of `parent`; refused beyond 20 windows.
  static void CreatPersonalCenter(const shell::Services& services, QWidget* parent, unsigned long userId);

  FENNIMOR_NO_EXPORT void InitializePersonalCenterData(unsigned long userId);
  // Hides the article panel: the window is 370 wide again.
  FENNIMOR_NO_EXPORT void SetWidgetSize();
  unsigned long GetUserID() const { return m_userId; }

 protected:
  FENNIMOR_NO_EXPORT void paintEvent(QPaintEvent* event) override;
  FENNIMOR_NO_EXPORT void closeEvent(QCloseEvent* event) override;

 private slots:
  FENNIMOR_NO_EXPORT void CloseSlots(bool checked = false);
  FENNIMOR_NO_EXPORT void ClickedItemSlots(const QString& url);
  FENNIMOR_NO_EXPORT void HideWebWidget();

 private:
  FENNIMOR_NO_EXPORT void InitializeUI();
  FENNIMOR_NO_EXPORT void UpdateUserDetail(UserDetail detail);
  FENNIMOR_NO_EXPORT void UpdateHeadPicture(QPixmap head, QPixmap background);
  FENNIMOR_NO_EXPORT void HeadPicProcessing(const QString& path);
  FENNIMOR_NO_EXPORT void ShowPage(int index);
  // Takes the window out of the registry, which deletes it later.
  FENNIMOR_NO_EXPORT void RemoveFromRegistry();

  const shell::Services m_services;
  QLabel* LabelIdentity = nullptr;
  QLabel* LabelNickname = nullptr;
  QLabel* LabelGoodField = nullptr;
  QLabel* LabelLocation = nullptr;
  QLabel* HeadPicture = nullptr;
  unsigned short m_shadowWidth = 5;
  WidgetResizeHandler m_resize;
  unsigned long m_userId = 0;
  CPersonalTabButton* TabButtonCollection = nullptr;
  CPersonalTabButton* TabButtonComment = nullptr;
  CPersonalScrollarea* m_collections = nullptr;
  CPersonalScrollarea* m_comments = nullptr;
  QPushButton* ButtonAuthentication = nullptr;
  QLabel* LabelPanel = nullptr;
  QStackedWidget* m_pages = nullptr;
  CWebLocalView* m_web = nullptr;

  FENNIMOR_NO_EXPORT static int nPersonalCenterNums;
  FENNIMOR_NO_EXPORT static int nPersonalLastFlag;
};
