/*
 * Declares the navigation column in three layers. A button reports toggles, clicks and mouse
 * crossings without knowing its id; the group holds the id of each button and has signals that
 * carry it; the panel owns the outward signals, with page ids for the page buttons and a separate
 * one for the settings. Code outside can select a page by id through the panel.
 */
#pragma once

#include <QMap>
#include <QObject>
#include <QWidget>

#include "shell/Export.h"
#include "widgets/framework/ShellServices.h"

class QLabel;
class CAbstractInformationPanel;
class UserAvatarDownloadedMsg;

// One button of the navigation column: icon over text, a look state
// ("", "h", "c") on its parts, and a red unread badge.
class CNavigationButton : public QWidget {
  Q_OBJECT

 public:
  explicit CNavigationButton(QWidget* parent = nullptr);

  void SetChecked(bool checked);
  bool IsChecked() const { return m_checked; }
  void SetText(bool visible, const QString& text);
  void SetAvatar(const QString& path);
  void SetUnreadCount(int count);
  int UnreadCount() const { return m_unread; }
  // Only stores the flag: no repaint follows, and the look already showing stays as it is.
  // SetBackgroundFollowsState works the same way.
  void SetHoverDisabled(bool disabled) { m_hoverDisabled = disabled; }
  void SetBackgroundFollowsState(bool follows) { m_backgroundFollowsState = follows; }
  void SetIconHeight(int height);

  QLabel* Badge() const { return m_badge; }
  QLabel* Icon() const { return m_icon; }
  QLabel* TextLabel() const { return m_text; }
  QWidget* Background() const { return m_background; }

 signals:
  void Toggled(bool checked);
  void Clicked(bool);
  // True when the mouse comes in, false when it leaves; NavigationPanel::AvatarHover takes the
  // same argument.
  void MouseCross(bool entered);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetLook(const char* state);

  bool m_checked = false;
  bool m_hoverDisabled = false;
  bool m_backgroundFollowsState = true;
  int m_unread = 0;
  QLabel* m_badge = nullptr;
  QLabel* m_icon = nullptr;
  QString m_avatar;  // the avatar file asked for last
  QLabel* m_text = nullptr;
  QWidget* m_background = nullptr;
};

// The exclusive group of the seven page buttons, by module id.
class NavigationGroup : public QObject {
  Q_OBJECT

 public:
  explicit NavigationGroup(QObject* parent = nullptr) : QObject(parent) {}
  void AddButton(CNavigationButton* button, int id);
  CNavigationButton* Button(int id) const;

 signals:
  void Toggled(int id, bool checked);
  void Clicked(int id);

 private:
  // Keyed by button, so going from a button to its id is a direct lookup, while Button(id) has to
  // search the values. Iteration follows pointer order, not id order.
  QMap<CNavigationButton*, int> m_buttons;
};

// The 56-pixel black column at the main window's left edge: the avatar, the
// seven page buttons and the settings button.
class NavigationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit NavigationPanel(const shell::Services& services, QWidget* parent = nullptr);
  ~NavigationPanel() override;

  // Invokable, so it can also be called by name through Qt's meta-object system; renaming it
  // breaks such calls without a compile error.
  Q_INVOKABLE void SelectPage(int id);
  CNavigationButton* Button(int id) const;
  void ResetSettingButton();

  CNavigationButton* AvatarButton() const { return m_avatar; }
  CNavigationButton* SettingButton() const { return m_setting; }
  CNavigationButton* CurrentButton() const { return m_current; }
  CAbstractInformationPanel* InformationPanel() const { return m_info; }

 signals:
  void ButtonToggle(int id, bool checked);
  void ButtonClick(int id);
  void ShowSettings(bool show);

 protected:
  // Sees events only of objects on which the panel was installed as filter; returning true keeps
  // an event from its target.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void EditUserInformationSlot();
  void EditUserAuthenticationInfoSlot();
  void QuorvaAuthenticationSlot();

 private:
  void SelectButton(CNavigationButton* button);
  void AvatarHover(bool entered);
  void AvatarClicked();
  void OnAvatarDownloaded(UserAvatarDownloadedMsg* message);

  // Held by value, so the object passed to the constructor need not outlive the panel.
  const shell::Services m_services;
  NavigationGroup* m_group = nullptr;
  CNavigationButton* m_avatar = nullptr;
  // Valid indexes are 0 to 6 and the slots start null; Button() takes an id, not an index into
  // this array.
  CNavigationButton* m_pages[7] = {};
  CNavigationButton* m_setting = nullptr;
  // Null until a button is stored here, and CurrentButton() passes it on unchecked.
  CNavigationButton* m_current = nullptr;
  CAbstractInformationPanel* m_info = nullptr;
};
