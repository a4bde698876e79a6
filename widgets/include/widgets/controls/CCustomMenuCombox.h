#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>
#include <vector>

#include "usercenter/UserTypes.h"
#include "widgets/Export.h"

class QLineEdit;
class QPushButton;
class CComboxMenu;
class CCustomAction;

// Looks like a combo box and opens a two-level menu: categories, each with
// a submenu of its options.  Choosing an option shows "category,option".
class FENNIMOR_EXPORT CCustomMenuCombox : public QWidget {
  Q_OBJECT

 public:
  explicit CCustomMenuCombox(QWidget* parent = nullptr);
  ~CCustomMenuCombox() override;

  FENNIMOR_NO_EXPORT void SetCustomHight(int height);
  FENNIMOR_NO_EXPORT void SetCustomWidth(int width);
  FENNIMOR_NO_EXPORT void SetCurrentText(const QString& text);
  QString GetCurrentText();
  FENNIMOR_NO_EXPORT int GetParentCurrentID();
  int GetChildeCurrentID();
  // Preselects the option of that id (and its category).
  void SetCurrentIDs(const QString& optionId);
  // True: the normal look; false: the error look ("WidgetState" "error").
  void SetErrorStyle(bool normal);
  // Adds a submenu per category that has options, and a category without
  // options as an entry of its own; nothing is removed.
  void AddTexts(const std::vector<AuthIdentityItem>& entries);

 protected:
  // A press anywhere on the field opens the menu, as on a combo box.
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;

 protected slots:
  FENNIMOR_NO_EXPORT void ShowMenu(bool checked);
  FENNIMOR_NO_EXPORT void SetLineText(CCustomAction* option);

 private:
  FENNIMOR_NO_EXPORT void AddChildMenu(int categoryId, const QString& name, const std::vector<AuthIdentityInfo>& options);
  FENNIMOR_NO_EXPORT void AddOption(CComboxMenu* menu, const AuthIdentityInfo& option);
  FENNIMOR_NO_EXPORT QString Shown(int optionId, const QString& name) const;

  QWidget* m_back = nullptr;
  QLineEdit* m_lineEdit = nullptr;
  QPushButton* m_menuButton = nullptr;
  CComboxMenu* m_menu = nullptr;
  QMap<int, QString> m_categoryNames;
  QMap<int, AuthIdentityInfo> m_options;
  QSet<int> m_wholeCategories;  // categories without options, chosen as they are
  std::vector<AuthIdentityItem> m_entries;
  int m_categoryId = 0;
  int m_optionId = 0;
};
