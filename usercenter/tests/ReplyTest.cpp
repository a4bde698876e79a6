// The reply check, the preset errors and the records read from replies.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "AccessReply.h"
#include "MessageSubjects.h"
#include "UserCenterImpl.h"

namespace {

// Both texts come with code -1, so the message alone tells the two apart: this one for a failed
// transport or an errno of -1, the next for answers that cannot be used.
const std::wstring kNetwork = L"网络链接错误，请检查您的网络设置！";
const std::wstring kServer = L"连接服务器失败，请稍后重试！";

// Text that does not parse to an object silently becomes an empty object. A typo in a test's JSON
// therefore looks like a reply without fields, and can pass where defaults are expected.
QJsonObject Json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// An errno of 0 clears the message even if the server sent one, and -1 gives the network text
// whatever the server says. Other codes keep the server's errmsg if it is a non-empty text and
// fall back to the server text if not. An errno sent as text counts as missing, so "0" gives -1,
// not success.
TEST(ReplyCheck, ErrnoAndErrmsgGiveTheCodeAndTheUsersText) {
  struct Case {
    const char* body;
    int code;
    std::wstring message;
  } cases[] = {
      {R"({"errno":0,"errmsg":"ignored"})", 0, L""},
      // Without a whole-number errno a reply is not a success.
      {R"({"data":{}})", -1, kServer},
      {R"({"errno":"5"})", -1, kServer},
      {R"({"errno":"0"})", -1, kServer},
      {R"({"errno":5})", 5, kServer},
      {R"({"errno":5,"errmsg":""})", 5, kServer},
      {R"({"errno":5,"errmsg":7})", 5, kServer},
      {R"({"errno":40004,"errmsg":"用户不存在"})", 40004, L"用户不存在"},
      {R"({"errno":-1,"errmsg":"whatever the server says"})", -1, kNetwork},
      {R"([1,2])", -1, kServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Starting from 99 and "stale" shows that both members are overwritten in every case,
    // including success, where the message has to become empty.
    AccessError error{99, L"stale"};
    // The whole document is passed, not its object, so that an array such as [1,2] can be tested
    // as well.
    usercenter::ParseAccessError(error, QJsonDocument::fromJson(QByteArray(c.body)));
    EXPECT_EQ(c.code, error.code);
    EXPECT_EQ(c.message, error.message);
  }
}

// The checks have an order. A failed transport wins even over a body that says errno 0, then the
// body has to parse, and only then does errno decide.
TEST(ReplyCheck, FailedOrUnreadableAnswersKeepThePresetError) {
  // Null log texts have to be accepted, for the failing cases too.
  const usercenter::RequestLogTexts texts = {nullptr, nullptr, nullptr};
  struct Case {
    const char* name;
    bool ok;
    std::string body;
    int code;
    std::wstring message;
    bool root_filled;
  } cases[] = {
      {"transport failure", false, "", -1, kNetwork, false},
      {"transport failure with bytes", false, R"({"errno":0})", -1, kNetwork, false},
      {"empty body", true, "", -1, kServer, false},
      {"not JSON", true, "<html>502</html>", -1, kServer, false},
      {"truncated JSON", true, R"({"errno":0,"data":{)", -1, kServer, false},
      {"server error", true, R"({"errno":12,"errmsg":"no"})", 12, L"no", false},
      {"no errno", true, R"({"data":{"x":1}})", -1, kServer, false},
      {"success", true, R"({"errno":0,"data":{"x":1}})", 0, L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty body goes in as a null pointer with size 0, so that case also covers reading
    // without any buffer.
    const reply::Reply answer =
        usercenter::ReadAccessReply(c.ok, c.body.empty() ? nullptr : c.body.data(), c.body.size(), texts);
    const AccessError error = usercenter::AccessErrorOf(answer);
    EXPECT_EQ(c.code, error.code);
    EXPECT_EQ(c.message, error.message);
    // The root is looked at only when the answer is ok. For "no errno", whose body does hold data,
    // false therefore means the answer was refused, not that its root is empty.
    EXPECT_EQ(c.root_filled, answer.ok() && answer.root.contains("data"));
  }
}

// The phone arrives as a number here and has to come out as text with all its digits: 13800001111
// does not fit into 32 bits, so reading it as a plain int would damage it.
TEST(UserDetailReply, ReadsEveryFieldAndShortensThePictureAddress) {
  UserDetail detail;
  CUserCenter::ParseUserDetail(detail, Json(R"({"errno":0,"data":{
      "phone":13800001111,"uname":"晨光","sex":2,"avatar":"http://img/a/b.jpg@!thumb","city":"上海",
      "intro":"hi","attention_industry":"银行","investment":"41","invest_style":"31","authorization":1,
      "authorize_status":3,"vondrel_authorize_status":4,"comment_status":5,"expertise":"宏观","identity":"511"}})"));
  EXPECT_EQ(L"13800001111", detail.phone);
  EXPECT_EQ(L"晨光", detail.uname);
  EXPECT_EQ(2, detail.sex);
  EXPECT_EQ(L"http://img/a/b.jpg", detail.avatar);
  EXPECT_EQ(L"上海", detail.city);
  EXPECT_EQ(L"hi", detail.intro);
  EXPECT_EQ(L"银行", detail.attention_industry);
  EXPECT_EQ(L"41", detail.investment);
  EXPECT_EQ(L"31", detail.invest_style);
  EXPECT_EQ(1, detail.authorization);
  EXPECT_EQ(3, detail.authorize_status);
  EXPECT_EQ(4, detail.vondrel_authorize_status);
  EXPECT_EQ(5, detail.comment_status);
  EXPECT_EQ(L"宏观", detail.expertise);
  EXPECT_EQ(L"511", detail.identity);
  EXPECT_EQ(L"", detail.avatarPath);  // a picture of its own: resolved elsewhere
}

// Sex 1 and 2 have pictures of their own, and other values, here 0 and 3, share the third. An
// empty avatar counts as none. The phone is read only from a number: sent as text it becomes "0",
// the same as when it is missing.
TEST(UserDetailReply, DefaultPictureFollowsTheSexWhenThereIsNoAvatar) {
  struct Case {
    const char* body;
    std::wstring phone;
    std::wstring path;
  } cases[] = {
      {R"({"data":{"sex":1,"phone":"13800001111"}})", L"0",
       L":/personalData/Resources/personaldata/default_header_man.png"},
      {R"({"data":{"sex":2,"avatar":""}})", L"0", L":/personalData/Resources/personaldata/default_header_woman.png"},
      {R"({"data":{"sex":0}})", L"0", L":/personalData/Resources/personaldata/default_header_other.png"},
      {R"({"data":{"sex":3,"phone":18912345678}})", L"18912345678",
       L":/personalData/Resources/personaldata/default_header_other.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    UserDetail detail;
    CUserCenter::ParseUserDetail(detail, Json(c.body));
    EXPECT_EQ(c.phone, detail.phone);
    EXPECT_EQ(c.path, detail.avatarPath);
  }
}

// A missing, empty or non-object data must not even set the default picture. With sex 1 kept in
// the record, going on would have filled avatarPath with the man's picture.
TEST(UserDetailReply, WithoutDataTheRecordStaysAsItWas) {
  for (const char* body : {R"({"errno":0})", R"({"errno":0,"data":{}})", R"({"errno":0,"data":[1]})"}) {
    SCOPED_TRACE(body);
    UserDetail detail;
    detail.uname = L"kept";
    detail.sex = 1;
    CUserCenter::ParseUserDetail(detail, Json(body));
    EXPECT_EQ(L"kept", detail.uname);
    EXPECT_EQ(1, detail.sex);
    EXPECT_EQ(L"", detail.avatarPath);
  }
}

// The card address loses its style suffix just as an avatar does. localCardPath has no counterpart
// in the reply and stays empty.
TEST(AuthenticationReply, ReadsTheApplicationWithItsStatusAsTextOrNumber) {
  const UserAuthenticationInfo info = CUserCenter::ParseAuthenticationInfo(Json(R"({"data":{
      "realname":"张三","company":"某券商","company_type":"21","identity":"511","fields":"11,12",
      "card":"http://img/c/card.png@!style","status":"2","deny_reason":"照片不清晰"}})"));
  EXPECT_EQ(L"张三", info.realname);
  EXPECT_EQ(L"某券商", info.company);
  EXPECT_EQ(L"21", info.company_type);
  EXPECT_EQ(L"511", info.identity);
  EXPECT_EQ(L"11,12", info.fields);
  EXPECT_EQ(L"http://img/c/card.png", info.card);
  EXPECT_EQ(2u, info.status);
  EXPECT_EQ(L"照片不清晰", info.deny_reason);
  EXPECT_EQ(L"", info.localCardPath);

  // A status that is not a usable number becomes 0. That includes -4, which must not wrap round in
  // the unsigned field to 4294967292.
  struct Case {
    const char* body;
    uint32_t status;
  } cases[] = {
      {R"({"data":{"status":"3"}})", 3},
      {R"({"data":{"status":1}})", 1},  // a plain number counts as well
      {R"({"data":{"status":"x"}})", 0},
      {R"({"data":{"status":true}})", 0},
      {R"({"data":{"status":-4}})", 0},
      {R"({"data":{"realname":"a"}})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.status, CUserCenter::ParseAuthenticationInfo(Json(c.body)).status);
  }
}

// The search for "@!" starts at the last dot. In card.png@!style that dot precedes the mark, so
// the rest is cut; in card@!st.yle it lies inside the style, so nothing after it matches and the
// address stays whole.
TEST(AuthenticationReply, CardAddressIsCutOnlyBeforeAStyleAfterTheLastDot) {
  struct Case {
    const char* card;
    std::wstring stored;
  } cases[] = {
      {"http://img/c/card.png@!style", L"http://img/c/card.png"},
      {"http://img/c/card@!st.yle", L"http://img/c/card@!st.yle"},
      {"http://img/c/card", L"http://img/c/card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    QJsonObject reply{{"data", QJsonObject{{"card", c.card}}}};
    EXPECT_EQ(c.stored, CUserCenter::ParseAuthenticationInfo(reply).card);
  }
}

// Entries keep the order of their arrays. A list that is missing, empty or not an array comes out
// empty without disturbing the others, and an entry with an unusable id is kept with an empty one,
// so its title is not lost.
TEST(AuthenticationReply, ConfigListsFollowTheirArrays) {
  const AuthenticationConfig config = CUserCenter::ParseAuthenticationConfig(Json(R"({"data":{
      "plate":[{"id":"1","title":"银行"},{"id":2,"title":"证券"}],
      "fields":[{"id":"11","title":"宏观"}],
      "company_type":"not an array",
      "invest_style":[],
      "identity":[{"id":"51","pid":"0","identity":"从业人员","son":[{"id":"511","pid":"51","identity":"分析师"}]},
                  {"id":"52","pid":"0","identity":"个人投资者"}]}})"));
  // The size checks that come before an index are ASSERTs, since going on with a shorter list
  // would read past its end.
  ASSERT_EQ(2u, config.plate.size());
  EXPECT_EQ(std::make_pair(std::wstring(L"1"), std::wstring(L"银行")), config.plate[0]);
  EXPECT_EQ(std::make_pair(std::wstring(L""), std::wstring(L"证券")), config.plate[1]);  // id not a text
  ASSERT_EQ(1u, config.fields.size());
  EXPECT_TRUE(config.company_type.empty());
  EXPECT_TRUE(config.invest_style.empty());
  EXPECT_TRUE(config.investment.empty());  // missing
  ASSERT_EQ(2u, config.identity.size());
  EXPECT_EQ(L"从业人员", config.identity[0].identity);
  ASSERT_EQ(1u, config.identity[0].son.size());
  EXPECT_EQ(L"511", config.identity[0].son[0].id);
  EXPECT_EQ(L"51", config.identity[0].son[0].pid);
  EXPECT_EQ(L"分析师", config.identity[0].son[0].identity);
  EXPECT_TRUE(config.identity[1].son.empty());
}

// The default has to be -1, because 0 is what a message with an article address but no
// article_type is read as.
TEST(MessageRecords, DefaultsMarkTheArticleAsAbsent) {
  const SystemMessage system;
  EXPECT_EQ(-1, system.article_type);
  EXPECT_EQ(-1, system.article_columnid);
  EXPECT_FALSE(system.flush_user);
  EXPECT_EQ(0u, system.timestamp);
  const CommentMessage comment;
  EXPECT_EQ(-1, comment.article_type);
  EXPECT_EQ(-1, comment.article_columnid);
}

// The article fields count only when showurl is a non-empty text. Without it article_type stays -1
// even if sent, as in the first row below; with it, a missing article_type reads as 0, as in the
// second.
TEST(MessageRecords, SystemMessageFieldsAndTheFlushFlag) {
  const SystemMessage m = usercenter::ReadSystemMessage(Json(
      R"({"message":"资料已更新","jump":"j","showurl":"http://s","timestamp":"1700000000","article_type":2,
          "article_columnid":9,"flush_user":1,"type":4})"));
  EXPECT_EQ(L"资料已更新", m.message);
  EXPECT_EQ(L"j", m.jump);
  EXPECT_EQ(L"http://s", m.showurl);
  EXPECT_EQ(1700000000u, m.timestamp);
  EXPECT_EQ(2, m.article_type);
  EXPECT_EQ(9, m.article_columnid);
  EXPECT_TRUE(m.flush_user);
  EXPECT_EQ(4, m.type);

  // flush_user is true for the number 1 alone, so 2 and the text "1" both leave it false. The
  // timestamp is the other way round: it is read only from a text, and its fraction is dropped, so
  // "1700000000.9" gives 1700000000.
  struct Case {
    const char* body;
    bool flush;
    int32_t article_type;
    uint64_t timestamp;
  } cases[] = {
      {R"({"flush_user":2,"article_type":2})", false, -1, 0},        // no showurl: no article
      {R"({"flush_user":"1","showurl":"u"})", false, 0, 0},           // a text is not the number 1
      {R"({"flush_user":1,"timestamp":1700000000})", true, -1, 0},     // a number is not a text
      {R"({"timestamp":"1700000000.9"})", false, -1, 1700000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const SystemMessage read = usercenter::ReadSystemMessage(Json(c.body));
    EXPECT_EQ(c.flush, read.flush_user);
    EXPECT_EQ(c.article_type, read.article_type);
    EXPECT_EQ(c.timestamp, read.timestamp);
  }
}

// The empty showurl means no article, so the article_type of 3 that was sent is ignored and -1
// remains.
TEST(MessageRecords, CommentMessageFields) {
  const CommentMessage m = usercenter::ReadCommentMessage(Json(
      R"({"uid":"100002","uname":"远山","avatar":"http://img/u/p.jpg@!small","sex":1,"authorization":1,
          "ori_comment":"原评论","reply_comment":"回复","reply_commentid":"4294967301","jump":"j","showurl":"",
          "timestamp":"1700000001","article_type":3})"));
  EXPECT_EQ(100002u, m.uid);
  EXPECT_EQ(L"远山", m.uname);
  EXPECT_EQ(L"http://img/u/p.jpg", m.avatar);
  EXPECT_EQ(1, m.sex);
  EXPECT_EQ(1, m.authorization);
  EXPECT_EQ(L"原评论", m.ori_comment);
  EXPECT_EQ(L"回复", m.reply_comment);
  // 4294967301 is 4294967296 + 5, so 5 is left.
  EXPECT_EQ(5, m.reply_commentid);  // low 32 bits
  EXPECT_EQ(1700000001u, m.timestamp);
  EXPECT_EQ(-1, m.article_type);
  EXPECT_EQ(L"", m.avatarPath);

  // The uid is taken only from a text, and sent as a number it reads as 0. A fractional comment id
  // is cut towards zero, so "-12.8" gives -12, not -13.
  EXPECT_EQ(0u, usercenter::ReadCommentMessage(Json(R"({"uid":100002})")).uid);
  EXPECT_EQ(-12, usercenter::ReadCommentMessage(Json(R"({"reply_commentid":"-12.8"})")).reply_commentid);
}

}  // namespace
