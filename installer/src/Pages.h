#pragma once

// The pages of the install and the uninstall wizard.
#include <QString>

#include <map>
#include <string>

#include "PageFrame.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace installer {

class CircularProgress;
class LineProgress;

// The proposed folder: the per-user install root and "Hollorin/Quorvane".
QString GetDefaultInstallDir();
// Makes `dir` the folder to install into (absolute, parts trimmed, the
// product folder last) and creates it; false, creating nothing, when the
// path is unusable.
bool NormalizeInstallDir(QString& dir);

class InstallStartPage : public CPageWidget {
  Q_OBJECT

 public:
  explicit InstallStartPage(QWidget* parent = nullptr);

 public slots:
  void on_pushbutton_select_path_clicked();
  void on_pushbutton_install_clicked();
  void on_checkbox_license_clicked();

 private:
  QLineEdit* m_path = nullptr;
  QPushButton* m_install = nullptr;
};

// Page 1 of both wizards: starts its run the first time it shows.
class InstallProgressPage : public CPageWidget {
  Q_OBJECT

 public:
  explicit InstallProgressPage(QWidget* parent = nullptr);
  LineProgress* Indicator() const { return m_progress; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnProgress(int value);
  void OnFailed();

  LineProgress* m_progress = nullptr;
  bool m_firstShow = true;
};

class UninstallProgressPage : public CPageWidget {
  Q_OBJECT

 public:
  explicit UninstallProgressPage(QWidget* parent = nullptr);
  CircularProgress* Indicator() const { return m_progress; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnProgress(int value);
  void OnFailed();

  CircularProgress* m_progress = nullptr;
  bool m_firstShow = true;
};

class InstallCompletePage : public CPageWidget {
  Q_OBJECT

 public:
  explicit InstallCompletePage(QWidget* parent = nullptr);

 public slots:
  void on_checkbox_desk_shortcut_clicked();
  void on_checkbox_auto_boot_clicked();
  void on_pushbutton_experience_clicked();
};

class UninstallStartPage : public CPageWidget {
  Q_OBJECT

 public:
  explicit UninstallStartPage(QWidget* parent = nullptr);

 public slots:
  void on_pushbutton_continue_use_clicked();
  void on_pushbutton_start_uninstall_clicked();
};

// What the feedback upload works on: copies made on the GUI thread.
struct FeedbackTask {
  std::map<std::string, std::string> params;
  std::wstring url;
};

// Posts the feedback (at most 30 s); logs a failure.  Worker thread.
void ReportFeedback(const FeedbackTask& task);

class UninstallCompletePage : public CPageWidget {
  Q_OBJECT

 public:
  explicit UninstallCompletePage(QWidget* parent = nullptr);
  ~UninstallCompletePage() override;
  int Reasons() const { return m_reasons; }

 public slots:
  void on_checkbox_instable_crash_clicked();
  void on_checkbox_cpu_memory_clicked();
  void on_checkbox_bad_experience_clicked();
  void on_checkbox_other_reason_clicked();
  void on_pushbutton_complete_clicked();

 private:
  void SetReason(int bit);

  int m_reasons = 0;
  QLineEdit* m_suggestion = nullptr;
};

}  // namespace installer
