#pragma once
// The first window: the login, registration and password-reset modules, one
// shown at a time.  One per process (getInstance); the shell shows it and
// builds its windows on signalLoginSuccess, after which that dialog goes.
#include <cstdint>
#include <functional>

#include "widgets/framework/ResizableFramelessWidget.h"

class QStackedLayout;
class StartupModule;

namespace startup {
struct Services;
}

class StartupDialog : public ResizableFramelessWidget {
  Q_OBJECT

 public:
  enum Module { LoginModule = 0, CreateAccountsModule = 1, ResetPasswordModule = 2 };

  // Made on the first call over the services' own factories (or those set
  // by SetServices before); deleted after a sign-in through it (a later
  // call makes a new one).
  static StartupDialog& getInstance();
  // The services the instance is made with; only before the first getInstance.
  static void SetServices(const startup::Services& services);
  // A dialog of its own (tests); the client uses getInstance.
  explicit StartupDialog(const startup::Services& services, QWidget* parent = nullptr);
  ~StartupDialog() override;

  StartupModule* module(int index) const;
  int currentModule() const;

 signals:
  void signalLoginSuccess();
  void signalAutoLogin();

 private slots:
  void slotOnCloseButtonClicked();
  void slotOnMinimizeButtonClicked();
  void slotOnLoginSuccess();

 private:
  static const int MAX_MODULE_NUM = 10;
  void initializeUI(const startup::Services& services);
  void loadStyle();
  void switchModule(int module);
  void releaseAfterSignIn();

  QStackedLayout* m_stack = nullptr;
  StartupModule* m_modules[MAX_MODULE_NUM] = {};
  std::function<uint32_t()> m_signedInUid;
};
