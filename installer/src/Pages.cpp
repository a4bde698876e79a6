/*
 * Leads through both wizards: a start page takes the user's decision, a progress page runs Install
 * or Uninstall as a background task, and a complete page does the closing work. The progress page
 * starts its task when first shown and receives progress and failure on the GUI thread through
 * OnGui; the value 100 opens the last page. After an installation that page adds the shortcut and
 * autostart and launches the client. After an uninstallation it can send feedback, and its
 * destructor starts the removal of the files.
 */
#include "Pages.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "Progress.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "common/Paths.h"
#include "common/Singleton.h"
#include "common/Process.h"
#include "installer/Engine.h"
#include "installer/Registration.h"
#include "installer/Settings.h"
#include "network/Http.h"
#include "platform/Xdg.h"
#include "qtservices/GuiThread.h"
#include "qtservices/Reply.h"
#include "qtservices/ServiceHosts.h"
#include "qtservices/UrlHelper.h"
#include "qtservices/Utils.h"
#include "widgets/framework/FennimorUtil.h"

namespace installer {

namespace {

constexpr long long kFeedbackTimeoutMs = 30000;

// The post's time limit in whole seconds, never 0 (which would mean none).
unsigned int FeedbackTimeoutSeconds() {
  // Unscaled, 30000 ms give 30 seconds; a limit scaled down to 400 ms would divide to 0 and is
  // raised to 1.
  const long long seconds = base::ScaledMs(kFeedbackTimeoutMs).count() / 1000;
  return static_cast<unsigned int>(seconds < 1 ? 1 : seconds);
}

std::wstring W(const QString& text) { return text.toStdWString(); }

void Log(const wchar_t* line) { WriteProgramLogString(-1, line); }

QVBoxLayout* PageLayout(QWidget* page) {
  page->setContentsMargins(0, 0, 0, 0);
  // Setting the layout on the page makes the page the parent of widgets added to it later, which
  // connectSlotsByName needs to find them.
  QVBoxLayout* layout = new QVBoxLayout(page);
  layout->setContentsMargins(19, 19, 19, 19);
  return layout;
}

// A row holding `widget` with free space on both sides.
QHBoxLayout* Centred(QWidget* widget) {
  // The row has no owner yet; the caller must hand it to a layout with addLayout, which takes it
  // over.
  QHBoxLayout* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch();
  row->addWidget(widget);
  row->addStretch();
  return row;
}

QLabel* Picture(QWidget* parent, const QString& path, int w, int h) {
  QLabel* label = new QLabel(parent);
  label->setFixedSize(w, h);
  // The picture is not scaled to the label, so w and h have to fit the image.
  label->setPixmap(QPixmap(path));
  return label;
}

// The object name is part of the wiring: "pushbutton_install" is joined to
// on_pushbutton_install_clicked when the page calls connectSlotsByName. Renaming one without the
// other leaves the button without effect.
QPushButton* ImageButton(QWidget* parent, const char* name, const QString& text, const QString& images,
                         bool own_disabled, int w, int h, int font_size) {
  QPushButton* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(w, h);
  button->setCursor(Qt::PointingHandCursor);
  const QString base = QStringLiteral(":/res/Resources/") + images;
  // A button without a disabled picture of its own repeats the normal one and so looks the same
  // when disabled.
  SetImageButtonStyle(button, base + "_normal.png", base + "_hover.png", base + "_press.png",
                      own_disabled ? base + "_disable.png" : base + "_normal.png", font_size);
  return button;
}

QString CheckBoxStyle(int font_size) {
  return QStringLiteral("QCheckBox{spacing:10px;font-size:%1px;color:#ffffff;}"
                        "QCheckBox::indicator::checked{image:url(:/res/Resources/setup_check.png);}"
                        "QCheckBox::indicator::unchecked{image:url(:/res/Resources/setup_uncheck.png);}")
      .arg(font_size);
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text, bool ticked, int font_size) {
  QCheckBox* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setFixedHeight(24);
  // setChecked does not emit clicked, so no slot learns of the starting tick. The value passed in
  // has to agree with the recorded choice, such as the initial true of deskShortcut and autoBoot.
  box->setChecked(ticked);
  box->setStyleSheet(CheckBoxStyle(font_size));
  return box;
}

// The ticked state of the check box that sent the current signal, or none.
bool SenderTicked(QObject* sender, bool* ticked) {
  // When the slot was called directly and not by a signal, the sender is null, the cast fails and
  // *ticked stays as the caller set it.
  QCheckBox* box = qobject_cast<QCheckBox*>(sender);
  if (!box) return false;
  *ticked = box->isChecked();
  return true;
}

// Equal to or inside `folder`.
bool WithinFolder(const QString& path, const QString& folder) {
  // Asking about an invented child makes the folder itself count too: /a/b becomes /a/b/x, which
  // is inside /a/b. An empty folder name contains nothing.
  return !folder.isEmpty() && IsInsideFolder(path + QStringLiteral("/x"), folder);
}

}  // namespace

// ---- install start page ----

QString GetDefaultInstallDir() {
  QString base = QString::fromStdWString(common::ProgramFilesDir());
  // With no base folder the proposal is a relative path, which NormalizeInstallDir turns down, so
  // the user has to choose a folder.
  if (base.isEmpty()) base = QStringLiteral(".");
  return JoinPath(base, QStringLiteral("Hollorin/Quorvane"));
}

// Cleans up the chosen path and has the folder created. The caller's string changes only on
// success; after false it still holds what the user entered.
bool NormalizeInstallDir(QString& dir) {
  if (!dir.startsWith(QLatin1Char('/'))) return false;
  QStringList parts;
  for (const QString& part : dir.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) parts << trimmed;
  }
  // The program gets a folder of its own, so /opt becomes /opt/Quorvane and "/" becomes /Quorvane.
  // Ignoring case keeps /opt/quorvane as it is instead of adding a second level.
  if (parts.isEmpty() || parts.last().compare(QStringLiteral("Quorvane"), Qt::CaseInsensitive) != 0)
    parts << QStringLiteral("Quorvane");
  const QString normalized = QLatin1Char('/') + parts.join(QLatin1Char('/'));
  // The client's own data and settings would go with an uninstall.
  if (WithinFolder(normalized, QString::fromStdString(platform::xdg::ProductDataDir())) ||
      WithinFolder(normalized, QString::fromStdString(platform::xdg::ProductConfigDir())))
    return false;
  // Comes after the checks, so a path that they refuse leaves no new folder behind.
  if (!common::MakeSureDirPathExist(W(normalized).c_str())) return false;
  dir = normalized;
  return true;
}

InstallStartPage::InstallStartPage(QWidget* parent) : CPageWidget(parent) {
  QVBoxLayout* layout = PageLayout(this);
  // Created without a parent; adding it to the page's layout makes the page its parent, and its
  // buttons can then be found by name.
  layout->addWidget(new TitleWidget);
  layout->addSpacing(116);
  layout->addLayout(Centred(Picture(this, QStringLiteral(":/res/Resources/install/quorvane_desc.png"), 526, 67)));
  layout->addSpacing(30);

  QWidget* pathBox = new QWidget(this);
  pathBox->setObjectName(QStringLiteral("select_install_path_widget"));
  pathBox->setFixedSize(539, 50);
  pathBox->setStyleSheet(QStringLiteral(
      "QWidget#select_install_path_widget{border-image: url(:/res/Resources/install/input_label_bk.png);}"));
  QHBoxLayout* pathRow = new QHBoxLayout(pathBox);
  pathRow->setContentsMargins(0, 0, 0, 0);
  pathRow->setSpacing(0);
  m_path = new QLineEdit(pathBox);
  m_path->setObjectName(QStringLiteral("lineedit_install_path"));
  m_path->setFixedHeight(50);
  m_path->setStyleSheet(QStringLiteral("background-color: transparent;color:rgb(0, 0, 0);border 1px solid white;"
                                       "border-radius:3px;font-size:18px;color:#d9d9d9;"));
  pathRow->addWidget(m_path);
  // The button takes 122 of the box's 539 pixels, and the path field gets the remaining 417.
  pathRow->addWidget(ImageButton(pathBox, "pushbutton_select_path", QStringLiteral("更改路径"),
                                 QStringLiteral("install/select_path_button"), false, 122, 50, 18));
  layout->addLayout(Centred(pathBox));
  layout->addSpacing(30);

  // This button has a disabled picture because clearing the licence box disables it.
  m_install = ImageButton(this, "pushbutton_install", QStringLiteral("开始安装"), QStringLiteral("install/install_button"),
                          true, 190, 47, 30);
  layout->addLayout(Centred(m_install));
  layout->addSpacing(16);

  QHBoxLayout* consent = new QHBoxLayout;
  consent->setContentsMargins(50, 0, 0, 0);
  QCheckBox* license = new QCheckBox(this);
  license->setObjectName(QStringLiteral("checkbox_license"));
  license->setFixedHeight(24);
  // Ticked from the start, in step with the install button, which starts enabled;
  // on_checkbox_license_clicked keeps the two together afterwards.
  license->setChecked(true);
  license->setStyleSheet(QStringLiteral(
      "QCheckBox {spacing:5px;}QCheckBox::indicator::checked {image: url(:/res/Resources/setup_check.png);}"
      "QCheckBox::indicator::unchecked {image: url(:/res/Resources/setup_uncheck.png);}"));
  QLabel* agreement = new QLabel(this);
  agreement->setObjectName(QStringLiteral("label_license"));
  agreement->setFixedHeight(24);
  // Opened through the one checked opener, never by the label itself.
  agreement->setOpenExternalLinks(false);
  agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(agreement, &QLabel::linkActivated, this, [](const QString& link) {
    FennimorUtil::OpenWebLink(link, [](const QUrl& url) { QDesktopServices::openUrl(url); }, L"Setup agreement");
  });
  agreement->setStyleSheet(QStringLiteral("background:#00000000"));
  const QString disclaimer = QString::fromStdWString(lumisk::ServiceHosts::HomePage()) + QStringLiteral("disclaimer");
  // Escaping keeps a quotation mark or an ampersand in the address from breaking the href
  // attribute.
  agreement->setText(QStringLiteral("<span style=\"font-size:10pt;color:#ffffff;\">您已阅读并同意 </span>"
                                    "<a href=\"%1\"><span style=\"font-size:10pt;color:#ff3c00;\">许可协议</span></a>")
                         .arg(disclaimer.toHtmlEscaped()));
  consent->addWidget(license);
  consent->addWidget(agreement);
  consent->addStretch();
  layout->addLayout(consent);
  layout->addStretch();

  const QString folder = GetDefaultInstallDir();
  m_path->setText(folder);
  m_path->setToolTip(folder);
  // Must stay last: it connects the children that exist at this moment, and a button created later
  // would have no slot.
  QMetaObject::connectSlotsByName(this);
}

void InstallStartPage::on_pushbutton_select_path_clicked() {
  Log(L"InstallStartPage::on_pushbutton_select_path_clicked");
  const QString folder =
      QFileDialog::getExistingDirectory(this, tr("Find Files"), m_path->text(), QFileDialog::ShowDirsOnly);
  // An empty result means that the user cancelled, and the field keeps its path.
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  // Changes the working folder of the whole process, so relative paths used from here on start at
  // the chosen folder.
  QDir::setCurrent(folder);
  m_path->setText(folder);
  m_path->setToolTip(folder);
}

void InstallStartPage::on_pushbutton_install_clicked() {
  Log(L"InstallStartPage::on_pushbutton_install_clicked");
  // Works on a copy: the field keeps the user's text, while the cleaned path, perhaps with
  // Quorvane appended, goes into the state.
  QString folder = m_path->text();
  if (!NormalizeInstallDir(folder)) {
    ShowMessageBox(this, QStringLiteral("安装提示"), QStringLiteral("无效的安装路径！"));
    return;
  }
  Log(L"InstallStartPage::on_pushbutton_install_clicked install");
  // Has to be stored before the switch, because showing the progress page starts the task, and
  // that takes the folder from here.
  GetInstallState().installDir = folder;
  SwitchToPage(this, 1);
}

void InstallStartPage::on_checkbox_license_clicked() {
  Log(L"InstallStartPage::on_checkbox_license_clicked");
  bool ticked = false;
  if (SenderTicked(sender(), &ticked)) m_install->setEnabled(ticked);
}

// ---- progress pages ----

InstallProgressPage::InstallProgressPage(QWidget* parent) : CPageWidget(parent) {
  setStyleSheet(QStringLiteral(
      "InstallProgressPage{background-image: url(:/res/Resources/install/install_bk.png);}"));
  QVBoxLayout* layout = PageLayout(this);
  layout->setSpacing(0);
  layout->addSpacing(184);
  m_progress = new LineProgress(this);
  m_progress->setFixedSize(640, 222);
  layout->addWidget(m_progress);
  layout->addStretch();
  // No title bar here: nothing to connect by name.
}

void InstallProgressPage::showEvent(QShowEvent* event) {
  // A page can be shown more than once, for instance when the window is restored, so the flag
  // keeps a second installation from starting.
  if (m_firstShow) {
    m_firstShow = false;
    const QString folder = GetInstallState().installDir;
    // Both reach this page only while it lives.
    auto progress = lumisk::OnGui(this, [this](int value) { OnProgress(value); });
    auto failed = lumisk::OnGui(this, [this] { OnFailed(); });
    // The task holds its own copy of the folder and no pointer to the page, which may be gone
    // before the task ends; it speaks to the page through the two callbacks alone.
    base::TaskManagerInstance().AddTask([folder, progress, failed] {
      if (Install(folder, progress)) return;
      Log(L"Install fail");
      // Set before OnFailed can close the window, so that closeEvent sees the failure and does not
      // ask whether to leave the installation.
      GetInstallState().failed = true;
      failed();
    });
  }
  CPageWidget::showEvent(event);
}

void InstallProgressPage::OnProgress(int value) {
  if (m_progress) m_progress->SetValue(value);
  // Only exactly 100 ends the run. The state is marked before the switch, so a close on the last
  // page is already reported as complete.
  if (value == 100) {
    GetInstallState().completed = true;
    SwitchToPage(this, 2);
  }
}

void InstallProgressPage::OnFailed() {
  // The user learns why the wizard goes away.
  ShowMessageBox(TopWindow(), QStringLiteral("安装提示"), QStringLiteral("安装失败，请重新运行安装程序。"));
  // Reached once the message box is dismissed, since ShowMessageBox blocks until then.
  on_toolButton_close_clicked();
}

UninstallProgressPage::UninstallProgressPage(QWidget* parent) : CPageWidget(parent) {
  QVBoxLayout* layout = PageLayout(this);
  layout->addWidget(new TitleWidget);
  layout->addSpacing(88);
  layout->addLayout(Centred(Picture(this, QStringLiteral(":/res/Resources/uninstall/progress_desc.png"), 516, 38)));
  layout->addSpacing(36);
  m_progress = new CircularProgress(this);
  m_progress->setFixedSize(185, 185);
  m_progress->setContentsMargins(2, 2, 2, 2);
  m_progress->setStyleSheet(QStringLiteral("background-color: transparent;font-size:60px;color:#ffffff;"));
  QHBoxLayout* row = Centred(m_progress);
  row->setSpacing(32);
  layout->addLayout(row);
  layout->addStretch();
  QMetaObject::connectSlotsByName(this);
}

void UninstallProgressPage::showEvent(QShowEvent* event) {
  // The same one-time start as on the install page. Uninstall gets just the callback, and
  // installDir plays no part in this wizard.
  if (m_firstShow) {
    m_firstShow = false;
    auto progress = lumisk::OnGui(this, [this](int value) { OnProgress(value); });
    auto failed = lumisk::OnGui(this, [this] { OnFailed(); });
    base::TaskManagerInstance().AddTask([progress, failed] {
      if (Uninstall(progress)) return;
      Log(L"Uninstall fail");
      GetInstallState().failed = true;
      failed();
    });
  }
  CPageWidget::showEvent(event);
}

void UninstallProgressPage::OnProgress(int value) {
  if (m_progress) m_progress->SetValue(value);
  if (value == 100) {
    // This also releases the file removal in UninstallCompletePage's destructor; a run that stops
    // short of 100 leaves the installed files in place.
    GetInstallState().completed = true;
    SwitchToPage(this, 2);
  }
}

// Closes without a message, unlike the install page. If 100 was not reached, closeEvent reports
// the run as closed, not as completed.
void UninstallProgressPage::OnFailed() { on_toolButton_close_clicked(); }

// ---- install complete page ----

InstallCompletePage::InstallCompletePage(QWidget* parent) : CPageWidget(parent) {
  QVBoxLayout* layout = PageLayout(this);
  layout->addWidget(new TitleWidget);
  layout->addSpacing(212);
  QPushButton* start = new QPushButton(QStringLiteral("开始体验"), this);
  start->setObjectName(QStringLiteral("pushbutton_experience"));
  start->setFixedSize(190, 47);
  start->setCursor(Qt::PointingHandCursor);
  QFont font(QStringLiteral("微软雅黑"));
  font.setPixelSize(24);
  font.setWeight(QFont::Light);
  start->setFont(font);
  start->setStyleSheet(QStringLiteral(
      "QPushButton{border-image:url(:/res/Resources/install/install_button_normal.png);}"
      "QPushButton:hover{border-image:url(:/res/Resources/install/install_button_hover.png);}"
      "QPushButton:pressed{border-image:url(:/res/Resources/install/install_button_press.png);}"
      "QPushButton:disabled{border-image:url(:/res/Resources/install/install_button_disable.png);}"
      "QPushButton{font-size:30px;font-weight:light;}QPushButton{color:#ffffff;}"));
  layout->addLayout(Centred(start));
  layout->addSpacing(60);
  QGridLayout* choices = new QGridLayout;
  choices->setContentsMargins(52, 0, 0, 0);
  choices->setVerticalSpacing(20);
  choices->addWidget(CheckBox(this, "checkbox_desk_shortcut", QStringLiteral("添加桌面快捷方式"), true, 20), 0, 0);
  choices->addWidget(CheckBox(this, "checkbox_auto_boot", QStringLiteral("开机启动"), true, 20), 0, 1);
  layout->addLayout(choices);
  layout->addStretch();
  QMetaObject::connectSlotsByName(this);
}

// Just records the choice, as the autostart box does. Both are carried out when the start button
// is pressed, so leaving through the title bar adds neither shortcut nor autostart.
void InstallCompletePage::on_checkbox_desk_shortcut_clicked() {
  Log(L"InstallCompletePage::on_checkbox_desk_shortcut_clicked");
  bool ticked = false;
  if (SenderTicked(sender(), &ticked)) GetInstallState().deskShortcut = ticked;
}

void InstallCompletePage::on_checkbox_auto_boot_clicked() {
  Log(L"InstallCompletePage::on_checkbox_auto_boot_clicked");
  bool ticked = false;
  if (SenderTicked(sender(), &ticked)) GetInstallState().autoBoot = ticked;
}

void InstallCompletePage::on_pushbutton_experience_clicked() {
  Log(L"InstallCompletePage::on_pushbutton_experience_clicked");
  InstallState& state = GetInstallState();
  // Set first so that closing at the end of this slot passes closeEvent without a question.
  state.finished = true;
  const QString program = JoinPath(state.installDir, QString::fromWCharArray(settings::kMainProgram));
  RegistryManager registry;
  if (state.deskShortcut) registry.AddDesktopShortcut(state.installDir);
  if (state.autoBoot) registry.RegisterAutoRun(program);
  // A client that does not start is merely logged: the installation is done by then, and the
  // window closes either way.
  if (!common::ExecuteExe(W(program).c_str(), L"", false, true))
    WriteProgramLogNoMask(L"std: complete run main progress fail: strMainProgress = %s", W(program).c_str());
  on_toolButton_close_clicked();
}

// ---- uninstall pages ----

UninstallStartPage::UninstallStartPage(QWidget* parent) : CPageWidget(parent) {
  QVBoxLayout* layout = PageLayout(this);
  layout->addWidget(new TitleWidget);
  layout->addSpacing(148);
  layout->addLayout(
      Centred(Picture(this, QStringLiteral(":/res/Resources/uninstall/uninstall_question.png"), 418, 38)));
  layout->addSpacing(96);
  QHBoxLayout* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(32);
  buttons->addStretch();
  // Both buttons use the same pictures; the object name decides which slot a click reaches.
  buttons->addWidget(ImageButton(this, "pushbutton_continue_use", QStringLiteral("继续使用"),
                                 QStringLiteral("uninstall/uninstall_button"), false, 190, 47, 30));
  buttons->addWidget(ImageButton(this, "pushbutton_start_uninstall", QStringLiteral("开始卸载"),
                                 QStringLiteral("uninstall/uninstall_button"), false, 190, 47, 30));
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addStretch();
  QMetaObject::connectSlotsByName(this);
}

void UninstallStartPage::on_pushbutton_continue_use_clicked() {
  Log(L"UninstallStartPage::on_pushbutton_continue_use_clicked");
  // Nothing has been started yet, so the installation stays whole and closeEvent reports
  // uninstall.close.
  on_toolButton_close_clicked();
}

void UninstallStartPage::on_pushbutton_start_uninstall_clicked() {
  Log(L"UninstallStartPage::on_pushbutton_start_uninstall_clicked");
  // This switch is the start of the uninstallation: the progress page adds its task as soon as it
  // is shown, without a further question.
  SwitchToPage(this, 1);
}

// Runs on a task thread, waits for the answer and touches no widget. Failures go to the log and
// not to the caller, since the window is hidden by then and closes in any case.
void ReportFeedback(const FeedbackTask& task) {
  utils::InitSystempProxy(lumisk::ServiceHosts::HomePage().c_str());
  std::vector<char> body;
  if (!PostSync(task.url, body, task.params, FeedbackTimeoutSeconds())) {
    Log(L"ULPage3::on_pushbutton_pushbutton_complete_clicked report network fail");
    return;
  }
  const reply::Reply answer = reply::ReadBody(body.data(), body.size(), reply::LogTexts{nullptr, nullptr, nullptr},
                                              reply::EmptyBody::Unreadable);
  if (answer.ok()) return;
  // The signed URL carries the token: only its masked form is written.
  const std::string url = network::MaskUrl(QString::fromStdWString(task.url).toStdString());
  // The body is converted with its size because the vector has no closing zero. The temporary
  // strings live until the call ends, which keeps their c_str pointers valid.
  WriteProgramLogNoMask(L"ULPage3::on_pushbutton_pushbutton_complete_clicked report fail: strUrl = %s, ret = %s",
                        QString::fromStdString(url).toStdWString().c_str(),
                        QString::fromUtf8(body.data(), static_cast<int>(body.size())).toStdWString().c_str());
}

UninstallCompletePage::UninstallCompletePage(QWidget* parent) : CPageWidget(parent) {
  QVBoxLayout* layout = PageLayout(this);
  layout->setSpacing(0);
  layout->addWidget(new TitleWidget);
  layout->addSpacing(86);
  layout->addLayout(Centred(Picture(this, QStringLiteral(":/res/Resources/uninstall/complete_desc.png"), 291, 54)));
  layout->addSpacing(22);

  QLabel* caption = new QLabel(QStringLiteral("卸载原因："), this);
  caption->setFixedHeight(28);
  caption->setStyleSheet(QStringLiteral("background-color: transparent;font-size:18px;color:#ffffff;"));
  QHBoxLayout* captionRow = new QHBoxLayout;
  captionRow->setContentsMargins(52, 0, 52, 0);
  captionRow->addWidget(caption);
  layout->addLayout(captionRow);
  layout->addSpacing(20);

  QLabel* rule = new QLabel(this);
  rule->setFixedHeight(1);
  rule->setPixmap(QPixmap(QStringLiteral(":/res/Resources/uninstall/complete_line1.png")));
  QHBoxLayout* ruleRow = new QHBoxLayout;
  ruleRow->setContentsMargins(52, 0, 52, 0);
  ruleRow->addWidget(rule);
  layout->addLayout(ruleRow);
  layout->addSpacing(18);

  QGridLayout* reasons = new QGridLayout;
  reasons->setContentsMargins(52, 0, 0, 0);
  reasons->setVerticalSpacing(14);
  // The boxes start clear. Their object names lead to separate slots, and the slot chooses the
  // bit, so moving a box in the grid does not change what is reported.
  reasons->addWidget(CheckBox(this, "checkbox_instable_crash", QStringLiteral("稳定性不好，经常崩溃"), false, 14), 0, 0);
  reasons->addWidget(CheckBox(this, "checkbox_cpu_memory", QStringLiteral("CPU内存占用高"), false, 14), 0, 1);
  reasons->addWidget(CheckBox(this, "checkbox_bad_experience", QStringLiteral("使用体验不好，需要的功能都没有"), false, 14),
                     1, 0);
  reasons->addWidget(CheckBox(this, "checkbox_other_reason", QStringLiteral("其他原因"), false, 14), 1, 1);
  layout->addLayout(reasons);
  layout->addSpacing(10);

  m_suggestion = new QLineEdit(this);
  m_suggestion->setObjectName(QStringLiteral("lineedit_suggestion"));
  m_suggestion->setFixedSize(536, 28);
  // The limit counts UTF-16 units, which take at most three bytes each in UTF-8, so the posted
  // text stays within 3000 bytes before any further encoding.
  m_suggestion->setMaxLength(1000);
  m_suggestion->setContentsMargins(0, 0, 0, 0);
  m_suggestion->setStyleSheet(
      QStringLiteral("border: 0px solid #E9E9E9;background-color:transparent;color:#666666;"));
  m_suggestion->setPlaceholderText(QStringLiteral("请留下您的建议，我们将尽快解决！"));
  QHBoxLayout* suggestionRow = new QHBoxLayout;
  suggestionRow->setContentsMargins(52, 0, 52, 0);
  suggestionRow->setSpacing(16);
  suggestionRow->addWidget(m_suggestion);
  layout->addLayout(suggestionRow);

  QFrame* underline = new QFrame(this);
  underline->setFixedSize(536, 1);
  underline->setStyleSheet(QStringLiteral("background-image: url(:/res/Resources/uninstall/complete_line2.png);"));
  QHBoxLayout* underlineRow = new QHBoxLayout;
  underlineRow->setContentsMargins(52, 0, 52, 0);
  underlineRow->addWidget(underline);
  layout->addLayout(underlineRow);
  layout->addSpacing(16);

  layout->addLayout(Centred(ImageButton(this, "pushbutton_complete", QStringLiteral("完成"),
                                        QStringLiteral("uninstall/complete_button"), false, 190, 47, 30)));
  layout->addStretch();
  QMetaObject::connectSlotsByName(this);
}

// Removing the files waits for the page's destruction, so it follows the feedback post and also
// happens when the user leaves through the title bar. Without a completed run nothing is removed.
UninstallCompletePage::~UninstallCompletePage() {
  if (GetInstallState().completed) CallDelBat();
}

// Sets or clears one bit and leaves the others alone. Ticking the boxes for 1 and 2 gives 3, and
// clearing the first leaves 2. A call without a check box as sender changes nothing.
void UninstallCompletePage::SetReason(int bit) {
  bool ticked = false;
  if (!SenderTicked(sender(), &ticked)) return;
  if (ticked)
    m_reasons |= bit;
  else
    m_reasons &= ~bit;
}

void UninstallCompletePage::on_checkbox_instable_crash_clicked() {
  Log(L"UninstallCompletePage::on_checkbox_instable_crash_clicked");
  SetReason(1);
}

void UninstallCompletePage::on_checkbox_cpu_memory_clicked() {
  Log(L"UninstallCompletePage::on_checkbox_cpu_memory_clicked");
  SetReason(2);
}

void UninstallCompletePage::on_checkbox_bad_experience_clicked() {
  Log(L"UninstallCompletePage::on_checkbox_bad_experience_clicked");
  SetReason(4);
}

void UninstallCompletePage::on_checkbox_other_reason_clicked() {
  Log(L"UninstallCompletePage::on_checkbox_other_reason_clicked");
  // Bit 30 keeps this reason apart from the low bits 1, 2 and 4 and is still positive in a 32-bit
  // int. All four boxes together give 1073741831.
  SetReason(1 << 30);
}

void UninstallCompletePage::on_pushbutton_complete_clicked() {
  Log(L"UninstallCompletePage::on_pushbutton_complete_clicked");
  GetInstallState().finished = true;
  // Hidden at once so that the user does not watch the post, but not closed: the page has to live
  // on to receive the callback that closes it.
  TopWindow()->hide();
  const QString text = m_suggestion->text();
  // With neither text nor reason there is nothing to send, and the window closes without a task.
  if (text.isEmpty() && m_reasons == 0) {
    on_toolButton_close_clicked();
    return;
  }
  FeedbackTask task;
  // The reasons travel as one decimal number: the first and third box, bits 1 and 4, are sent as
  // "5".
  task.params = {{"flag", std::to_string(m_reasons)}, {"content", text.toUtf8().toStdString()}};
  // The parameters have to be complete before this call, which receives them for the signature;
  // the same set is posted later.
  task.url = pattern::CSingleton<UrlHelper>::GetInstance()->PostSigniture(L"/pc/feedback/push", task.params);
  auto close = lumisk::OnGui(this, [this] { on_toolButton_close_clicked(); });
  // The task takes its own copy of the data because this function returns before the post runs.
  // Closing comes after the report whatever its outcome, so a failed post delays the end by its
  // time limit but does not prevent it.
  base::TaskManagerInstance().AddTask([task, close] {
    ReportFeedback(task);
    close();
  });
}

}  // namespace installer
