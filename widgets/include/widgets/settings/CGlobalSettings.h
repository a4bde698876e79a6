#pragma once

#include <string>

#include <QWidget>

#include "widgets/Export.h"
#include "widgets/framework/WidgetResizeHandler.h"

class QCheckBox;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class LabelLink;

// The settings window: start with the session, the common shortcuts, which
// news flashes raise the toast and its sound.  Values are read when built and
// written on every close and once more when destroyed.
class FENNIMOR_EXPORT CGlobalSettings : public QWidget {
  Q_OBJECT

 public:
  explicit CGlobalSettings(QWidget* parent = nullptr);
  ~CGlobalSettings() override;

  // Writes the auto-start state and the user's three keys.
  void SaveConfigure();

 signals:
  void CloseWidget(bool);

 protected:
  FENNIMOR_NO_EXPORT void closeEvent(QCloseEvent* event) override;

 private slots:
  FENNIMOR_NO_EXPORT void FixedAutoStart(int autoStart);
  FENNIMOR_NO_EXPORT void FixedOpenShortCutKey(int status);

 private:
  enum SETTING_TYPE { SETTING_BASIC = 0, SETTING_MESSAGE = 1 };

  FENNIMOR_NO_EXPORT void InitializeUI();
  FENNIMOR_NO_EXPORT QWidget* InitBasicSettingUI();
  FENNIMOR_NO_EXPORT QWidget* InitMessageSettingUI();
  FENNIMOR_NO_EXPORT void LoadData();
  FENNIMOR_NO_EXPORT void UpdateDate();
  FENNIMOR_NO_EXPORT void LeftBtnClick(SETTING_TYPE type);
  FENNIMOR_NO_EXPORT void SaveInto(const std::wstring& section);

  WidgetResizeHandler m_resizeHandler;
  struct {
    bool soundOn = true;
    bool autoStart = false;
    bool shortcutsOn = true;
    int messageLevel = 2;
  } m_settings;
  // The table the values were loaded from: the destructor saves there, also
  // after the user centre is gone.
  std::wstring m_loadedSection;

  QToolButton* m_closeBtn = nullptr;
  QCheckBox* m_autoStart = nullptr;
  QCheckBox* m_openShortCutKey = nullptr;
  QRadioButton* m_allMessage = nullptr;
  QRadioButton* m_importantMessage = nullptr;
  QRadioButton* m_noMessage = nullptr;
  QCheckBox* m_sound = nullptr;
  LabelLink* m_leftBasic = nullptr;
  LabelLink* m_leftMessage = nullptr;
  QStackedWidget* m_stack = nullptr;
  QWidget* m_basicPage = nullptr;
  QWidget* m_messagePage = nullptr;
};
