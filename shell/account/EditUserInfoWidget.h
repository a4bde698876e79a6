#pragma once
// The profile editor: nickname, sex, industries, investment style and
// capital, city and avatar, saved with one request.  At most one exists;
// it is destroyed when it finishes, and the next Instance() makes a new one.
#include <QDialog>
#include <QStringList>

#include "account/AccountSupport.h"
#include "usercenter/UserTypes.h"
#include "widgets/controls/CCityComboBox.h"
#include "widgets/framework/WidgetResizeHandler.h"

class CChangeHeadPortrait;
class CListPopupComboBox;
class CTablePopupComboBox;
class QButtonGroup;
class QLineEdit;
class QPushButton;

class CEditUserInfoWidget : public QDialog {
  Q_OBJECT

 public:
  // The one editor, made with `services` when there is none.
  static CEditUserInfoWidget* Instance(const accountui::Services& services);
  static CEditUserInfoWidget* Existing();

  void RefreshData();
  void FillUserDetail(const UserDetail& detail);
  void SetAuthenticationConfig(AuthenticationConfig config);
  // 0 valid, 1 empty, 2 a single character.
  int CheckNickname();
  void SetHeadPortrait(const QString& path);
  void LoadCityList();

  // The header labels of the city box: `count` letters over `columns` labels.
  static QStringList CityHeaderLabels(const CityMap& cities, int columns);
  // The city list resource read into letter groups.
  static CityMap ReadCityList(const QString& path);

  CChangeHeadPortrait* HeadPortrait() const { return m_portrait; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit CEditUserInfoWidget(const accountui::Services& services);

  const accountui::Services m_services;
  void InitializeUI();
  void OnSexToggled(int id, bool checked);
  void Save();
  void onModifyUserDetailResult(const AccessError& error);

  // The choice of a box as it stood right after filling: a field the user
  // left alone goes back exactly as it was read.
  struct Filled {
    QString industries, style, capital, city;
  };

  short m_sex = 0;
  AuthenticationConfig m_config;
  UserDetail m_read;  // the record the form was filled from
  Filled m_filled;
  WidgetResizeHandler m_mover;
  QLineEdit* m_nickname = nullptr;
  QButtonGroup* m_sexGroup = nullptr;
  CTablePopupComboBox* m_industries = nullptr;
  CTablePopupComboBox* m_style = nullptr;
  CListPopupComboBox* m_capital = nullptr;
  CCityComboBox* m_city = nullptr;
  QPushButton* m_ok = nullptr;
  CChangeHeadPortrait* m_portrait = nullptr;
};
