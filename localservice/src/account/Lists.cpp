// Each account's collections, comments and watch-list, kept for the run.
// Articles are generated from their id: below the news world's ids the kind
// cycles through -1, 0, 1, 2 and 3 (id % 5), so tests can pick articles the
// client shows or filters; the world's flashes are -1, its articles 2.
// The comments are every article's and flash's only store (Comments.h): the
// news world's items come with their readers' comments.
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Accounts.h"
#include "Comments.h"
#include "Service.h"

namespace localservice {

namespace {

constexpr int kMissingEntry = 1;
constexpr int kAlreadyCollected = 40030;
constexpr int kNotCollected = 40031;
constexpr int kEmptyComment = 40040;
constexpr int kNoSuchComment = 40041;
constexpr int kBadStockList = 40050;
constexpr int kCollectionPage = 20;
constexpr int kUserCommentPage = 10;

uint32_t Id(const std::string& text) {
  const uint64_t value = Number(text, 0);
  return value <= 0xFFFFFFFFull ? static_cast<uint32_t>(value) : 0;
}

// A number or a decimal text; 0 for anything else.
uint64_t NumberOf(const QJsonValue& value) {
  if (value.isDouble()) return value.toDouble() > 0 ? static_cast<uint64_t>(value.toDouble()) : 0;
  return Number(value.toString().toStdString(), 0);
}

int ArticleKind(uint32_t article) {
  // The news world's items are what users really comment on and collect:
  // their kind is one the client lists (a flash, a depth article).
  if (article >= kFirstArticleId) return 2;
  if (article >= kFirstTelegraphId) return -1;
  static const int kinds[] = {-1, 0, 1, 2, 3};
  return kinds[article % 5];
}

int ArticleColumn(uint32_t article) {
  if (article >= kFirstTelegraphId) return 0;
  return static_cast<int>(article % 7);
}

QJsonObject ArticleJson(uint32_t article) {
  return QJsonObject{{"article_id", static_cast<double>(article)},
                     {"content", QStringLiteral("文章 %1").arg(article)},
                     {"brief", QStringLiteral("摘要 %1").arg(article)},
                     {"ctime", 1700000000.0 + article},
                     {"is_del", 0},
                     {"item_id", QString::number(article)},
                     {"schema", QStringLiteral("article://%1").arg(article)},
                     {"showurl", QStringLiteral("/detail/%1").arg(article)},
                     {"type_id", ArticleKind(article)},
                     {"column_id", ArticleColumn(article)},
                     {"type_name", QStringLiteral("类别 %1").arg(ArticleKind(article))},
                     {"img", ""}};
}

struct Collected {
  uint64_t time = 0;  // the paging key
  QJsonObject entry;
};

struct Comment {
  uint32_t id = 0;
  uint32_t article = 0;
  uint32_t uid = 0;
  uint32_t pid = 0;        // the comment answered
  uint32_t reply_uid = 0;  // its author
  std::string content;
  uint64_t time = 0;
  uint64_t top_time = 0;
  std::string reader;  // a world comment's author, who has no account
};

struct RawEntry {
  uint64_t id = 0;  // the paging key
  QJsonObject entry;
};

struct ListStore {
  std::mutex mutex;
  std::map<uint32_t, std::vector<Collected>> collections;
  std::vector<Comment> comments;
  std::map<uint32_t, std::vector<RawEntry>> raw_user_comments;
  std::map<uint32_t, QJsonArray> watch_lists;
  uint64_t last_time = 0;
  uint32_t next_comment = 1;
  std::set<uint32_t> world_comments_in;  // items whose readers' comments are stored
  const Service* service = nullptr;
};

ListStore& TheLists() {
  static ListStore* const store = new ListStore;
  return *store;
}

uint64_t NextTime(ListStore& s, const Service* svc) {
  s.last_time = std::max<uint64_t>(static_cast<uint64_t>(svc->Now()), s.last_time + 1);
  return s.last_time;
}

struct Person {
  std::string name, avatar;
};

Person PersonOf(uint32_t uid) {
  Person p;
  Accounts().With(uid, [&](Account& a) {
    p.name = a.uname;
    p.avatar = a.avatar;
  });
  return p;
}

// The live news world's readers comment on its flashes and articles: a
// number fixed by the id, older than anything a user writes.
uint32_t ReadersComments(uint32_t article) {
  if (article < kFirstTelegraphId) return 0;
  return article < kFirstArticleId ? article % 13 : article % 31;
}

// Stores an item's readers' comments the first time anything reads or
// writes its comments (until the lists are cleared).
void AddWorldComments(ListStore& s, uint32_t article) {
  const uint32_t count = ReadersComments(article);
  if (count == 0 || !s.world_comments_in.insert(article).second) return;
  const uint64_t now = s.service ? static_cast<uint64_t>(std::max<int64_t>(s.service->Now(), 0)) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    Comment c;
    c.id = s.next_comment++;
    c.article = article;
    c.reader = "读者" + std::to_string(i + 1);
    c.content = "评论 " + std::to_string(i + 1);
    c.time = now > (count - i) * 60 ? now - (count - i) * 60 : 0;
    s.comments.push_back(c);
  }
}

Person AuthorOf(const Comment& c) {
  if (c.reader.empty()) return PersonOf(c.uid);
  Person p;
  p.name = c.reader;
  return p;
}

const Comment* FindComment(const ListStore& s, uint32_t id) {
  for (const Comment& c : s.comments) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// As an article's list sends it: the author's uid a number, the answered
// user's a text.
QJsonObject ArticleCommentJson(const Comment& c) {
  const Person author = AuthorOf(c);
  QJsonObject o{{"articleid", static_cast<double>(c.article)},
                {"id", static_cast<double>(c.id)},
                {"pid", static_cast<double>(c.pid)},
                {"time", static_cast<double>(c.time)},
                {"top_time", static_cast<double>(c.top_time)},
                {"content", Q(c.content)},
                {"uid", static_cast<double>(c.uid)},
                {"avatar", Q(author.avatar)},
                {"name", Q(author.name)}};
  if (c.reply_uid != 0) {
    const Person answered = PersonOf(c.reply_uid);
    o.insert("org_user", QJsonObject{{"uid", QString::number(c.reply_uid)},
                                     {"name", Q(answered.name)},
                                     {"avatar", Q(answered.avatar)}});
  }
  return o;
}

// The user a comment answers, as a user's list names it ("org_user"): the
// answered comment's author, or the answered user the comment was written
// with; none for a direct comment, which the list reads as uid 0.
QJsonObject AnsweredUserJson(const ListStore& s, const Comment& c) {
  uint32_t uid = c.reply_uid;
  Person answered;
  if (const Comment* parent = c.pid != 0 ? FindComment(s, c.pid) : nullptr) {
    uid = parent->uid;
    answered = AuthorOf(*parent);
  } else if (uid != 0) {
    answered = PersonOf(uid);
  }
  if (uid == 0 && answered.name.empty()) return QJsonObject();
  return QJsonObject{{"uid", static_cast<double>(uid)},
                     {"name", Q(answered.name)},
                     {"avatar", Q(answered.avatar)},
                     {"authorization", "0"}};
}

QJsonObject CommentInfoJson(const ListStore& s, const Comment& c) {
  QJsonObject info{{"comment_id", static_cast<double>(c.id)},
                   {"content", Q(c.content)},
                   {"ctime", QString::number(c.time)},
                   {"is_del", 0},
                   {"wait", 0}};
  const QJsonObject answered = AnsweredUserJson(s, c);
  if (!answered.isEmpty()) info.insert("org_user", answered);
  return info;
}

// The list's entry: the comment with the user it answers, and the answered
// comment with the user that one answered in turn.
QJsonObject UserCommentJson(const ListStore& s, const Comment& c) {
  QJsonObject info = CommentInfoJson(s, c);
  if (const Comment* answered = c.pid != 0 ? FindComment(s, c.pid) : nullptr)
    info.insert("org_comment_info", CommentInfoJson(s, *answered));
  return QJsonObject{{"comment_info", info}, {"article_info", ArticleJson(c.article)}};
}

QJsonObject CollectionJson(uint32_t article, uint64_t time) {
  return QJsonObject{{"id", QString::number(article + 900000u)},
                     {"articleid", QString::number(article)},
                     {"type", ArticleKind(article)},
                     {"column_id", ArticleColumn(article)},
                     {"type_name", QStringLiteral("类别 %1").arg(ArticleKind(article))},
                     {"title", QStringLiteral("文章 %1").arg(article)},
                     {"brief", QStringLiteral("摘要 %1").arg(article)},
                     {"ctime", QString::number(1700000000ull + article)},
                     {"time", QString::number(time)},
                     {"img", ""},
                     {"is_del", 0},
                     {"schema", QStringLiteral("article://%1").arg(article)},
                     {"showurl", QStringLiteral("/detail/%1").arg(article)}};
}

QJsonObject BodyObject(const Call& call) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
}

}  // namespace

uint32_t CommentCount(uint32_t article) {
  ListStore& s = TheLists();
  std::lock_guard<std::mutex> lock(s.mutex);
  AddWorldComments(s, article);
  return static_cast<uint32_t>(
      std::count_if(s.comments.begin(), s.comments.end(), [&](const Comment& c) { return c.article == article; }));
}

std::vector<ShownComment> CommentsOf(uint32_t article) {
  ListStore& s = TheLists();
  std::lock_guard<std::mutex> lock(s.mutex);
  AddWorldComments(s, article);
  std::vector<ShownComment> out;
  for (auto it = s.comments.rbegin(); it != s.comments.rend(); ++it) {
    if (it->article == article) out.push_back(ShownComment{AuthorOf(*it).name, it->content});
  }
  return out;
}

void RegisterAccountLists(Service& service) {
  const Service* svc = &service;
  {
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.service = svc;
  }

  // --- collections: newest first, 20 a page, older than `time` with refresh_type 1
  service.Get("/pc/collection/get_collection", [](const Call& call, httplib::Response& res) {
    const uint32_t uid = Id(call.Param("uid"));
    const bool older = call.Param("refresh_type") == "1";
    const uint64_t before = Number(call.Param("time"), 0);
    const int rn = static_cast<int>(std::min<uint64_t>(Number(call.Param("rn"), kCollectionPage), 100));
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Collected> entries = s.collections[uid];
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Collected& a, const Collected& b) { return a.time > b.time; });
    QJsonArray data;
    for (const Collected& c : entries) {
      if (data.size() >= rn) break;
      if (older && c.time >= before) continue;
      data.append(c.entry);
    }
    ReplyData(res, data);
  });
  service.Get("/pc/collection/add_collection", [svc](const Call& call, httplib::Response& res) {
    const uint32_t uid = Id(call.Param("uid"));
    const uint32_t article = Id(call.Param("article_id"));
    if (uid == 0 || article == 0) return ReplyError(res, kMissingEntry, "参数错误");
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Collected>& list = s.collections[uid];
    for (const Collected& c : list) {
      if (Id(c.entry.value("articleid").toString().toStdString()) == article)
        return ReplyError(res, kAlreadyCollected, "已经收藏过了");
    }
    Collected added;
    added.time = NextTime(s, svc);
    added.entry = CollectionJson(article, added.time);
    list.push_back(added);
    ReplyData(res, QJsonObject());
  });
  service.Get("/pc/collection/delete_collection", [](const Call& call, httplib::Response& res) {
    const uint32_t uid = Id(call.Param("uid"));
    const uint32_t article = Id(call.Param("article_id"));
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Collected>& list = s.collections[uid];
    auto it = std::find_if(list.begin(), list.end(), [&](const Collected& c) {
      return Id(c.entry.value("articleid").toString().toStdString()) == article;
    });
    if (it == list.end()) return ReplyError(res, kNotCollected, "没有收藏这篇文章");
    list.erase(it);
    ReplyData(res, QJsonObject());
  });

  // --- comments
  service.Post("/pc/comment/create", [svc](const Call& call, httplib::Response& res) {
    Comment c;
    c.uid = Id(call.Param("userid"));
    c.article = Id(call.Param("articleid"));
    c.pid = Id(call.Param("reply_cid"));
    c.reply_uid = Id(call.Param("reply_uid"));
    c.content = call.Param("content");
    if (c.content.empty()) return ReplyError(res, kEmptyComment, "评论内容不能为空");
    if (!Accounts().With(c.uid, [](Account&) {})) return ReplyError(res, kNoSuchUser, "用户不存在");
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    AddWorldComments(s, c.article);
    if (c.pid != 0 && !FindComment(s, c.pid)) return ReplyError(res, kNoSuchComment, "评论不存在");
    c.id = s.next_comment++;
    c.time = NextTime(s, svc);
    s.comments.push_back(c);
    ReplyData(res, ArticleCommentJson(c));
  });
  service.Post("/pc/comment/remove", [](const Call& call, httplib::Response& res) {
    const uint32_t id = Id(call.Param("comment_id"));
    const uint32_t uid = Id(call.Param("uid"));
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A reader's comment (uid 0) is nobody's to remove.
    auto it = std::find_if(s.comments.begin(), s.comments.end(),
                           [&](const Comment& c) { return c.id == id && c.uid == uid && uid != 0; });
    if (it == s.comments.end()) return ReplyError(res, kNoSuchComment, "评论不存在");
    s.comments.erase(it);
    ReplyData(res, QJsonObject());
  });
  // An article's comments, newest first: the pinned ones and `rn` of the
  // rest (older than maxid with refresh_type 1).
  service.Get("/pc/comment/get_list", [](const Call& call, httplib::Response& res) {
    const uint32_t article = Id(call.Param("articleid"));
    const bool older = call.Param("refresh_type") == "1";
    const uint64_t max_id = Number(call.Param("maxid"), 0);
    const int rn = static_cast<int>(std::min<uint64_t>(Number(call.Param("rn"), 10), 100));
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    AddWorldComments(s, article);
    QJsonArray top, list;
    for (auto it = s.comments.rbegin(); it != s.comments.rend(); ++it) {
      if (it->article != article) continue;
      if (it->top_time != 0) {
        if (!older) top.append(ArticleCommentJson(*it));
        continue;
      }
      if (older && it->id >= max_id) continue;
      if (list.size() < rn) list.append(ArticleCommentJson(*it));
    }
    ReplyData(res, QJsonObject{{"top", top}, {"list", list}});
  });
  // A user's own comments, newest first, ten a page, below last_id when given.
  service.Get("/pc/comment/get_user_list", [](const Call& call, httplib::Response& res) {
    const uint32_t uid = Id(call.Param("uid"));
    const uint64_t last_id = Number(call.Param("last_id"), 0);
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<RawEntry> entries = s.raw_user_comments[uid];
    for (const Comment& c : s.comments) {
      if (c.uid == uid) entries.push_back(RawEntry{c.id, UserCommentJson(s, c)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const RawEntry& a, const RawEntry& b) { return a.id > b.id; });
    QJsonArray list;
    for (const RawEntry& e : entries) {
      if (list.size() >= kUserCommentPage) break;
      if (call.Has("last_id") && e.id >= last_id) continue;
      list.append(e.entry);
    }
    ReplyData(res, QJsonObject{{"comment_list", list}});
  });

  // --- watch-list: the whole list per account
  service.Get("/api.php/v1/optional/get_list", [](const Call& call, httplib::Response& res) {
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    ReplyData(res, QJsonObject{{"stock", s.watch_lists[Id(call.Param("uid"))]}});
  });
  service.Get("/api.php/v1/optional/update", [](const Call& call, httplib::Response& res) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(call.Param("stock")), &error);
    if (!call.Has("stock") || error.error != QJsonParseError::NoError || !doc.isArray())
      return ReplyError(res, kBadStockList, "参数错误");
    for (const QJsonValue& v : doc.array()) {
      if (!v.isString()) return ReplyError(res, kBadStockList, "参数错误");
    }
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.watch_lists[Id(call.Param("uid"))] = doc.array();
    ReplyData(res, QJsonObject());
  });

  // --- controls for tests
  // {"uid":N,"entries":[...]}: collection entries as the list sends them,
  // paged by their "time" text (0 when it holds no number).
  service.Control("POST", "/__control/collections", [](const Call& call, httplib::Response& res) {
    const QJsonObject body = BodyObject(call);
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Collected>& list = s.collections[static_cast<uint32_t>(NumberOf(body.value("uid")))];
    for (const QJsonValue& v : body.value("entries").toArray())
      list.push_back(Collected{NumberOf(v.toObject().value("time")), v.toObject()});
    ReplyData(res, QJsonValue());
  });
  // {"uid":N,"entries":[...]}: user-list entries as sent, paged by
  // comment_info.comment_id; {"pin":id}: pins a comment of an article.
  service.Control("POST", "/__control/comments", [svc](const Call& call, httplib::Response& res) {
    const QJsonObject body = BodyObject(call);
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (body.contains("pin")) {
      const uint64_t id = NumberOf(body.value("pin"));
      for (Comment& c : s.comments) {
        if (c.id == id) c.top_time = NextTime(s, svc);
      }
    }
    std::vector<RawEntry>& list = s.raw_user_comments[static_cast<uint32_t>(NumberOf(body.value("uid")))];
    for (const QJsonValue& v : body.value("entries").toArray()) {
      const QJsonObject entry = v.toObject();
      list.push_back(RawEntry{NumberOf(entry.value("comment_info").toObject().value("comment_id")), entry});
    }
    ReplyData(res, QJsonValue());
  });
  // {"uid":N,"stock":[...]} sets an account's watch-list; GET ?uid=N reads it.
  service.Control("POST", "/__control/optional", [](const Call& call, httplib::Response& res) {
    const QJsonObject body = BodyObject(call);
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.watch_lists[static_cast<uint32_t>(NumberOf(body.value("uid")))] = body.value("stock").toArray();
    ReplyData(res, QJsonValue());
  });
  service.Control("GET", "/__control/optional", [](const Call& call, httplib::Response& res) {
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    ReplyData(res, QJsonObject{{"stock", s.watch_lists[Id(call.Param("uid"))]}});
  });
  // Forgets every collection, comment and watch-list.
  service.Control("POST", "/__control/lists/clear", [](const Call&, httplib::Response& res) {
    ListStore& s = TheLists();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.collections.clear();
    s.comments.clear();
    s.world_comments_in.clear();
    s.raw_user_comments.clear();
    s.watch_lists.clear();
    ReplyData(res, QJsonValue());
  });
}

}  // namespace localservice
