#pragma once
// The depth page (module 4): the banner carousel above the article list on
// the left, the picked article in a web view on the right.
#include <QString>
#include <QWidget>
#include <map>

#include "newscenter/DepthTypes.h"
#include "newscenter/NewsTypes.h"
#include "newscenter/Observer.h"
#include "shell/PageSupport.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"
#include "qtservices/GuiThread.h"

class CWebBridge;
class DepthNormaItem;
class DepthNormalRelevant;
class DepthNormalWidget;
class PictureCarousel;
class WebWidget;

class DepthTopWidget : public QWidget {
  Q_OBJECT

 public:
  explicit DepthTopWidget(QWidget* parent);
  void SetBanners(const std::list<DepthBannerItem>& banners);
  PictureCarousel* Carousel() const { return m_carousel; }

 signals:
  void ClickPicture(QString url);

 private:
  PictureCarousel* m_carousel = nullptr;
};

class DepthWebWidget : public QWidget {
  Q_OBJECT

 public:
  DepthWebWidget(const shell::Services& services, QWidget* parent);
  ~DepthWebWidget() override;
  // The article the user picked: an outside one goes to the desktop's browser.
  void LoadUrl(const QString& url);
  // An article picked for the user (the first load's top article): an outside
  // one shows a notice with its link instead.
  void ShowUrl(const QString& url);
  WebWidget* View() const { return m_view; }

 private:
  WebWidget* m_view = nullptr;
  CWebBridge* m_bridge = nullptr;
};

class DepthNewsMainWidget : public QWidget, public DepthNewsSubscriber {
  Q_OBJECT

 public:
  DepthNewsMainWidget(const shell::Services& services, QWidget* parent);
  ~DepthNewsMainWidget() override;

  void OnUpdate(int error, const ResponseDepthData* data) override;
  void OnUpdateCountInfo(CountInfoMap counts) override;
  void OnUpdateInMainThread(ResponseDepthData response);
  void OnUpdateCountInfoInMainThread(std::map<unsigned long, CountInfo> counts);
  void SelectNormalItem(DepthNormaItem* item);
  void SelectRelevant(DepthNormalRelevant* relevant);

  DepthTopWidget* Top() const { return m_top; }
  DepthNormalWidget* List() const { return m_list; }
  bool IsFirstLoad() const { return m_firstLoad; }

 signals:
  // The address the user picked.
  void Clicked(QString url);
  // The address picked without the user (the first load's top article).
  void Selected(QString url);

 public slots:
  void ClickPictureSlots(QString url);
  void ItemClickSlots(DepthNormalRelevant* relevant, DepthNormaItem* normaitem);

 private:
  const shell::Services m_services;
  DepthTopWidget* m_top = nullptr;
  DepthNormalWidget* m_list = nullptr;
  bool m_firstLoad = true;
  std::map<unsigned long, CountInfo> m_counts;
  // Taken on the GUI thread when the object is made; the service's
  // threads post their answers against it.
  const lumisk::GuiGuard m_gui{this};
};

class DepthMainWidget : public QWidget, public ISwitchCallBack, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  DepthMainWidget(const shell::Services& services, QWidget* parent);
  ~DepthMainWidget() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_DEPTH; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;
  void OnPageShow(bool shown) override;

  DepthWebWidget* Web() const { return m_web; }
  DepthNewsMainWidget* News() const { return m_news; }

 public slots:
  void SlotClicked(QString url);
  void SlotSelected(QString url);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  const shell::Services m_services;
  DepthWebWidget* m_web = nullptr;
  DepthNewsMainWidget* m_news = nullptr;
};
