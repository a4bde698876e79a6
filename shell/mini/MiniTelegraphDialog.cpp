#include "shell/MiniTelegraphDialog.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "common/TimeUtils.h"
#include "mini/MiniSupport.h"
#include "mini/MiniTelegraphList.h"
#include "mini/MiniTelegraphTitleBar.h"
#include "qtservices/GuiThread.h"
#include "shell/NetworkErrorDialog.h"
#include "widgets/framework/FennimorUtil.h"

namespace {
constexpr int kMinWidth = 300;
constexpr int kMaxWidth = 608;
constexpr int kFrameMargin = 5;

// Where a window `width` wide touches the top-right corner of the primary
// work area; the primary screen need not start at the desktop's origin.
QPoint TopRightCorner(const shell::Services& services, int width) {
  const QRect work = services.primaryScreen().available;
  return QPoint(work.x() + work.width() - width, work.y());
}
}  // namespace

MiniTelegraphDialog::MiniTelegraphDialog(const shell::Services& services, QWidget* parent)
    : ResizableFramelessWidget(parent), m_services(services) {
  InitializeUI();
  LoadStyle();
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowIcon(QIcon(":/telegraph/Resources/telegraph/mini_tlg.ico"));
  setWindowTitle(QString::fromUtf8("迷你窗口"));
  connect(m_titleBar, &MiniTelegraphTitleBar::ToolButtonClicked, this, &MiniTelegraphDialog::OnToolBarButtonClicked);
  m_publisher = m_services.flashes();
  if (m_publisher) m_publisher->Subscribe(this);
}

MiniTelegraphDialog::~MiniTelegraphDialog() {
  if (m_publisher) m_publisher->Unsubscribe(this);
}

void MiniTelegraphDialog::InitializeUI() {
  setMinimumWidth(kMinWidth);
  setMaximumWidth(kMaxWidth);

  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  m_titleBar = new MiniTelegraphTitleBar(m_services, this);
  column->addWidget(m_titleBar, 0);
  m_list = new MiniTelegraphList(m_services, this);
  column->addWidget(m_list, 0);
  connect(m_list, &MiniTelegraphList::ShowMiniTelegraph, this, &MiniTelegraphDialog::ShowMiniTelegraphSlots);

  m_stack = new QStackedLayout;
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->setStackingMode(QStackedLayout::StackAll);
  auto* page = new QWidget(this);
  page->setLayout(column);
  m_stack->addWidget(page);

  m_outer = new QVBoxLayout(this);
  m_outer->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
  m_outer->addLayout(m_stack);
  resize(common::settings::kMiniWidth.fallback, common::settings::kMiniHeight.fallback);
}

void MiniTelegraphDialog::UpdatePosition() {
  common::SerializeManager& store = common::SinglePersistentInstance();
  const std::wstring section = mini::UserSection(m_services);
  if (common::settings::Get(store, section, common::settings::kMiniFirstShow)) {
    move(TopRightCorner(m_services, width()));
    common::settings::Save(store, section, common::settings::kMiniFirstShow, false);
    return;
  }
  const int x = common::settings::Get(store, section, common::settings::kMiniX);
  const int y = common::settings::Get(store, section, common::settings::kMiniY);
  const int w = common::settings::Get(store, section, common::settings::kMiniWidth);
  const int h = common::settings::Get(store, section, common::settings::kMiniHeight);
  move(x, y);
  resize(w, h);
}

void MiniTelegraphDialog::showEvent(QShowEvent* event) {
  ResizableFramelessWidget::showEvent(event);
  if (FennimorUtil::CheckWidgetScreen(this) != -1) return;
  common::SerializeManager& store = common::SinglePersistentInstance();
  const std::wstring section = mini::UserSection(m_services);
  setGeometry(QRect(TopRightCorner(m_services, width()),
                    QSize(common::settings::Get(store, section, common::settings::kMiniWidth),
                          common::settings::Get(store, section, common::settings::kMiniHeight))));
}

void MiniTelegraphDialog::mouseReleaseEvent(QMouseEvent* event) {
  // A place on no screen is not remembered, but the release still ends the
  // drag: the base must see it.
  if (FennimorUtil::CheckWidgetScreen(this) != -1) {
    common::SerializeManager& store = common::SinglePersistentInstance();
    const std::wstring section = mini::UserSection(m_services);
    const QRect g = geometry();
    common::settings::Save(store, section, common::settings::kMiniX, g.x());
    common::settings::Save(store, section, common::settings::kMiniY, g.y());
    common::settings::Save(store, section, common::settings::kMiniWidth, g.width());
    common::settings::Save(store, section, common::settings::kMiniHeight, g.height());
  }
  ResizableFramelessWidget::mouseReleaseEvent(event);
}

void MiniTelegraphDialog::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; it lives until DestoryMainWindow.
  setVisible(false);
  ensurePolished();
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  hide();
  event->ignore();
}

void MiniTelegraphDialog::paintEvent(QPaintEvent* event) {
  ResizableFramelessWidget::paintEvent(event);
  static const QPixmap frame(":/navigation/Resources/navigation/main_background_normal.png");
  QPainter painter(this);
  const QMargins m = m_outer->contentsMargins();
  qDrawBorderPixmap(&painter, rect(), m, frame, frame.rect(), m);
}

void MiniTelegraphDialog::OnToolBarButtonClicked(int btn) {
  switch (btn) {
    case kPin:
      m_pinned = !m_pinned;
      mini::SetWindowPinned(this, m_pinned);
      break;
    case kShowMainWindow: emit StartMainWindow(); break;
    case kMinimize: showMinimized(); break;
    case kClose:
      hide();
      emit CloseWindow();
      break;
    default: break;
  }
}

void MiniTelegraphDialog::ShowMiniTelegraphSlots() {
  if (isVisible()) {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    common::SetWindowTop(this);
  } else {
    // Hidden while minimised (the frame switched to the main window): it
    // would come back as an icon.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
  }
}

// ---- publisher threads ----

void MiniTelegraphDialog::OnStartUpdate() {}

void MiniTelegraphDialog::OnUpdate(int error, const ResponseTelegraphData* data) {
  lumisk::PostToGui(m_gui, [this, error] { ProcessNetworkError(error); });
  if (!data) return;
  lumisk::PostToGui(m_gui, [this, copy = *data] { UpdateTLGData(copy); });
}

void MiniTelegraphDialog::OnUpdateCountInfo(CountInfoMap counts) {
  lumisk::PostToGui(m_gui, [this, counts] { OnUpdateCountInfoInMainThread(counts); });
}

// ---- GUI thread ----

void MiniTelegraphDialog::ProcessNetworkError(int error) {
  // The banner and its picture are made with the first failure: a client
  // that always reaches the service never needs them.
  if (error == 0) {
    if (CNetworkErrorDialog* banner = CNetworkErrorDialog::Existing()) banner->HideDialog();
    return;
  }
  CNetworkErrorDialog* banner = CNetworkErrorDialog::GetInstance();
  if (!banner->isVisible()) banner->ShowDialog(m_services.primaryScreen());
}

MiniTelegraphList* MiniTelegraphDialog::List() const { return m_list; }

void MiniTelegraphDialog::UpdateTLGData(const ResponseTelegraphData& data) {
  if (m_list) m_list->UpdateData(&data);
}

void MiniTelegraphDialog::OnUpdateCountInfoInMainThread(CountInfoMap counts) {
  if (m_list) m_list->UpdateCountInfo(&counts);
}

// ---- the single instance ----

namespace TelegraphControls {
namespace {
QPointer<MiniTelegraphDialog>& Instance() {
  static QPointer<MiniTelegraphDialog> instance;
  return instance;
}
}  // namespace

MiniTelegraphDialog* CreateMainWindow(const shell::Services& services) {
  if (!Instance()) Instance() = new MiniTelegraphDialog(services, nullptr);
  return Instance();
}

void DestoryMainWindow() {
  MiniTelegraphDialog* window = Instance();
  if (!window) return;
  window->close();
  window->deleteLater();
  Instance() = nullptr;
}

}  // namespace TelegraphControls
