/*
 * Pairs an article's text with its related lines in an entry widget, and gives the list that holds
 * the entries charge of their order, the loading state and the selection. A pick travels up from
 * the entry through the list's signals, and the setters let the receiver record it there. Entries
 * are looked up by id; the index is only a position the list writes into them.
 */
#pragma once
// The scrolling list of depth articles: top articles first, the others by
// sort score, older pages appended at the end.
#include <QList>
#include <QString>
#include <QWidget>
#include <list>
#include <map>

#include "DepthNormalText.h"
#include "newscenter/DepthTypes.h"
#include "newscenter/NewsTypes.h"

class QScrollArea;
class QVBoxLayout;

class DepthNormaItem : public QWidget {
  Q_OBJECT

 public:
  DepthNormaItem(const shell::Services& services, QWidget* parent, int id);

  void SetData(const DepthArticleItem& article);
  void SetUnclickState();
  void SetClickState();
  void SetTopState();
  bool IsSelected() const { return m_selected; }
  int Id() const { return m_id; }
  void SetIndex(int index) { m_index = index; }
  int Index() const { return m_index; }
  void SetTop(bool top) { m_top = top; }
  bool IsTop() const { return m_top; }
  DepthNormalText* Text() const { return m_text; }
  DepthNormalRelevant* Relevant() const { return m_relevant; }
  // The background's "WidgetState".
  QString State() const;

 signals:
  // One pointer is set and the other null: the related block when one of its lines was pressed,
  // otherwise the entry itself.
  void ItemClicked(DepthNormalRelevant* relevant = nullptr, DepthNormaItem* down = nullptr);
  void Clicked(QString url);

 public slots:
  void ItemClickedSlots(DepthNormalRelevant* relevant, DepthNormaItem* down);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetState(const char* state);

  DepthNormalText* m_text = nullptr;
  DepthNormalRelevant* m_relevant = nullptr;
  QWidget* m_background = nullptr;
  bool m_selected = false;
  int m_id = 0;
  // Stays -1 until RestyleItems first numbers the entry.
  int m_index = -1;
  // Set by a sorted AddItem for a top article; RemoveItem reads it to know whether m_topCount must
  // drop.
  bool m_top = false;
};

class DepthNormalWidget : public QWidget {
  Q_OBJECT

 public:
  DepthNormalWidget(const shell::Services& services, QWidget* parent);
  ~DepthNormalWidget() override;

  void AddItem(const DepthArticleItem& article, bool sorted);
  void RemoveItem(int id);
  void ModifyItem(const DepthArticleItem& article);
  void UpdateReadCounts(const std::map<unsigned long, CountInfo>& counts);
  QList<DepthNormaItem*> Items() const { return m_items; }
  DepthNormaItem* SelectedItem() const { return m_selectedItem; }
  // Stores the pointer and nothing else; the look is changed through the entry's own state
  // methods. RemoveItem nulls it when the selected entry goes.
  void SetSelectedItem(DepthNormaItem* item) { m_selectedItem = item; }
  DepthNormalRelevant* SelectedRelevant() const { return m_selectedRelevant; }
  void SetSelectedRelevant(DepthNormalRelevant* relevant) { m_selectedRelevant = relevant; }
  int TopCount() const { return m_topCount; }
  bool IsLoading() const { return m_loading; }
  QScrollArea* ScrollArea() const { return m_scroll; }

  // GUI thread: an older page arrived.
  void AppendEarlier(std::list<DepthArticleItem> articles);

 signals:
  void Clicked(QString url);
  void ItemClicked(DepthNormalRelevant* relevant = nullptr, DepthNormaItem* down = nullptr);

 public slots:
  void LoadDepthMore(int value);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  int FindInsertIndex(const DepthArticleItem& article);
  void RestyleItems();
  void RequestEarlier();

  const shell::Services m_services;
  QScrollArea* m_scroll = nullptr;
  QVBoxLayout* m_itemLayout = nullptr;
  QList<DepthNormaItem*> m_items;
  // True from RequestEarlier until AppendEarlier; blocks a second request.
  bool m_loading = false;
  // Sorted inserts of ordinary articles start searching behind this many entries.
  int m_topCount = 0;
  DepthNormaItem* m_selectedItem = nullptr;
  DepthNormalRelevant* m_selectedRelevant = nullptr;
};
