/*
 * Shows one comment below its writer's head picture, name and time. The constructor builds that
 * common frame and registers for avatar messages; SetCommentData then picks one of two bodies, the
 * comment with its article or a reply with the quoted comment, and adds it to the same column. If
 * the article or the quoted comment is gone, a notice takes its place in the quoted box. User
 * names are links that carry only the user id, which ClickUserSolts reads back to open that user's
 * centre. Like the embedded article, it shows selection through a style sheet property.
 */
#include "CPersonalComment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "CPersonalCollection.h"
#include "PersonalTime.h"
#include "base/Dispatcher.h"
#include "messages/UserMessages.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/CLabelBrowser.h"
#include "PersonalShared.h"
#include "widgets/personal/CPersonalCenter.h"

namespace {

const char kCommentOwnStyle[] =
    "QWidget#PersonalCommentBack{background-color:#23272d;border-top: 1px solid #1c1e22;}"
    "QWidget#PersonalCommentBack[BackgroundState='click']{background-color:#141617;border-top: 1px solid #1c1e22;}"
    "QWidget#WidgetOthersContext{border-left: 4px solid #1c1e22;}"
    "QLabel#LabelTime,QLabel#LabelHisTime{color:#818181;text-align:left;font-size:10px;}"
    "CLabelBrowser#LabelBrowserReplyContext,CLabelBrowser#LabelBrowserContext,CLabelBrowser#"
    "LabelBrowserReplyHisContext{background:transparent;border:0px;padding:0px;color:#cccccc;text-align:left;font-"
    "size:12px;}"
    "QLabel#LabelOneSlfe{color:#748caa;text-align:left;font-size:12px;}";

QString CommentStyle() { return QString(kCommentOwnStyle) + personal::DeleteButtonStyle(); }


const char kBadge[] = "<img src=':/PersonalCenter/Resources/PersonalCenter/SmallLogV.png'/>";

// Of the values 0 to 3, only 1 and 3 earn the badge.
bool Verified(uint32_t authorization) { return authorization == 1 || authorization == 3; }

// Other users' texts are shown as they are, never as markup.
QString Plain(const std::wstring& text) {
  // Escaping comes first. If line breaks became markup before it, that markup would be escaped too
  // and appear as text.
  return QString::fromStdWString(text).toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
}

QString UserPart(const std::wstring& name, uint32_t uid, uint32_t authorization) {
  QString part = CPersonalComment::BuildUserLink(QString::fromStdWString(name), QString::number(uid));
  // The badge is our own markup, so it is added after the name has been escaped, and outside the
  // link.
  if (Verified(authorization)) part += kBadge;
  return part;
}

// The embedded article's kind: a column article is an internal reference;
// otherwise by its type.
int ArticleKind(const ArticleInfo& article) {
  // The column outranks the type: an article with column_id 5 and type_id 2 gives 0, and so gets
  // no separate title or picture.
  if (article.column_id > 0) return 0;
  switch (article.type_id) {
    case -1:
      return -1;
    case 2:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

CPersonalComment::CPersonalComment(const shell::Services& services) : m_services(services) {
  setStyleSheet(CommentStyle());
  InitializeUI();
  // Registered after InitializeUI, because the handler draws into m_head. The callback holds a
  // bare this, so the destructor has to unregister under the same type and key.
  base::DispatcherInstance().Register<UserAvatarDownloadedMsg>(
      boost::function<void(UserAvatarDownloadedMsg*)>([this](UserAvatarDownloadedMsg* m) { OnUserAvatarDownloaded(m); }),
      this);
}

CPersonalComment::~CPersonalComment() {
  base::DispatcherInstance().Unregister(UserAvatarDownloadedMsg::kType, this);
}

QString CPersonalComment::BuildUserLink(const QString& name, const QString& uid) {
  // The two-argument arg() fills both places in one pass. With two chained calls, a uid or name
  // that contained a place marker itself could be filled in by the second call.
  return QStringLiteral("<style> a{text-decoration:none;outline-style:none; }</style> <a style='color: #748caa;' href=\"%1\">%2 </a>")
      .arg(uid.toHtmlEscaped(), name.toHtmlEscaped());
}

void CPersonalComment::InitializeUI() {
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  m_back = new QWidget;
  m_back->setObjectName("PersonalCommentBack");
  m_back->setAttribute(Qt::WA_StyledBackground);
  box->addWidget(m_back);
  auto* backBox = new QHBoxLayout(m_back);
  backBox->setContentsMargins(8, 10, 10, 18);
  backBox->setSpacing(0);

  auto* left = new QVBoxLayout;
  left->setContentsMargins(0, 0, 10, 0);
  left->setSpacing(0);
  m_head = new QLabel;
  m_head->setObjectName("LabelHeadPic");
  m_head->setFixedSize(34, 34);
  left->addWidget(m_head);
  left->addStretch(1);
  backBox->addLayout(left);

  m_content = new QVBoxLayout;
  m_content->setContentsMargins(0, 0, 0, 0);
  m_content->setSpacing(0);
  auto* first = new QHBoxLayout;
  first->setContentsMargins(0, 0, 0, 0);
  first->setSpacing(0);
  m_name = new QLabel;
  m_name->setObjectName("LabelOneSlfe");
  // The owner's name as the server sends it, never read as markup.
  m_name->setTextFormat(Qt::PlainText);
  m_time = new QLabel;
  m_time->setObjectName("LabelTime");
  first->addWidget(m_name);
  first->addStretch(1);
  first->addWidget(m_time);
  m_content->addLayout(first);
  m_content->addSpacing(4);
  backBox->addLayout(m_content);
}

// The new browser gets its parent when the caller adds it to a layout. With setOpenLinks off, a
// click only emits anchorClicked; otherwise QTextBrowser would try to load the user id as a
// document in place of the text.
CLabelBrowser* CPersonalComment::NewBrowser(const char* name) {
  auto* browser = new CLabelBrowser(nullptr, true);
  browser->setObjectName(name);
  browser->setReadOnly(true);
  browser->setOpenLinks(false);
  connect(browser, &QTextBrowser::anchorClicked, this, &CPersonalComment::ClickUserSolts);
  return browser;
}

// ShowDeletedNotice and InitializeReplyUI cast this box's layout to QVBoxLayout, so its type must
// not change without them.
QWidget* CPersonalComment::NewQuotedBox() {
  m_quotedBox = new QWidget;
  m_quotedBox->setObjectName("WidgetOthersContext");
  m_quotedBox->setAttribute(Qt::WA_StyledBackground);
  auto* box = new QVBoxLayout(m_quotedBox);
  box->setSpacing(0);
  box->setContentsMargins(10, 0, 8, 0);
  return m_quotedBox;
}

// The owner and ids are stored before any body is built, since ShowDeletedNotice compares
// m_ownerUid with the current user to decide on the delete button. Each call adds another body to
// m_content, so a widget is filled once.
void CPersonalComment::SetCommentData(unsigned long ownerUid, const PersonalCommentItem& item, UserDetail owner) {
  m_ownerUid = static_cast<uint32_t>(ownerUid);
  m_commentId = static_cast<int>(item.comment_info.comment_id);
  m_articleDeleted = item.article_info.is_del;
  m_name->setText(QString::fromStdWString(owner.uname));
  m_time->setText(personal::DisplayTime(item.comment_info.ctime));
  if (!item.article_info.showurl.empty()) m_url = QString::fromStdWString(item.article_info.showurl);
  if (!owner.avatarPath.empty()) SetHeadPicture(QString::fromStdWString(owner.avatarPath));

  const CommentInfo& comment = item.comment_info;
  const CommentInfo& answered = item.org_comment_info;
  const ArticleInfo& article = item.article_info;
  // The service gives an answered author without an account uid 0; the
  // answered comment still makes this a reply.
  if (comment.org_uid == 0 && answered.comment_id == 0) {
    InitializeArticleUI(ArticleKind(article), article.is_del);
    // InitializeArticleUI creates m_article only for an article that still exists, which is also
    // why is_del is set to false below.
    if (m_article) {
      CollectionItem collection;
      collection.id = static_cast<uint32_t>(article.article_id);
      // toUInt gives 0 when item_id is not a number.
      collection.articleid = QString::fromStdWString(article.item_id).toUInt();
      collection.type = article.type_id;
      collection.time = article.ctime;
      // The article's content serves as title. Kind 2 shows it above the brief; the other kinds
      // show it alone.
      collection.title = article.content;
      collection.brief = article.brief;
      collection.img = article.img;
      collection.type_name = article.type_name;
      collection.is_del = false;
      m_article->SetCollectionData(ownerUid, collection);
    }
    // Plain text needs no escaping here, unlike the setHtml calls below.
    m_context->setPlainText(QString::fromStdWString(comment.content));
    return;
  }

  InitializeReplyUI();
  // Set before the checks for deletion, so the user's own reply stays readable whatever happened
  // to the article or the answered comment.
  m_reply->setHtml(QStringLiteral("回复") + UserPart(comment.org_name, comment.org_uid, comment.authorization) +
                   QStringLiteral("：") + Plain(comment.content));
  // Tested before the answered comment: when both are gone, the article's notice is shown, and
  // with it the owner's delete button.
  if (article.is_del) {
    ShowDeletedNotice(0);
    return;
  }
  // A wait value of 0 or 1 lets the text through. An empty answered comment counts as deleted, so
  // no bare name with nothing after it is shown.
  if (answered.is_del || answered.wait > 1 || answered.content.empty()) {
    ShowDeletedNotice(1);
    return;
  }
  // The answered author's name comes from the reply itself, while answered.org_name is the person
  // that author was answering. If B had answered C, the line names B, then C, then gives B's text;
  // if C's name is empty, only B is named.
  QString quoted = UserPart(comment.org_name, comment.org_uid, comment.authorization);
  if (!answered.org_name.empty()) {
    quoted += QStringLiteral("回复") + UserPart(answered.org_name, answered.org_uid, answered.authorization);
  }
  m_quoted->setHtml(quoted + QStringLiteral("：") + Plain(answered.content));
  m_quotedTime->setText(personal::DisplayTime(answered.ctime));
}

// In the deleted case the quoted box has to exist before ShowDeletedNotice, which writes into it.
void CPersonalComment::InitializeArticleUI(int kind, bool deleted) {
  m_context = NewBrowser("LabelBrowserContext");
  m_content->addWidget(m_context);
  m_content->addSpacing(8);
  if (!deleted) {
    m_article = new CPersonalCollection(m_services, kind, true);
    m_article->setObjectName("DetailedCollection");
    m_content->addWidget(m_article);
    return;
  }
  m_content->addWidget(NewQuotedBox());
  ShowDeletedNotice(0);
}

void CPersonalComment::InitializeReplyUI() {
  m_reply = NewBrowser("LabelBrowserReplyContext");
  m_content->addWidget(m_reply);
  m_content->addSpacing(8);
  QWidget* box = NewQuotedBox();
  m_quoted = NewBrowser("LabelBrowserReplyHisContext");
  box->layout()->addWidget(m_quoted);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_quotedTime = new QLabel;
  m_quotedTime->setObjectName("LabelHisTime");
  row->addWidget(m_quotedTime);
  row->addStretch(1);
  // Plain QLayout has no addLayout, hence the cast.
  static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
  m_content->addWidget(box);
}

// Takes 1 for a deleted comment and anything else for a deleted article; the delete button comes
// only with 0. It needs m_quotedBox, so either NewQuotedBox or InitializeReplyUI must have run.
void CPersonalComment::ShowDeletedNotice(int which) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* notice = new QLabel(which == 1 ? QStringLiteral("抱歉，此评论已被删除。") : QStringLiteral("抱歉，此文章已被删除。"));
  notice->setObjectName("LabelDelShow");
  row->addWidget(notice);
  if (which == 0) {
    row->addStretch(1);
    if (m_services.uid() == m_ownerUid) {
      auto* remove = personal::NewDeleteButton();
      // The button removes the user's own comment, not the article the notice speaks of.
      connect(remove, &QPushButton::clicked, this, &CPersonalComment::DeleteCommentSlots);
      row->addWidget(remove);
    }
  }
  // Both are null in the article body, which has no quoted text.
  if (m_quoted) m_quoted->hide();
  if (m_quotedTime) m_quotedTime->hide();
  auto* box = static_cast<QVBoxLayout*>(m_quotedBox->layout());
  box->addLayout(row);
  box->addStretch(1);
}

// The path is remembered before loading. If a downloaded avatar replaces it while the first file
// is still being rounded, the first result no longer matches and is dropped.
void CPersonalComment::SetHeadPicture(const QString& path) {
  m_headPath = path;
  ImageUtils::ToRoundPixmap(path, m_head->size(), this, [this, path](const QPixmap& head) {
    if (path == m_headPath) m_head->setPixmap(head);
  });
}

// Messages arrive for other users' avatars as well, so the user id decides whether this one is
// ours.
void CPersonalComment::OnUserAvatarDownloaded(UserAvatarDownloadedMsg* message) {
  if (message->GetType() != UserAvatarDownloadedMsg::kType || message->GetUserId() != m_ownerUid) return;
  SetHeadPicture(QString::fromWCharArray(message->GetPath()));
}

void CPersonalComment::RefreshStyle() { setStyleSheet(CommentStyle()); }

void CPersonalComment::SetClickBackground() {
  m_back->setProperty("BackgroundState", "click");
  // The embedded article has its own background widget and style sheet, so it must be told
  // separately.
  if (m_article) m_article->SetClickBackground();
  RefreshStyle();
}

void CPersonalComment::ResetBackground() {
  m_back->setProperty("BackgroundState", "");
  if (m_article) m_article->ResetBackground();
  RefreshStyle();
}

void CPersonalComment::mousePressEvent(QMouseEvent* event) {
  // QWidget's handler ignores the press, so accept() has to follow it; in the other order the
  // press would travel on to the parent.
  QWidget::mousePressEvent(event);
  event->accept();
}

// Acting on release also covers the embedded article: that entry takes the press itself but does
// not handle the release, which Qt then passes up to this widget.
void CPersonalComment::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (!m_articleDeleted) emit ClickedComment(m_url);
    emit ChangeBackground(this);
  }
  QWidget::mouseReleaseEvent(event);
}

void CPersonalComment::ClickUserSolts(const QUrl& info) {
  const QString text = info.toString();
  if (!text.isEmpty()) {
    bool ok = false;
    // Parsed as 64 bits so that too large a number is seen instead of cut down: 4294967295 is
    // accepted, while 4294967296, 0 and non-numeric text are not.
    const qulonglong uid = text.toULongLong(&ok);
    // Only our own links carry a user id; anything else opens nothing.
    if (ok && uid > 0 && uid <= 0xFFFFFFFFull) {
      CPersonalCenter::CreatPersonalCenter(m_services, this, static_cast<unsigned long>(uid));
    }
  }
  setFocus();
}

void CPersonalComment::DeleteCommentSlots(bool) {
  IUserComment* comments = m_services.comments();
  if (!comments) return;
  comments->Remove(static_cast<unsigned long>(m_commentId),
                   lumisk::OnGui(this, [this](AccessError error) { DeleteCommentCallback(error); }));
}

// On success the widget is only hidden, because CPersonalScrollarea keeps it in its list and may
// still ask the last one for its comment id.
void CPersonalComment::DeleteCommentCallback(const AccessError& error) {
  if (error.code == 0) {
    hide();
    return;
  }
  personal::ShowRemovalFailed(this);
}
