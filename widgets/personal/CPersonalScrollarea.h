#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <vector>

#include "usercenter/UserCollection.h"
#include "usercenter/UserComment.h"
#include "usercenter/UserTypes.h"
#include "widgets/framework/ShellServices.h"

class CPersonalCollection;
class CPersonalComment;
class QScrollArea;
class QVBoxLayout;

// A paged list of the personal centre: type 0 a user's collections, type 1
// the user's comments.  Scrolling to the end, or turning the wheel there,
// asks for the next page.
class CPersonalScrollarea : public QWidget {
  Q_OBJECT

 public:
  CPersonalScrollarea(const shell::Services& services, int type, QWidget* parent);
  ~CPersonalScrollarea() override;

  // Both store the user; the list of the matching type loads its first page.
  void InitializeCollectionData(unsigned long uid);
  void InitializeCommentData(unsigned long uid, UserDetail detail);

 signals:
  void ClickedItem(const QString& url);

 protected slots:
  void LoadScrollareaMore(int value);
  void LoadCollectionMoreCallback(AccessError err, std::vector<CollectionItem> items);
  void LoadCommentMoreCallback(AccessError err, std::vector<PersonalCommentItem> items);
  void ChangeCollectionItemBackground(CPersonalCollection* pCollection = nullptr);
  void ChangeCommentItemBackground(CPersonalComment* pComment = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void LoadCollectionCallback(const AccessError& err, const std::vector<CollectionItem>& items);
  void LoadCommentCallback(const AccessError& err, const std::vector<PersonalCommentItem>& items);
  void AddCollectionItems(const std::vector<CollectionItem>& items);
  void AddCommentItems(const std::vector<PersonalCommentItem>& items);
  void ClearCollectionItems();
  void ClearCommentItems();
  void RequestFirstPage();
  // Sends the next-page request; false when the list has nothing to page from.
  bool RequestMore();

  const shell::Services m_services;
  int m_type = 0;
  unsigned long m_uid = 0;
  UserDetail m_detail;
  QList<CPersonalCollection*> m_collections;
  QList<CPersonalComment*> m_comments;
  CPersonalCollection* m_selectedCollection = nullptr;
  CPersonalComment* m_selectedComment = nullptr;
  QScrollArea* m_scrollArea = nullptr;
  QVBoxLayout* m_contentLayout = nullptr;
  bool m_loading = false;
  // Counts the first-page requests: answers to more pages of an earlier
  // generation are dropped.
  int m_generation = 0;
};
