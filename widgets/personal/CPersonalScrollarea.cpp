/*
 * Shows a user's collections (type 0) or comments (type 1) as a scrolling list that loads page by
 * page. An Initialize call stores the user and requests the first page, whose answer replaces the
 * list; reaching the end by scroll bar or wheel requests more, which is appended. The last entry's
 * time or comment id marks where the next page starts. m_generation ties each answer to the list
 * it was requested for, and m_loading holds back further requests while one is under way. One
 * entry at a time is highlighted.
 */
#include "CPersonalScrollarea.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "CPersonalCollection.h"
#include "CPersonalComment.h"
#include "base/ProgramLog.h"
#include "qtservices/GuiThread.h"
#include "usercenter/UserCenter.h"

namespace {

// The item kind of a collection record.  Every record the user collected is
// shown: one of a type without a look of its own takes the plain article's
// look, and the log says so.
int CollectionKind(const CollectionItem& item) {
  // The column outranks the type: a record with column_id 4 and type 2 is shown as kind 0, not as
  // a depth article.
  if (item.column_id >= 1) return 0;
  switch (item.type) {
    case -1:
      return -1;
    case 0:
    case 3:
      return 0;
    case 2:
      return 2;
    default:
      WriteProgramLogNoMask(L"PersonalCollection: article %u of type %d shown as an article",
                            static_cast<unsigned int>(item.articleid), static_cast<int>(item.type));
      return 0;
  }
}

// Unlike collections, comments on articles of other types are left out. Type 7 is skipped when
// column_id is 0 but shown when it is 5.
bool ShowsComment(const PersonalCommentItem& item) {
  const int type = item.article_info.type_id;
  return type == 3 || type == 0 || type == -1 || type == 2 || item.article_info.column_id > 0;
}

}  // namespace

CPersonalScrollarea::CPersonalScrollarea(const shell::Services& services, int type, QWidget* parent)
    : QWidget(parent), m_services(services), m_type(type) {
  setObjectName("CPersonalScrollarea");
  setStyleSheet("QWidget#PersonalCollectionScrollarea{background-color:#23272d;}");

  m_scrollArea = new QScrollArea(this);
  // Queued, so the slot runs from the event loop and not in the middle of the scroll bar's own
  // change, for instance while a new page is being laid out.
  connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &CPersonalScrollarea::LoadScrollareaMore, Qt::QueuedConnection);
  m_scrollArea->setFrameShape(QFrame::NoFrame);
  m_scrollArea->setObjectName("scrollArea");
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  m_scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  // Lets the content follow the width of the visible area; otherwise it would keep its own size.
  m_scrollArea->setWidgetResizable(true);

  auto* content = new QWidget(this);
  content->setObjectName("PersonalCollectionScrollarea");
  m_contentLayout = new QVBoxLayout(content);
  m_contentLayout->setAlignment(Qt::AlignTop);
  m_contentLayout->setSpacing(0);
  m_contentLayout->setContentsMargins(0, 0, 0, 0);
  m_scrollArea->setWidget(content);

  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scrollArea);

  // This stretch must stay the last item of the layout: the Add methods count on it when they
  // insert before it.
  m_contentLayout->addStretch();
}

CPersonalScrollarea::~CPersonalScrollarea() = default;

// The user is stored in any case, but a list of the other type sends no request.
void CPersonalScrollarea::InitializeCollectionData(unsigned long uid) {
  m_uid = uid;
  if (m_type == 0) RequestFirstPage();
}

void CPersonalScrollarea::InitializeCommentData(unsigned long uid, UserDetail detail) {
  m_uid = uid;
  m_detail = detail;
  if (m_type == 1) RequestFirstPage();
}

void CPersonalScrollarea::RequestFirstPage() {
  // A new first page outdates every answer still on its way.
  const int generation = ++m_generation;
  // The answer to a pending request for more will now be dropped and can no longer clear the flag,
  // so it is cleared here.
  m_loading = false;
  if (m_type == 0) {
    IUserCollection* collections = m_services.collections();
    if (!collections) return;
    // A start value of 0 asks for the first page; RequestMore passes the last entry's time
    // instead.
    collections->GetList(
        m_uid, 0, lumisk::OnGui(this, [this, generation](AccessError err, std::vector<CollectionItem> items) {
          if (m_generation == generation) LoadCollectionCallback(err, items);
        }));
  } else {
    IUserComment* comments = m_services.comments();
    if (!comments) return;
    comments->GetUserList(
        m_uid, 0, lumisk::OnGui(this, [this, generation](AccessError err, std::vector<PersonalCommentItem> items) {
          if (m_generation == generation) LoadCommentCallback(err, items);
        }));
  }
}

// Returns true only if a request went out. An empty list has no last entry to continue from, and a
// null service cannot be asked; both give false. The generation is captured but not raised, since
// more entries belong to the same list.
bool CPersonalScrollarea::RequestMore() {
  const int generation = m_generation;
  IUserCollection* collections = m_services.collections();
  IUserComment* comments = m_services.comments();
  if (m_type == 0 && collections && !m_collections.isEmpty()) {
    collections->GetList(
        m_uid, m_collections.last()->GetCollectionTime(),
        lumisk::OnGui(this, [this, generation](AccessError err, std::vector<CollectionItem> items) {
          if (m_generation == generation) LoadCollectionMoreCallback(err, items);
        }));
    return true;
  }
  if (m_type == 1 && comments && !m_comments.isEmpty()) {
    comments->GetUserList(
        m_uid, static_cast<unsigned long>(m_comments.last()->GetCommentId()),
        lumisk::OnGui(this, [this, generation](AccessError err, std::vector<PersonalCommentItem> items) {
          if (m_generation == generation) LoadCommentMoreCallback(err, items);
        }));
    return true;
  }
  return false;
}

// The old entries go only once a good answer is here, so a failed request leaves the list as it
// was.
void CPersonalScrollarea::LoadCollectionCallback(const AccessError& err, const std::vector<CollectionItem>& items) {
  if (err.code != 0) return;
  ClearCollectionItems();
  AddCollectionItems(items);
  m_scrollArea->verticalScrollBar()->setValue(0);
}

void CPersonalScrollarea::LoadCommentCallback(const AccessError& err, const std::vector<PersonalCommentItem>& items) {
  if (err.code != 0) return;
  ClearCommentItems();
  AddCommentItems(items);
  m_scrollArea->verticalScrollBar()->setValue(0);
}

// The flag is cleared after an error or an empty page too, so that a later scroll can ask again.
void CPersonalScrollarea::LoadCollectionMoreCallback(AccessError, std::vector<CollectionItem> items) {
  if (!items.empty()) AddCollectionItems(items);
  m_loading = false;
}

void CPersonalScrollarea::LoadCommentMoreCallback(AccessError, std::vector<PersonalCommentItem> items) {
  if (!items.empty()) AddCommentItems(items);
  m_loading = false;
}

void CPersonalScrollarea::AddCollectionItems(const std::vector<CollectionItem>& items) {
  // Painting is held back while the page is added, so it appears at once instead of entry by
  // entry.
  setUpdatesEnabled(false);
  for (const CollectionItem& record : items) {
    auto* item = new CPersonalCollection(m_services, CollectionKind(record), false);
    connect(item, &CPersonalCollection::Clicked, this, &CPersonalScrollarea::ClickedItem);
    connect(item, &CPersonalCollection::ChangeBackground, this, &CPersonalScrollarea::ChangeCollectionItemBackground);
    item->SetCollectionData(m_uid, record);
    // Inserts in front of the trailing stretch: with three entries the layout counts 4 items, so
    // the new one goes to index 3 and the stretch moves to 4.
    m_contentLayout->insertWidget(m_contentLayout->count() - 1, item);
    m_collections.append(item);
  }
  setUpdatesEnabled(true);
  update();
}

void CPersonalScrollarea::AddCommentItems(const std::vector<PersonalCommentItem>& items) {
  setUpdatesEnabled(false);
  for (const PersonalCommentItem& record : items) {
    if (!ShowsComment(record)) continue;
    auto* item = new CPersonalComment(m_services);
    connect(item, &CPersonalComment::ClickedComment, this, &CPersonalScrollarea::ClickedItem);
    connect(item, &CPersonalComment::ChangeBackground, this, &CPersonalScrollarea::ChangeCommentItemBackground);
    item->SetCommentData(m_uid, record, m_detail);
    m_contentLayout->insertWidget(m_contentLayout->count() - 1, item);
    m_comments.append(item);
  }
  setUpdatesEnabled(true);
  update();
}

// Taking away the parent leaves this loop responsible for the entries, and deleteLater postpones
// their end until control is back in the event loop, so an entry still handling an event is not
// destroyed under it.
void CPersonalScrollarea::ClearCollectionItems() {
  for (CPersonalCollection* item : m_collections) {
    item->hide();
    item->setParent(nullptr);
    m_contentLayout->removeWidget(item);
    item->close();
    item->deleteLater();
  }
  m_collections.clear();
  // The selected entry was one of those just released; a kept pointer would be used on the next
  // click.
  m_selectedCollection = nullptr;
}

void CPersonalScrollarea::ClearCommentItems() {
  for (CPersonalComment* item : m_comments) {
    item->hide();
    item->setParent(nullptr);
    m_contentLayout->removeWidget(item);
    item->close();
    item->deleteLater();
  }
  m_comments.clear();
  m_selectedComment = nullptr;
}

void CPersonalScrollarea::LoadScrollareaMore(int value) {
  QScrollBar* bar = m_scrollArea->verticalScrollBar();
  // Starts 5 short of the end: with a maximum of 400, a value of 395 loads more and 394 does not.
  if (!bar->isVisible() || value < bar->maximum() - 5 || m_loading) return;
  // Marked only when a request goes out: otherwise nothing would clear it.
  m_loading = RequestMore();
}

// Needed besides LoadScrollareaMore because a list too short to scroll has no changing scroll bar
// value to react to.
void CPersonalScrollarea::wheelEvent(QWheelEvent* event) {
  // Qt reports eighths of a degree and a usual wheel notch is 15 degrees, so one notch down is
  // -120 / 8 / 15 = -1. Smaller movements come out as 0.
  const int steps = event->angleDelta().y() / 8 / 15;
  QScrollBar* bar = m_scrollArea->verticalScrollBar();
  if (!m_loading && ((steps == -1 && !bar->isVisible()) || bar->value() == bar->maximum())) {
    m_loading = RequestMore();
  }
  QWidget::wheelEvent(event);
}

// The old entry is reset before the new one is marked, so clicking the selected entry again leaves
// it highlighted. A null argument only removes the highlight.
void CPersonalScrollarea::ChangeCollectionItemBackground(CPersonalCollection* pCollection) {
  if (m_selectedCollection) m_selectedCollection->ResetBackground();
  if (pCollection) {
    pCollection->SetClickBackground();
    m_selectedCollection = pCollection;
  }
}

// Same order as for collections; the comment passes the change on to its embedded article.
void CPersonalScrollarea::ChangeCommentItemBackground(CPersonalComment* pComment) {
  if (m_selectedComment) m_selectedComment->ResetBackground();
  if (pComment) {
    pComment->SetClickBackground();
    m_selectedComment = pComment;
  }
}
