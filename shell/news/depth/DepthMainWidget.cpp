/*
 * Builds the in-depth news page: a picture carousel above an article list on the left, a web view
 * on the right. DepthNewsMainWidget subscribes to the article publisher, copies each update and
 * applies it on the GUI thread, where the selection and the read marks are also handled. A click
 * travels up as Clicked and loads its address in the web view; the first article is picked
 * automatically and travels as Selected instead. DepthMainWidget joins the two halves in
 * InitializePlugin and asks the publisher for a refresh each time the page is shown.
 */
#include "DepthMainWidget.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "DepthNormalWidget.h"
#include "DepthServices.h"
#include "PictureCarousel.h"
#include "base/ProgramLog.h"
#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "qtservices/GuiThread.h"
#include "widgets/web/CWebBridge.h"
#include "widgets/web/WebWidget.h"

// ---- DepthTopWidget ----

DepthTopWidget::DepthTopWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("DepthTopWidget");
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* background = new QWidget(this);
  background->setObjectName("DepthTopWidgetBackground");
  layout->addWidget(background);
  QHBoxLayout* inner = new QHBoxLayout(background);
  inner->setSpacing(0);
  inner->setContentsMargins(0, 0, 0, 0);
  // Made without a parent; adding it to the layout below gives it to the background widget, which
  // then owns it.
  m_carousel = new PictureCarousel(nullptr);
  connect(m_carousel, &PictureCarousel::ClickPicture, this, &DepthTopWidget::ClickPicture, Qt::DirectConnection);
  inner->addWidget(m_carousel);
}

void DepthTopWidget::SetBanners(const std::list<DepthBannerItem>& banners) { m_carousel->SetData(banners); }

// ---- DepthWebWidget ----

DepthWebWidget::DepthWebWidget(const shell::Services& services, QWidget* parent) : QWidget(parent) {
  setObjectName("DepthWeb");
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* back = new QWidget(this);
  back->setObjectName("DepthWebWidgetBack");
  layout->addWidget(back);
  QHBoxLayout* row = new QHBoxLayout(back);
  row->setSpacing(0);
  row->setContentsMargins(1, 1, 0, 0);
  m_bridge = new CWebBridge(services, back);
  m_view = new WebWidget(services, back);
  // The view offers the bridge only to the service's own pages.
  m_view->SetCallJSObject("QuorvaneBridge", m_bridge);
  row->addWidget(m_view);
  back->resize(220, 600);
}

DepthWebWidget::~DepthWebWidget() = default;

void DepthWebWidget::LoadUrl(const QString& url) {
  if (m_view) m_view->LoadUrlForUser(url);
}

void DepthWebWidget::ShowUrl(const QString& url) {
  if (m_view) m_view->LoadUrl(url);
}

// ---- DepthNewsMainWidget ----

DepthNewsMainWidget::DepthNewsMainWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("NewsWidget");
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* back = new QWidget(this);
  back->setObjectName("DepthNewsMainBackWidget");
  layout->addWidget(back);
  QVBoxLayout* column = new QVBoxLayout(back);
  column->setSpacing(0);
  column->setContentsMargins(0, 1, 1, 0);

  m_top = new DepthTopWidget(back);
  column->addWidget(m_top);
  connect(m_top, &DepthTopWidget::ClickPicture, this, &DepthNewsMainWidget::ClickPictureSlots);

  m_list = new DepthNormalWidget(m_services, this);
  connect(m_list, &DepthNormalWidget::ItemClicked, this, &DepthNewsMainWidget::ItemClickSlots);
  connect(m_list, &DepthNormalWidget::Clicked, this, &DepthNewsMainWidget::Clicked, Qt::QueuedConnection);
  column->addWidget(m_list);

  // Subscribed last, once m_top and m_list exist, because the update handlers use both without a
  // check.
  if (IDepthPublisher* publisher = m_services.depthArticles()) publisher->Subscribe(this);
}

DepthNewsMainWidget::~DepthNewsMainWidget() {
  // The publisher was given a bare pointer to this widget, so it has to be taken back before the
  // widget is gone.
  if (IDepthPublisher* publisher = m_services.depthArticles()) publisher->Unsubscribe(this);
}

void DepthNewsMainWidget::OnUpdate(int, const ResponseDepthData* data) {
  if (!data) return;
  // The response is copied into the task, since the caller's pointer need not outlive this call
  // and the task may run after it returns.
  lumisk::PostToGui(m_gui, [this, copy = *data] { OnUpdateInMainThread(copy); });
}

void DepthNewsMainWidget::OnUpdateCountInfo(CountInfoMap counts) {
  if (counts.empty()) return;
  lumisk::PostToGui(m_gui, [this, counts] { OnUpdateCountInfoInMainThread(counts); });
}

// ---- GUI thread ----

void DepthNewsMainWidget::OnUpdateCountInfoInMainThread(std::map<unsigned long, CountInfo> counts) {
  if (counts.empty()) return;
  // The new map replaces the old one, it is not merged: an article missing from it is no longer in
  // m_counts.
  m_counts = counts;
  m_list->UpdateReadCounts(m_counts);
}

// The order matters: removals come before additions, so an id in both lists, say 7, loses its old
// entry and ends up present with the new one. Changes come last, when articles added by the same
// response are already in the list. An empty banner list keeps the pictures shown now.
void DepthNewsMainWidget::OnUpdateInMainThread(ResponseDepthData response) {
  if (!response.banners.empty()) {
    WriteProgramLogNoMask(L"更换轮播数据：%d", static_cast<int>(response.banners.size()));
    m_top->SetBanners(response.banners);
  }
  for (unsigned long id : response.removed) {
    WriteProgramLogNoMask(L"深度界面删除普通条目，数据条目ID：%d", static_cast<int>(id));
    m_list->RemoveItem(static_cast<int>(id));
  }
  if (!response.added.empty()) {
    for (const DepthArticleItem& article : response.added) {
      WriteProgramLogNoMask(L"深度界面添加普通数据条目，数据条目ID：%d", static_cast<int>(article.id));
      m_list->AddItem(article, true);
    }
    // Runs for the first response that brings articles. The flag must stay set during
    // ItemClickSlots, because SelectNormalItem then highlights the item without emitting Clicked;
    // the address goes out once, as Selected, 200 ms later. Clearing the flag earlier would load
    // the page twice.
    if (m_firstLoad) {
      const QList<DepthNormaItem*> items = m_list->Items();
      if (!items.isEmpty()) {
        DepthNormaItem* item = items.front();
        ItemClickSlots(nullptr, item);
        // Read now and captured by value, since a later update may remove the item before the
        // timer fires.
        const QString url = item->Text() ? item->Text()->GetUrl() : QString();
        QTimer::singleShot(200, this, [this, url] { emit Selected(url); });
      }
      m_firstLoad = false;
    }
  }
  for (const DepthArticleItem& article : response.modified) {
    WriteProgramLogNoMask(L"深度界面更改普通数据条目，数据条目ID：%d", static_cast<int>(article.id));
    m_list->ModifyItem(article);
  }
}

void DepthNewsMainWidget::ClickPictureSlots(QString url) {
  WriteProgramLogNoMask(L"深度界面点击点击轮播屏幕");
  // Two nulls clear both selections and emit nothing, so the picture's address is the only one
  // sent.
  ItemClickSlots(nullptr, nullptr);
  emit Clicked(url);
}

// Keeps at most one entry selected across articles and related entries: the other kind is cleared
// before the new one is set. If both arguments are given, the related entry wins.
void DepthNewsMainWidget::ItemClickSlots(DepthNormalRelevant* relevant, DepthNormaItem* normaitem) {
  if (relevant) {
    SelectNormalItem(nullptr);
    SelectRelevant(relevant);
  } else if (normaitem) {
    SelectRelevant(nullptr);
    SelectNormalItem(normaitem);
  } else {
    SelectRelevant(nullptr);
    SelectNormalItem(nullptr);
  }
}

// An article is marked as read when the selection leaves it, not when it is opened. Choosing the
// selected article again runs the whole path: it is reset, marked read, selected anew and its
// address is sent once more. Null only clears the selection.
void DepthNewsMainWidget::SelectNormalItem(DepthNormaItem* item) {
  WriteProgramLogNoMask(L"深度界面点击普通列表UI界面变化");
  if (DepthNormaItem* last = m_list->SelectedItem()) {
    // The entry at index 0 has a resting look of its own, so it must not get the ordinary
    // unselected state.
    if (last->Index() != 0) {
      last->SetUnclickState();
    } else {
      last->SetTopState();
    }
    WriteProgramLogNoMask(L"深度界面点击普通列表UI界面变化LastDepthNormaItem");
    common::SerializeManager& store = common::SinglePersistentInstance();
    const std::wstring table = depth::ReadMarkTable(m_services.uid());
    const common::settings::Key<bool> read = common::settings::ReadMark(last->Id());
    // Written only if not yet set, which spares the store a save each time a read article is left.
    if (!common::settings::Get(store, table, read)) common::settings::Save(store, table, read, true);
    if (last->Text()) last->Text()->SetReadState();
    m_list->SetSelectedItem(nullptr);
  }
  if (!item) return;
  WriteProgramLogNoMask(L"深度界面点击普通列表UI界面变化1");
  m_list->SetSelectedItem(item);
  item->SetClickState();
  if (!m_firstLoad && item->Text()) emit Clicked(item->Text()->GetUrl());
  WriteProgramLogNoMask(L"深度界面点击普通列表UI界面变化SetBackgroundEnterColor");
}

void DepthNewsMainWidget::SelectRelevant(DepthNormalRelevant* relevant) {
  WriteProgramLogNoMask(L"深度界面点击相关列表UI界面变化");
  DepthNormalRelevant* last = m_list->SelectedRelevant();
  // Unlike an article, a related entry that is chosen again is left as it is, without a reset.
  if (last && last != relevant) {
    last->Reset();
    m_list->SetSelectedRelevant(nullptr);
    WriteProgramLogNoMask(L"深度界面点击相关列表UI界面变化LastDepthRelevant");
  }
  if (relevant) m_list->SetSelectedRelevant(relevant);
}

// ---- DepthMainWidget ----

DepthMainWidget::DepthMainWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("DepthMain");
  // Only registers here; the widgets and the subscription come with InitializePlugin.
  RegisterPluginManager();
}

DepthMainWidget::~DepthMainWidget() { UnregisterPluginManager(); }

void DepthMainWidget::InitializePlugin() {
  ScopeTimer timer(L"深度页面构造时长");
  // Qt refuses a second layout on the same widget, so this method is meant to run once per page.
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* main = new QWidget(this);
  main->setObjectName("WidgetMain");
  layout->addWidget(main);
  QVBoxLayout* mainLayout = new QVBoxLayout(main);
  mainLayout->setSpacing(0);
  mainLayout->setContentsMargins(0, 2, 0, 0);

  QWidget* back = new QWidget(main);
  back->setObjectName("DepthMainWidgetBack");
  mainLayout->addWidget(back);
  QSplitter* splitter = new QSplitter(Qt::Horizontal, back);
  splitter->setObjectName("DepthMainSplitter");
  splitter->setChildrenCollapsible(false);
  QVBoxLayout* backLayout = new QVBoxLayout(back);
  backLayout->setSpacing(0);
  backLayout->setContentsMargins(0, 5, 0, 0);

  m_web = new DepthWebWidget(m_services, splitter);
  m_news = new DepthNewsMainWidget(m_services, splitter);
  // Both widgets joined the splitter when they were created with it as parent, the web view first.
  // These calls move them into the final order: news at index 0 on the left, web view at index 1
  // on the right.
  splitter->addWidget(m_news);
  splitter->addWidget(m_web);
  m_web->setMinimumWidth(200);
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(5);
  // Handle 1 lies between the two panes; disabled, it cannot be dragged.
  splitter->handle(1)->setEnabled(false);
  splitter->setSizes({450});
  // Extra width goes to the web view when the window grows.
  splitter->setStretchFactor(1, 1);
  backLayout->addWidget(splitter);
  connect(m_news, &DepthNewsMainWidget::Clicked, this, &DepthMainWidget::SlotClicked);
  connect(m_news, &DepthNewsMainWidget::Selected, this, &DepthMainWidget::SlotSelected);
}

void DepthMainWidget::OnPageShow(bool shown) {
  if (!shown) return;
  // Whatever the publisher sends in answer arrives through DepthNewsMainWidget::OnUpdate, not
  // here.
  if (IDepthPublisher* publisher = m_services.depthArticles()) publisher->Refresh();
}

void DepthMainWidget::SlotClicked(QString url) {
  if (m_web) m_web->LoadUrl(url);
}

void DepthMainWidget::SlotSelected(QString url) {
  // The automatic first choice uses ShowUrl, and so the view's LoadUrl; clicks go through
  // LoadUrlForUser.
  if (m_web) m_web->ShowUrl(url);
}

// Font, palette, style and enabled changes must still reach the widget.
void DepthMainWidget::changeEvent(QEvent* event) { QWidget::changeEvent(event); }
