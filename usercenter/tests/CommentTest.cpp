// Comments against the local service: writing, removing, an article's list
// and a user's own list with its kind filter and follow-up pages.
#include "ListsTestSupport.h"

using namespace usertest;

namespace {

// Runs writing, removing and both kinds of comment list against the local service, checking the
// callback's result and the request that was recorded. The fixture signs in, empties the lists and
// wraps each asynchronous call in a helper that waits for it. An article's list arrives as two
// vectors, pinned comments and the others. A user's own list is a single vector without the
// article kinds the client does not show; when that leaves nothing of a page, the client asks for
// the next one before calling back. Entries are put in place through Create, Seed or a scripted
// reply.
typedef Result<AccessError, ArticleComment> Created;
typedef Result<AccessError> Done;
typedef Result<AccessError, std::vector<ArticleComment>, std::vector<ArticleComment>> ArticlePage;
typedef Result<AccessError, std::vector<PersonalCommentItem>> UserPage;

class Comments : public AccountLists {
 protected:
  void SetUp() override {
    AccountLists::SetUp();
    comments_ = GetUserComment();
  }
  // With both reply values left at 0 the comment is a direct one; an answer names the comment and
  // its author.
  std::tuple<AccessError, ArticleComment> Create(uint32_t article, const std::wstring& text, uint32_t replyCid = 0,
                                                 uint32_t replyUid = 0) {
    CommentCreateRequest request;
    request.articleid = article;
    request.content = text;
    request.reply_cid = replyCid;
    request.reply_uid = replyUid;
    Created created;
    comments_->Create(request, created.Callback());
    EXPECT_TRUE(created.Wait());
    return created.Get();
  }
  AccessError Remove(unsigned long id) {
    Done done;
    comments_->Remove(id, done.Callback());
    EXPECT_TRUE(done.Wait());
    return std::get<0>(done.Get());
  }
  // A maxId of 0 asks for the newest comments and is sent as "0", whereas GetUserList leaves its
  // cursor out of the query when it is 0.
  std::tuple<AccessError, std::vector<ArticleComment>, std::vector<ArticleComment>> List(unsigned long article,
                                                                                          unsigned long maxId) {
    ArticlePage page;
    comments_->GetList(article, maxId, page.Callback());
    EXPECT_TRUE(page.Wait());
    return page.Get();
  }
  // As the error pointer is optional, a test that expects an empty list should pass it, to tell an
  // empty page from a failed call.
  std::vector<PersonalCommentItem> UserList(unsigned long uid, unsigned long lastId, AccessError* error = nullptr) {
    UserPage page;
    comments_->GetUserList(uid, lastId, page.Callback());
    EXPECT_TRUE(page.Wait());
    if (error) *error = std::get<0>(page.Get());
    return std::get<1>(page.Get());
  }
  void Seed(const QJsonArray& entries) {
    const QJsonObject body{{"uid", static_cast<double>(kUser)}, {"entries", entries}};
    ASSERT_EQ(200, Control("/__control/comments", QJsonDocument(body).toJson().toStdString()));
  }
  // The id is taken as a QJsonValue so that a test can send it as a number or as text. The article
  // is the same throughout, and typeId decides whether the filter keeps the entry.
  static QJsonObject Entry(const QJsonValue& commentId, int typeId) {
    return QJsonObject{{"comment_info", QJsonObject{{"comment_id", commentId}, {"content", "c"}}},
                       {"article_info", QJsonObject{{"article_id", 1}, {"type_id", typeId}}}};
  }
  static std::vector<uint32_t> Ids(const std::vector<PersonalCommentItem>& items) {
    std::vector<uint32_t> ids;
    for (const PersonalCommentItem& i : items) ids.push_back(i.comment_info.comment_id);
    return ids;
  }

  IUserComment* comments_ = nullptr;
};

TEST_F(Comments, WriteAnswerListAndRemove) {
  const auto first = Create(12, L"好文章，受教了");
  // Has to hold before going on, since the answer, the pin and the removal below all use the id of
  // this comment.
  ASSERT_EQ(0, std::get<0>(first).code);
  const ArticleComment mine = std::get<1>(first);
  EXPECT_NE(0, mine.id);
  EXPECT_EQ(12u, mine.articleid);
  EXPECT_EQ(kUser, mine.uid);
  EXPECT_EQ(L"好文章，受教了", mine.content);
  const QJsonObject sent = Requests("/pc/comment/create").back();
  EXPECT_EQ("12", Form(sent, "articleid"));
  EXPECT_EQ("100002", Form(sent, "userid"));
  EXPECT_EQ("0", Form(sent, "reply_cid"));
  EXPECT_EQ("好文章，受教了", Form(sent, "content"));

  // Another user answers.
  CUserRequestBuilder::GetInstance()->SetUid(kWithPicture);
  const auto answer = Create(12, L"同意", static_cast<uint32_t>(mine.id), kUser);
  // The builder is a shared instance, and changing its uid is enough to write as someone else
  // without another sign-in. It must be set back here, or the list and the removal below would go
  // out for the wrong user.
  CUserRequestBuilder::GetInstance()->SetUid(kUser);
  ASSERT_EQ(0, std::get<0>(answer).code);
  // The new comment's pid is the id of the comment it answers.
  EXPECT_EQ(mine.id, std::get<1>(answer).pid);
  EXPECT_EQ(kUser, std::get<1>(answer).org_uid);  // sent as a text

  auto page = List(12, 0);
  EXPECT_EQ(0, std::get<0>(page).code);
  EXPECT_TRUE(std::get<1>(page).empty());
  ASSERT_EQ(2u, std::get<2>(page).size());
  EXPECT_EQ(L"同意", std::get<2>(page)[0].content);
  EXPECT_EQ(kWithPicture, std::get<2>(page)[0].uid);
  const QJsonObject listed = Requests("/pc/comment/get_list").back();
  EXPECT_EQ("0", Query(listed, "maxid"));
  EXPECT_EQ("0", Query(listed, "refresh_type"));
  EXPECT_EQ("10", Query(listed, "rn"));

  // Pinned comments come in the first list.
  const QJsonObject pin{{"pin", mine.id}};
  // Pinning goes through the service's control path, not through the client.
  ASSERT_EQ(200, Control("/__control/comments", QJsonDocument(pin).toJson().toStdString()));
  page = List(12, 0);
  ASSERT_EQ(1u, std::get<1>(page).size());
  EXPECT_EQ(mine.id, std::get<1>(page)[0].id);
  EXPECT_NE(0u, std::get<1>(page)[0].top_time);
  // A pinned comment moves rather than being copied: the second list shrinks from two entries to
  // one.
  EXPECT_EQ(1u, std::get<2>(page).size());

  EXPECT_EQ(0, Remove(static_cast<unsigned long>(mine.id)).code);
  const QJsonObject removed = Requests("/pc/comment/remove").back();
  EXPECT_EQ(std::to_string(mine.id), Form(removed, "comment_id"));
  // The removal names the user as "uid", where creating a comment sent "userid".
  EXPECT_EQ("100002", Form(removed, "uid"));
  const AccessError again = Remove(static_cast<unsigned long>(mine.id));
  EXPECT_EQ(40041, again.code);
  EXPECT_EQ(L"评论不存在", again.message);
  EXPECT_EQ(40040, std::get<0>(Create(12, L"")).code);
}

// Article kinds follow the id: 5k -> -1, 5k+1 -> 0, 5k+2 -> 1, 5k+3 -> 2, 5k+4 -> 3.
TEST_F(Comments, AUsersListLeavesOutArticlesTheClientDoesNotShow) {
  uint32_t answered = 0;
  // Articles 5 to 9 cover the kinds -1, 0, 1, 2 and 3 in that order. Kinds 0 and 1 are left out of
  // the user's list, so articles 6 and 7 must be missing.
  for (uint32_t article : {5u, 6u, 7u, 8u, 9u}) {
    const auto created = Create(article, L"第" + std::to_wstring(article) + L"篇", answered, answered ? kUser : 0);
    ASSERT_EQ(0, std::get<0>(created).code);
    // Set once, by the comment on article 5. That one is therefore direct, and the four after it
    // all answer it.
    if (!answered) answered = static_cast<uint32_t>(std::get<1>(created).id);
  }
  AccessError error;
  const std::vector<PersonalCommentItem> items = UserList(0, 0, &error);
  EXPECT_EQ(0, error.code);
  ASSERT_EQ(3u, items.size());  // newest first: articles 9, 8, 5
  EXPECT_EQ(9, items[0].article_info.article_id);
  EXPECT_EQ(3, items[0].article_info.type_id);
  EXPECT_EQ(L"第9篇", items[0].comment_info.content);
  // An answer carries the comment it replies to, so the entry for article 9 repeats the id and
  // text of the one on article 5.
  EXPECT_EQ(answered, items[0].org_comment_info.comment_id);
  EXPECT_EQ(L"第5篇", items[0].org_comment_info.content);
  EXPECT_EQ(8, items[1].article_info.article_id);
  EXPECT_EQ(5, items[2].article_info.article_id);
  EXPECT_EQ(0u, items[2].org_comment_info.comment_id);
  EXPECT_NE(0u, items[2].comment_info.ctime);  // sent as a text
  // The user a comment answers: nobody for a direct one, here the author
  // for the answer to an own comment.
  EXPECT_EQ(0u, items[2].comment_info.org_uid);
  EXPECT_EQ(kUser, items[0].comment_info.org_uid);
  EXPECT_EQ(0u, items[0].org_comment_info.org_uid);
  const QJsonObject request = Requests("/pc/comment/get_user_list").back();
  EXPECT_EQ("100002", Query(request, "uid"));
  EXPECT_FALSE(request.value("query").toObject().contains("last_id"));
}

TEST_F(Comments, AWhollyFilteredUserPageIsFollowedWithoutCallingBack) {
  QJsonArray entries;
  // Ten entries with ids 200 down to 191, all of kind 1, so the first page is filtered away
  // completely. The ids alternate between number and text, and the last one, 191, is text: it has
  // to be readable in that form to become the next cursor.
  for (int i = 0; i < 10; ++i)
    entries.append(Entry(i % 2 ? QJsonValue(QString::number(200 - i)) : QJsonValue(200 - i), 1));
  QJsonObject bare{{"comment_info",
                    QJsonObject{{"comment_id", "50"}, {"org_user", QJsonObject{{"uid", 7}, {"authorization", 1}}}}}};
  // This entry has no article_info at all, and the kind filter must still let it through.
  entries.append(bare);
  entries.append(Entry(49, 2));
  Seed(entries);

  UserPage page;
  comments_->GetUserList(0, 0, page.Callback());
  ASSERT_TRUE(page.Wait());
  ASSERT_TRUE(Service().WaitForRequests("/pc/comment/get_user_list", 2));
  // The empty first page must not reach the caller; the callback runs once, with the second page.
  EXPECT_EQ(1u, page.Count());
  const std::vector<PersonalCommentItem> items = std::get<1>(page.Get());
  EXPECT_EQ((std::vector<uint32_t>{50, 49}), Ids(items));
  EXPECT_EQ(-1, items[0].article_info.column_id);  // no article named
  EXPECT_EQ(1, items[0].comment_info.wait);         // no "wait"
  EXPECT_EQ(7u, items[0].comment_info.org_uid);
  EXPECT_EQ(0u, items[0].comment_info.authorization);  // a number, not a text
  EXPECT_EQ(0, items[1].article_info.column_id);       // an article without "column_id"
  const std::vector<QJsonObject> sent = Requests("/pc/comment/get_user_list");
  ASSERT_EQ(2u, sent.size());
  // The cursor comes from the last entry received, even though the filter dropped it.
  EXPECT_EQ("191", Query(sent[1], "last_id"));
}

TEST_F(Comments, AFilteredUserPageWithoutUsableIdEnds) {
  // The only entry is filtered out and its comment_info has no id, so there is no cursor to go on
  // from. The reply stays in place for further requests, which would make a needless second one
  // visible in the count.
  ASSERT_TRUE(ReplyRaw("/pc/comment/get_user_list",
                       R"({"errno":0,"data":{"comment_list":[{"comment_info":{},"article_info":{"type_id":1}}]}})", 0));
  AccessError error;
  EXPECT_TRUE(UserList(0, 0, &error).empty());
  // Running out of usable ids is not an error: the caller gets an empty list with code 0.
  EXPECT_EQ(0, error.code);
  EXPECT_EQ(1, Service().RequestCount("/pc/comment/get_user_list"));
}

TEST_F(Comments, FailuresReachTheCaller) {
  // Each of the three calls below meets a different failure, a lost connection, an error code and
  // an unreadable body, and each logs under its own method name.
  ASSERT_TRUE(Service().SetFault("/pc/comment/remove", R"("body":"drop","count":1)"));
  AccessError error = Remove(3);
  EXPECT_EQ(-1, error.code);
  EXPECT_EQ(kNetworkText, error.message);
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserComment::Remove failed."));

  ASSERT_TRUE(Service().SetFault("/pc/comment/get_list", R"("errno":9,"errmsg":"稍后再试","count":1)"));
  const auto page = List(3, 0);
  EXPECT_EQ(9, std::get<0>(page).code);
  EXPECT_EQ(L"稍后再试", std::get<0>(page).message);
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserComment::GetList Response Error Code: 9"));

  ASSERT_TRUE(Service().SetFault("/pc/comment/create", R"("body":"malformed","count":1)"));
  const auto created = Create(3, L"x");
  EXPECT_EQ(kServerText, std::get<0>(created).message);
  // On failure the comment handed over has id 0, so the error has to be checked before the comment
  // is used.
  EXPECT_EQ(0, std::get<1>(created).id);
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserComment::Create Json Parse Error Code: "));
}

}  // namespace
