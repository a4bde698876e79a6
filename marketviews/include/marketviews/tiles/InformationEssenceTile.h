/*
 * Shows a capped list of articles in three layers: an outer widget that makes the list on demand,
 * the list that observes the essence service, and one item widget per article. Articles arrive in
 * the list's OnUpdate, which may run off the GUI thread, so they are copied and posted before
 * child widgets are touched. Each layer stores its own copy of the service functions, not of the
 * services, so a lookup made after a teardown yields null. Until Construct has run there is no
 * list.
 */
#pragma once
// The panorama's information-essence tile: at most 50 selected articles with
// their time and title under date labels (China time), newest first.  Built
// late: nothing but the empty tile exists until Construct.
#include <QWidget>

#include <list>
#include <string>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"
#include "newscenter/InformationEssence.h"
#include "qtservices/GuiThread.h"

class QLabel;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;
class LabelLink;

class CHARVELLA_EXPORT CInformationEssenceItem : public QWidget {
  Q_OBJECT

 public:
  CInformationEssenceItem(const stock::InfoServices& services, QWidget* parent = nullptr);

  void SetEssenceId(int id) { m_id = id; }
  // The whole title stays in m_title, apart from the label's text, so ShowTitle can start from it
  // again at another width.
  void SetTitle(const std::wstring& title);
  void SetBrief(const std::wstring& brief) { m_brief = brief; }
  void SetContent(const std::wstring& content) { m_content = content; }
  void SetSortScore(long long score) { m_sortScore = score; }
  void SetShowUrl(const std::wstring& url) { m_showUrl = url; }
  void SetCreateTime(long long ctime);
  // Empty until a date text has been stored.
  std::wstring GetDate() const { return m_dateText; }
  void SetDateVisible(bool visible);

  QLabel* DateLabel() const { return m_dateLabel; }
  QLabel* TimeLabel() const { return m_timeLabel; }
  // Defined out of line because LabelLink is only forward declared here, and turning it into a
  // QLabel pointer needs the full type.
  QLabel* TitleLabel() const;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowTitle(int width);

  stock::InfoServices m_services;
  int m_id = 0;
  std::wstring m_brief;
  std::wstring m_content;
  long long m_sortScore = 0;
  long long m_ctime = 0;
  std::wstring m_title;
  std::wstring m_showUrl;
  std::wstring m_dateText;
  QWidget* m_background = nullptr;
  LabelLink* m_titleLabel = nullptr;
  QLabel* m_timeLabel = nullptr;
  QLabel* m_dateLabel = nullptr;
};

// QWidget has to stay the first base: moc expects the QObject branch before an interface such as
// the observer.
class CHARVELLA_EXPORT CInformationEssenceList : public QWidget, public IInformationEssenceObserve {
  Q_OBJECT

 public:
  static constexpr int kPoolSize = 50;

  CInformationEssenceList(const stock::InfoServices& services, QWidget* parent = nullptr);
  ~CInformationEssenceList() override;

  // The subject's thread (or inside Attach): copies and posts.
  void OnUpdate(const std::list<InformationEssence>& list) override;
  void Refresh();
  // Works on child widgets, so it belongs on the GUI thread; OnUpdate must not call it directly
  // from the subject's thread.
  void UpdateEssenceList(const std::list<InformationEssence>& list);

  int ItemCount() const;
  CInformationEssenceItem* ItemAt(int index) const;
  QScrollBar* ScrollBar() const { return m_scrollBar; }

 public slots:
  // The position is ignored: scrolling this list asks for no further page.
  void OnScrollBarValueChanged(int value) { (void)value; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  stock::InfoServices m_services;
  // Borrowed: the service is made and torn down elsewhere, so the list must not delete it.
  IInformationEssence* m_subject = nullptr;
  lumisk::GuiGuard m_gui;
  QVBoxLayout* m_itemsLayout = nullptr;
  QScrollArea* m_scrollArea = nullptr;
  QScrollBar* m_scrollBar = nullptr;
  QWidget* m_itemsWidget = nullptr;
};

class CHARVELLA_EXPORT CInformationEssenceWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CInformationEssenceWidget(QWidget* parent,
                                     const stock::InfoServices& services);

  // The panorama builds the tile's contents on the first showing of its page.
  bool IsDelay() const { return true; }
  // The list pointer doubles as the built flag, so List() is null exactly while this returns
  // false.
  bool IsConstructed() const { return m_list != nullptr; }
  void Construct();
  // Every showing of the tile's page asks for a fresh list.
  void OnBarShow(bool shown);

  CInformationEssenceList* List() const { return m_list; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  stock::InfoServices m_services;
  CInformationEssenceList* m_list = nullptr;
};
