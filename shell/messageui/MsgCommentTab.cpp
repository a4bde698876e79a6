#include "messageui/MsgCommentTab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/Dispatcher.h"
#include "messages/UserMessages.h"
#include "messageui/MessageListView.h"
#include "messageui/MessagePopupWidget.h"
#include "messageui/MessageTime.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/personal/CPersonalCenter.h"
#include "widgets/web/CWebLocalView.h"

namespace {

const char kTimeFormat[] = "yyyy-MM-dd  hh:mm";
const char kCertified[] = "<img src=':/PersonalCenter/Resources/PersonalCenter/SmallLogV.png'/>";

bool Certified(int authorization) { return authorization == 1 || authorization == 3; }

// Both parts arrive as plain text: the address as an attribute, the text as content.
QString Link(const QString& href, const QString& text) {
  return QString("<style> a {text-decoration: none} </style><a style='color: #748caa'; href=\"%1\">%2</a>")
      .arg(href.toHtmlEscaped(), text.toHtmlEscaped());
}

CLabelBrowser* Browser(QWidget* parent, const char* name) {
  CLabelBrowser* browser = new CLabelBrowser(parent, true);
  browser->setObjectName(name);
  browser->setReadOnly(true);
  browser->setContentsMargins(0, 0, 0, 0);
  return browser;
}

}  // namespace

// ---- MsgCommentTabTitle ----

MsgCommentTabTitle::MsgCommentTabTitle() : MsgSysTabTitle(nullptr) {
  SetLook(":/im/Resources/im/comment/", QString::fromUtf8("评论我的"));
}

void MsgCommentTabTitle::ClearNumber() {
  SetNumber(0);
  CMessagePopupWidget::Instance()->ClearCommentMessage();
}

// ---- MsgCommentTabItem ----

MsgCommentTabItem::MsgCommentTabItem(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setAttribute(Qt::WA_DeleteOnClose);
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QWidget* back = new QWidget(this);
  back->setObjectName("MsgCommentTabItemBack");
  outer->addWidget(back);
  QVBoxLayout* column = new QVBoxLayout(back);
  column->setSpacing(0);
  column->setContentsMargins(0, 32, 0, 12);

  m_time = new QLabel(back);
  m_time->setObjectName("LabelTimer");
  m_time->setAlignment(Qt::AlignCenter);
  m_time->setContentsMargins(0, 0, 0, 0);
  m_time->hide();
  column->addWidget(m_time);

  QHBoxLayout* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  column->addLayout(row);

  QVBoxLayout* avatarColumn = new QVBoxLayout;
  avatarColumn->setSpacing(0);
  avatarColumn->setContentsMargins(20, 0, 10, 0);
  m_avatar = new QLabel(back);
  m_avatar->setObjectName("LabelHeadPic");
  m_avatar->setFixedSize(45, 45);
  avatarColumn->addWidget(m_avatar);
  avatarColumn->addStretch();
  row->addLayout(avatarColumn);

  QVBoxLayout* content = new QVBoxLayout;
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  row->addLayout(content);
  QHBoxLayout* nameRow = new QHBoxLayout;
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->setSpacing(0);
  m_name = Browser(back, "LabelBrowserOneSlfe");
  nameRow->addWidget(m_name);
  content->addLayout(nameRow);
  content->addSpacing(6);
  QHBoxLayout* bubbleRow = new QHBoxLayout;
  bubbleRow->setSpacing(0);
  bubbleRow->setContentsMargins(0, 0, 0, 0);
  QWidget* bubble = new QWidget(back);
  bubble->setObjectName("BubbleWidget");
  QHBoxLayout* bubbleLayout = new QHBoxLayout(bubble);
  bubbleLayout->setSpacing(0);
  bubbleLayout->setContentsMargins(20, 15, 15, 15);
  m_reply = Browser(bubble, "LabelBrowserContext");
  bubbleLayout->addWidget(m_reply);
  bubbleRow->addWidget(bubble);
  bubbleRow->addStretch();
  content->addLayout(bubbleRow);
  content->addSpacing(20);
  QWidget* others = new QWidget(back);
  others->setObjectName("WidgetOthersContext");
  content->addWidget(others);
  QHBoxLayout* othersLayout = new QHBoxLayout(others);
  othersLayout->setContentsMargins(12, 0, 0, 0);
  othersLayout->setSpacing(0);
  m_own = Browser(others, "LabelOthers");
  othersLayout->addWidget(m_own);
  QHBoxLayout* links = new QHBoxLayout;
  links->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  links->setSpacing(2);
  links->setContentsMargins(0, 0, 90, 0);
  m_article = new QLabel(others);
  m_article->setObjectName("LabelViewOriginal");
  m_article->setTextFormat(Qt::RichText);
  QWidget* division = new QWidget(others);
  division->setObjectName("WidgetDivision");
  division->setFixedSize(2, 12);
  m_replyLink = new QLabel(others);
  m_replyLink->setObjectName("LabelReply");
  m_replyLink->setTextFormat(Qt::RichText);
  links->addWidget(m_article);
  links->addSpacing(5);
  links->addWidget(division);
  links->addSpacing(2);
  links->addWidget(m_replyLink);
  othersLayout->addLayout(links);

  connect(m_name, &QTextBrowser::anchorClicked, this, &MsgCommentTabItem::ClickPersonalCenterSolts);
  connect(m_own, &QTextBrowser::anchorClicked, this, &MsgCommentTabItem::ClickPersonalCenterSolts);
  connect(m_article, &QLabel::linkActivated, this, &MsgCommentTabItem::ClickWebViewSolts);
  connect(m_replyLink, &QLabel::linkActivated, this, &MsgCommentTabItem::ClickWebViewSolts);

  const QString plain = "background:transparent;border:0;padding:0;color:#818181;text-align:left;font-size:%1px;";
  setStyleSheet(QString("QWidget#BubbleWidget{border-image:url(:/im/Resources/im/comment/BubbleBorder.png);"
                        "border-width:15 15 15 20;}"
                        "QWidget#MsgCommentTabItemBack{background:#1c1e22;}"
                        "QLabel#LabelTimer{color:#ffcc33;qproperty-alignment:AlignCenter;font-size:12px;}"
                        "CLabelBrowser#LabelBrowserOneSlfe{%1}CLabelBrowser#LabelBrowserContext{%2}"
                        "QWidget#WidgetOthersContext{border-left:4px solid #23272d;}"
                        "QWidget#WidgetDivision{border-left:2px solid #748caa;}"
                        "CLabelBrowser#LabelOthers{%1}"
                        "QLabel#LabelReply,QLabel#LabelViewOriginal{color:#748caa;text-align:left;font-size:12px;}")
                    .arg(plain.arg(12), plain.arg(14)));

  base::DispatcherInstance().Register<UserAvatarDownloadedMsg>(
      [this](UserAvatarDownloadedMsg* message) { OnAvatarDownloaded(message); }, this);
}

MsgCommentTabItem::~MsgCommentTabItem() {
  base::DispatcherInstance().Unregister(UserAvatarDownloadedMsg::kType, this);
}

QString MsgCommentTabItem::ReplyAddress(const CommentMessage& message) {
  QUrl url(QString::fromStdWString(message.showurl));
  QUrlQuery query(url);
  query.addQueryItem("reply_comment_id", QString::number(message.reply_commentid));
  query.addQueryItem("reply_uid", QString::number(message.uid));
  // Every byte but the unreserved ones percent-encoded.
  query.addQueryItem("reply_uname",
                     QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdWString(message.uname))));
  url.setQuery(query);
  url.setFragment("locationH");
  return url.toString(QUrl::FullyEncoded);
}

void MsgCommentTabItem::SetData(const CommentMessage& message) {
  m_uid = static_cast<int>(message.uid);
  QString name = Link(QString::number(message.uid), QString::fromStdWString(message.uname));
  if (Certified(message.authorization)) name += kCertified;
  m_name->setHtml(name);
  if (!message.avatarPath.empty()) SetAvatar(QString::fromStdWString(message.avatarPath));

  IUserCenter* users = m_services.users();
  const uint32_t selfUid = users ? users->GetUid() : 0;
  const UserDetail self = users ? users->GetUserDetail() : UserDetail();
  QString own = Link(QString::number(selfUid), QString::fromStdWString(self.uname));
  if (Certified(self.authorization)) own += kCertified;
  own += QString::fromUtf8("：") + QString::fromStdWString(message.ori_comment).toHtmlEscaped();
  m_own->setHtml(own);
  m_reply->setHtml(QString::fromStdWString(message.reply_comment).toHtmlEscaped());

  m_address = QString::fromStdWString(message.showurl);
  m_replyLink->setText(Link(ReplyAddress(message), QString::fromUtf8("回复")));
  m_article->setText(Link(m_address, QString::fromUtf8("查看原文")));
}

void MsgCommentTabItem::SetTime(uint64_t minute, bool visible) {
  m_minute = minute;
  m_time->setText(messageui::FormatMinute(minute, kTimeFormat));
  m_time->setVisible(visible);
}

void MsgCommentTabItem::SetAvatar(const QString& path) {
  m_avatarPath = path;
  ImageUtils::ToRoundPixmap(path, m_avatar->size(), this, [this, path](const QPixmap& avatar) {
    if (path == m_avatarPath) m_avatar->setPixmap(avatar);
  });
}

void MsgCommentTabItem::OnAvatarDownloaded(UserAvatarDownloadedMsg* message) {
  if (!message || static_cast<int>(message->GetUserId()) != m_uid) return;
  SetAvatar(QString::fromWCharArray(message->GetPath()));
}

void MsgCommentTabItem::ClickPersonalCenterSolts(QUrl url) {
  const QString text = url.toString();
  if (!text.isEmpty()) CPersonalCenter::CreatPersonalCenter(m_services, this, text.toULong());
  setFocus();
}

void MsgCommentTabItem::ClickWebViewSolts(QString link) {
  CWebLocalView::CreateWebLoaclView(m_services, link, messageui::FormatMinute(m_minute, kTimeFormat), this);
}

// ---- MsgCommentTabView ----

MsgCommentTabView::MsgCommentTabView(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  m_emptyState = 1;
  const messageui::ListParts parts =
      messageui::BuildListView(this, "MsgCommentTabViewScrollarea", "MsgCommentTabView_Linear",
                               "MsgCommentTabView_Linear_defaultLabel", QString::fromUtf8("无评论消息。"));
  m_scroll = parts.scroll;
  m_list = parts.list;
  m_scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MsgCommentTabView::LoadScrollareaMore,
          Qt::QueuedConnection);

  setStyleSheet(
      "QWidget#WidgetBack{border:0;border-left:1px solid #000000;border-top:1px solid #000000;"
      "background:#1c1e22;}"
      "QWidget#MsgCommentTabViewScrollarea{background:#1c1e22;}"
      "QFrame#MsgCommentTabView_Linear{border:0;background:#1c1e22;}"
      "QLabel#MsgCommentTabView_Linear_defaultLabel{font-size:14px;color:#cbcbcb;background:#1c1e22;}");
}

MsgCommentTabView::~MsgCommentTabView() = default;

void MsgCommentTabView::Update(std::list<CommentMessage> messages, bool notNew) {
  QVBoxLayout* layout = static_cast<QVBoxLayout*>(m_list->layout());
  if (!messages.empty() && m_emptyState == 1) {
    messageui::RemoveEmptyText(m_list);
    m_emptyState = 2;
  }
  if (notNew) {
    for (const CommentMessage& message : messages) {
      MsgCommentTabItem* item = new MsgCommentTabItem(m_services);
      item->SetData(message);
      const uint64_t m = messageui::Minute(message.timestamp);
      item->SetTime(m, true);
      // Compared with the top item itself, which may have been appended as new.
      if (!m_items.isEmpty() && m == m_items.first()->GetTime()) m_items.first()->SetTime(m, false);
      m_topMinute = m;
      layout->insertWidget(0, item);
      m_items.prepend(item);
    }
    m_loading = false;
    return;
  }
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    MsgCommentTabItem* item = new MsgCommentTabItem(m_services);
    item->SetData(*it);
    const uint64_t m = messageui::Minute(it->timestamp);
    if (m != m_bottomMinute) {
      item->SetTime(m, true);
      m_bottomMinute = m;
    } else {
      item->SetTime(m, false);
    }
    layout->insertWidget(layout->count() - 1, item);
    m_items.append(item);
  }
}

void MsgCommentTabView::OnTabShow() { m_scrollToBottom = true; }

void MsgCommentTabView::LoadScrollareaMore(int value) {
  if (!m_scroll->verticalScrollBar()->isVisible() || value != 0 || m_loading) return;
  m_loading = true;
  if (ICommentMessageSubject* subject = m_services.commentMessages()) subject->Refresh();
}

void MsgCommentTabView::wheelEvent(QWheelEvent* event) {
  if (event->angleDelta().y() > 0 && !m_loading) LoadScrollareaMore(m_scroll->verticalScrollBar()->value());
  QWidget::wheelEvent(event);
}

void MsgCommentTabView::paintEvent(QPaintEvent*) {
  if (!m_scrollToBottom) return;
  m_scrollToBottom = false;
  messageui::ScrollToBottomSoon(this, m_scroll);
}

// ---- MsgCommentTab ----

MsgCommentTab::MsgCommentTab(const shell::Services& services, QWidget* parent)
    : MsgTypedTab(parent), m_services(services) {
  MsgCommentTabTitle* title = new MsgCommentTabTitle;
  m_title = title;
  m_view = new MsgCommentTabView(m_services, nullptr);
  FollowTitle(title);
  if (ICommentMessageSubject* subject = m_services.commentMessages()) subject->Attach(this, true);
}

MsgCommentTab::~MsgCommentTab() {
  if (ICommentMessageSubject* subject = m_services.commentMessages()) subject->Detach(this);
}

void MsgCommentTab::OnUpdate(const std::list<CommentMessage>& messages, bool notNew) {
  std::list<CommentMessage> copy = messages;
  lumisk::PostToGui(m_gui, [this, copy, notNew] { OnMessages(copy, notNew); });
}

void MsgCommentTab::OnMessages(std::list<CommentMessage> messages, bool notNew) {
  // Replies that arrive in view are read: no badge, no popup row.
  if (!notNew && !InView()) {
    Title()->AddNumber(static_cast<int>(messages.size()));
    for (const CommentMessage& message : messages) {
      CMessagePopupWidget::Instance()->InsertCommentMessage(QString::fromStdWString(message.reply_comment));
    }
  }
  View()->Update(std::move(messages), notNew);
}
