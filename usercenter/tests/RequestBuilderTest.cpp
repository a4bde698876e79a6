// The account request URLs: paths, parameters and their wire forms.
#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "UserRequestBuilder.h"

namespace {

// Keys are unique and sorted, so two of these compare equal exactly when they hold the same pairs,
// whatever order the builder added them in.
typedef std::map<std::string, std::string> Params;

// Scheme and host are not kept, so nothing here depends on which server the builder points at.
struct Parsed {
  std::string path;
  Params params;
};

// Percent-escapes are decoded in the values, so the cases below can spell parameters as plain
// UTF-8 text such as 小明. A key that occurs twice in the query keeps its last value, which means a
// repeated parameter does not show up as a difference.
Parsed Parse(const std::wstring& url) {
  Parsed parsed;
  const QUrl u(QString::fromStdWString(url));
  parsed.path = u.path().toStdString();
  for (const auto& item : QUrlQuery(u).queryItems(QUrl::FullyDecoded))
    parsed.params[item.first.toStdString()] = item.second.toUtf8().toStdString();
  return parsed;
}

// One shared object serves the whole process, so a uid or identifier set by one test would still
// be there in the next; the fixture's Reset exists for that reason.
CUserRequestBuilder* Builder() { return CUserRequestBuilder::GetInstance(); }

// Every test starts as the process does: nobody signed in, no SMS code.
class RequestBuilder : public ::testing::Test {
 protected:
  // Resetting before the test as well as after it covers values left by code that does not use
  // this fixture.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    Builder()->SetUid(0);
    Builder()->SetIdentifier(L"");
  }
};

// The URL is described by a callable instead of a finished string, so it is built inside
// CheckCases, under the trace that names the case. The tables fill this aggregate by position, so
// reordering the members changes the meaning of every row.
struct Case {
  const char* name;
  std::function<std::wstring()> build;
  std::string path;
  // A subset check: parameters that a case does not list are not reported, so one that must stay
  // out has to be named in absent.
  Params expected;        // these parameters with these values
  std::vector<std::string> absent;  // and not these
};

// Runs a table against the builder's current uid and identifier, which the calling test sets
// first. A missing parameter ends the whole table, because ASSERT_NE returns from this function,
// while a wrong value or path is recorded and the run goes on.
void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.build());
    EXPECT_EQ(c.path, parsed.path);
    for (const auto& kv : c.expected) {
      // Looking the key up tells a parameter sent with an empty value from one not sent at all;
      // cases such as codeid expected as "" depend on that difference.
      auto it = parsed.params.find(kv.first);
      ASSERT_NE(it, parsed.params.end()) << kv.first;
      EXPECT_EQ(kv.second, it->second) << kv.first;
    }
    for (const std::string& key : c.absent) EXPECT_EQ(0u, parsed.params.count(key)) << key;
    // Every URL in the tables must carry a sign parameter. Its value is not compared, only its
    // presence.
    EXPECT_EQ(1u, parsed.params.count("sign"));
  }
}

// The kept uid 4321 and identifier code-7 differ from the arguments passed below, so the expected
// values show where a parameter came from. UserDetailUrl(99) sends the kept uid with viewed_uid
// 99, whereas AuthenticateInfoUrl(7) puts the argument itself into uid; an argument of 0 falls
// back to the kept uid in both.
TEST_F(RequestBuilder, GetRequestsCarryTheirParametersInTheUrl) {
  Builder()->SetUid(4321);
  Builder()->SetIdentifier(L"code-7");
  // The record has no identifier of its own; the register URL takes that from SetIdentifier. The
  // lambda captures the record by reference, which holds because CheckCases runs it before this
  // test returns.
  UserRegisterInfo reg{L"13800001111", L"小明", L"e14fcd72fc01736928c70c08a0328de5", L"2468"};
  // The largest 64-bit value must travel unsigned, as 18446744073709551615 and not as -1. For the
  // message lists it means "from the end" and gives refresh_type 0, just as a time of 0 does,
  // while 1700000000 gives refresh_type 1.
  const uint64_t all_ones = ~uint64_t(0);
  CheckCases({
      {"login by phone", [] { return Builder()->LoginUrl(L"13800001111", L"digest"); }, "/pc/user/login",
       {{"login_type", "1"}, {"phone", "13800001111"}, {"password", "digest"}}, {"email"}},
      {"login by e-mail", [] { return Builder()->LoginUrl(L"a@b.cn", L"digest"); }, "/pc/user/login",
       {{"login_type", "2"}, {"email", "a@b.cn"}, {"password", "digest"}}, {"phone"}},
      {"logout", [] { return Builder()->LogoutUrl(); }, "/pc/user/login_out", {}, {"uid"}},
      {"check token", [] { return Builder()->CheckTokenUrl(L"tok"); }, "/pc/user/check_token", {{"token", "tok"}}, {}},
      {"refresh token", [] { return Builder()->RefreshTokenUrl(L"tok"); }, "/pc/user/refresh_token",
       {{"token", "tok"}}, {}},
      {"register", [&] { return Builder()->RegisterUrl(reg); }, "/pc/user/register",
       {{"phone", "13800001111"}, {"uname", "小明"}, {"password", "e14fcd72fc01736928c70c08a0328de5"},
        {"captcha", "2468"}, {"identifier", "code-7"}}, {}},
      {"forget password", [] { return Builder()->ForgetPasswordUrl(L"13800001111", L"pw", L"1357"); },
       "/pc/user/forget_password",
       {{"phone", "13800001111"}, {"password", "pw"}, {"captcha", "1357"}, {"identifier", "code-7"}}, {}},
      {"send sms", [] { return Builder()->SendSmsUrl(L"13800001111", L"reg"); }, "/pc/sms/send",
       {{"phone", "13800001111"}, {"codeby", "reg"}}, {}},
      {"verify sms", [] { return Builder()->VerifySmsUrl(L"8888"); }, "/pc/sms/verify",
       {{"code", "8888"}, {"codeid", "code-7"}}, {}},
      {"own detail", [] { return Builder()->UserDetailUrl(0); }, "/pc/user_detail/information",
       {{"uid", "4321"}, {"viewed_uid", "4321"}}, {}},
      {"other's detail", [] { return Builder()->UserDetailUrl(99); }, "/pc/user_detail/information",
       {{"uid", "4321"}, {"viewed_uid", "99"}}, {}},
      {"authenticate info kept", [] { return Builder()->AuthenticateInfoUrl(0); }, "/pc/authenticate/info",
       {{"uid", "4321"}}, {}},
      {"authenticate info given", [] { return Builder()->AuthenticateInfoUrl(7); }, "/pc/authenticate/info",
       {{"uid", "7"}}, {}},
      {"authenticate config", [] { return Builder()->AuthenticateConfigUrl(); }, "/pc/authenticate/config", {},
       {"uid"}},
      {"upload", [] { return Builder()->UploadUrl(L"card"); }, "/pc/upload", {{"type", "card"}}, {}},
      {"add collection", [] { return Builder()->AddCollectionUrl(555); }, "/pc/collection/add_collection",
       {{"uid", "4321"}, {"article_id", "555"}}, {}},
      {"delete collection", [] { return Builder()->DeleteCollectionUrl(556); }, "/pc/collection/delete_collection",
       {{"uid", "4321"}, {"article_id", "556"}}, {}},
      {"collections first page", [] { return Builder()->GetCollectionUrl(0, 0); }, "/pc/collection/get_collection",
       {{"uid", "4321"}, {"time", "0"}, {"rn", "20"}, {"refresh_type", "0"}}, {}},
      {"collections next page", [] { return Builder()->GetCollectionUrl(8, 1700000000); },
       "/pc/collection/get_collection", {{"uid", "8"}, {"time", "1700000000"}, {"refresh_type", "1"}}, {}},
      {"comments first page", [] { return Builder()->CommentListUrl(77, 0); }, "/pc/comment/get_list",
       {{"articleid", "77"}, {"uid", "4321"}, {"rn", "10"}, {"refresh_type", "0"}, {"maxid", "0"}}, {}},
      {"comments next page", [] { return Builder()->CommentListUrl(77, 900); }, "/pc/comment/get_list",
       {{"refresh_type", "1"}, {"maxid", "900"}}, {}},
      {"user comments first page", [] { return Builder()->UserCommentListUrl(0, 0); }, "/pc/comment/get_user_list",
       {{"uid", "4321"}}, {"last_id"}},
      {"user comments next page", [] { return Builder()->UserCommentListUrl(12, 34); }, "/pc/comment/get_user_list",
       {{"uid", "12"}, {"last_id", "34"}}, {}},
      {"watch-list", [] { return Builder()->OptionalListUrl(); }, "/api.php/v1/optional/get_list",
       {{"uid", "4321"}}, {}},
      {"empty watch-list update", [] { return Builder()->OptionalUpdateUrl({}); }, "/api.php/v1/optional/update",
       {{"uid", "4321"}, {"stock", "[]"}}, {}},
      {"watch-list update", [] { return Builder()->OptionalUpdateUrl({L"sh600000", L"sz000001"}); },
       "/api.php/v1/optional/update", {{"stock", "[\"sh600000\",\"sz000001\"]"}}, {}},
      {"message centre", [] { return Builder()->MessageCenterUrl(); }, "/pc/msg/center", {{"uid", "4321"}}, {}},
      {"system messages newest", [] { return Builder()->SystemMessageListUrl(0, 3); }, "/pc/msg/syslist",
       {{"uid", "4321"}, {"last_time", "0"}, {"rn", "3"}, {"refresh_type", "0"}}, {}},
      {"system messages from the end", [=] { return Builder()->SystemMessageListUrl(all_ones, 10); },
       "/pc/msg/syslist", {{"last_time", "18446744073709551615"}, {"refresh_type", "0"}}, {}},
      {"system messages older", [] { return Builder()->SystemMessageListUrl(1700000000, 10); }, "/pc/msg/syslist",
       {{"last_time", "1700000000"}, {"rn", "10"}, {"refresh_type", "1"}}, {}},
      {"comment reminders", [=] { return Builder()->CommentRemindListUrl(all_ones, -1); },
       "/pc/msg/comment_remind_list",
       {{"uid", "4321"}, {"last_time", "18446744073709551615"}, {"rn", "-1"}, {"refresh_type", "0"}}, {}},
  });
}

// With nothing kept, the fallback for a uid argument of 0 is itself 0, and the parameter is still
// sent as "0". Empty strings behave alike: codeid, identifier and password must be present with an
// empty value, not dropped.
TEST_F(RequestBuilder, BeforeAnySignInEveryUidIsZeroAndTheIdentifierEmpty) {
  CheckCases({
      {"detail", [] { return Builder()->UserDetailUrl(0); }, "/pc/user_detail/information",
       {{"uid", "0"}, {"viewed_uid", "0"}}, {}},
      {"info", [] { return Builder()->AuthenticateInfoUrl(0); }, "/pc/authenticate/info", {{"uid", "0"}}, {}},
      {"collections", [] { return Builder()->GetCollectionUrl(0, 0); }, "/pc/collection/get_collection",
       {{"uid", "0"}}, {}},
      {"verify", [] { return Builder()->VerifySmsUrl(L"1"); }, "/pc/sms/verify", {{"codeid", ""}}, {}},
      {"reset", [] { return Builder()->ForgetPasswordUrl(L"1", L"", L"2"); }, "/pc/user/forget_password",
       {{"identifier", ""}, {"password", ""}}, {}},
  });
}

TEST_F(RequestBuilder, TheLaterIdentifierReplacesTheEarlier) {
  Builder()->SetIdentifier(L"first");
  Builder()->SetIdentifier(L"second");
  // The identifier goes out as codeid here, but as identifier in the register and forget-password
  // URLs. A missing key would read as an empty string and fail the comparison too.
  EXPECT_EQ("second", Parse(Builder()->VerifySmsUrl(L"1")).params["codeid"]);
}

// These builder calls have two results: the URL is returned and the body parameters are written
// into the map passed by reference. Comparing the whole map also catches a field that should not
// be there, which the subset check of CheckCases would miss.
TEST_F(RequestBuilder, PostRequestsLeaveTheirParametersInTheCallersMap) {
  Builder()->SetUid(4321);
  UserDetail detail;
  // A negative value must reach the form as "-1", neither left out nor turned into an unsigned
  // number.
  detail.sex = -1;
  detail.uname = L"新名字";
  detail.avatar = L"http://img/a.png";
  detail.city = L"上海";
  detail.intro = L"intro";
  detail.attention_industry = L"银行";
  detail.investment = L"41";
  detail.invest_style = L"31";
  detail.phone = L"13800001111";  // not a parameter of the change
  // The builder adds to the caller's map without clearing it, so this entry has to survive the
  // call.
  Params form{{"keep", "me"}};
  const Parsed modify = Parse(Builder()->ModifyUserDetailUrl(form, detail));
  EXPECT_EQ("/pc/user_detail/modify", modify.path);
  EXPECT_EQ((Params{{"keep", "me"},
                    {"uid", "4321"},
                    {"sex", "-1"},
                    {"uname", "新名字"},
                    {"avatar", "http://img/a.png"},
                    {"city", "上海"},
                    {"intro", "intro"},
                    {"attention_industry", "银行"},
                    {"investment", "41"},
                    {"invest_style", "31"}}),
            form);
  for (const auto& kv : form) {
    // The uid is exempt because this check leaves open whether the URL repeats it; the other
    // fields belong to the body alone.
    if (kv.first != "uid") {
      EXPECT_EQ(0u, modify.params.count(kv.first)) << kv.first;
    }
  }

  UserAuthenticationInfo info;
  info.realname = L"张三";
  info.company = L"某券商";
  info.company_type = L"21";
  info.identity = L"511";
  info.fields = L"11,12";
  info.card = L"http://img/card.png";
  info.status = 9;  // ignored
  Params apply_form;
  EXPECT_EQ("/pc/authenticate/apply", Parse(Builder()->AuthenticateApplyUrl(apply_form, info)).path);
  EXPECT_EQ((Params{{"uid", "4321"},
                    {"realname", "张三"},
                    {"company", "某券商"},
                    {"company_type", "21"},
                    {"identity", "511"},
                    {"fields", "11,12"},
                    {"card", "http://img/card.png"}}),
            apply_form);

  Params comment_form;
  // Three different numbers make a swap of the article, the comment replied to and its author
  // visible. The writer's own uid is named userid in this request, unlike uid in the others.
  EXPECT_EQ("/pc/comment/create", Parse(Builder()->CreateCommentUrl(comment_form, 10, 20, 30, L"好文")).path);
  EXPECT_EQ((Params{{"articleid", "10"}, {"reply_cid", "20"}, {"reply_uid", "30"}, {"userid", "4321"},
                    {"content", "好文"}}),
            comment_form);

  Params remove_form;
  EXPECT_EQ("/pc/comment/remove", Parse(Builder()->RemoveCommentUrl(remove_form, 66)).path);
  EXPECT_EQ((Params{{"comment_id", "66"}, {"uid", "4321"}}), remove_form);
}

// The text is JSON, so a quote inside a symbol has to be escaped. The symbol sh"]} becomes sh\"]},
// which keeps its bracket and brace inside the string and leaves the array with two elements.
TEST_F(RequestBuilder, WatchListSymbolsCannotBreakOutOfTheirJsonStrings) {
  EXPECT_EQ("[]", CUserRequestBuilder::StockListText({}));
  EXPECT_EQ("[\"sh600000\"]", CUserRequestBuilder::StockListText({L"sh600000"}));
  EXPECT_EQ("[\"sh\\\"]}\",\"sz000001\"]", CUserRequestBuilder::StockListText({L"sh\"]}", L"sz000001"}));
}

// Sign-in replies write the uid and SMS replies the identifier on task
// threads while other threads build requests; every read sees a whole value.
TEST_F(RequestBuilder, KeptValuesAreSafeToWriteWhileOtherThreadsBuild) {
  // Each string repeats one letter, so any mixture of the two writes differs from both. At 200
  // characters they also exceed the usual small-string buffers, so assignment works on heap memory
  // that a reader without protection could see half changed.
  const std::wstring long_a(200, L'a'), long_b(200, L'b');
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread writer([&] {
    for (uint32_t i = 1; !stop; ++i) {
      Builder()->SetUid(i % 2 ? 111 : 222);
      Builder()->SetIdentifier(i % 2 ? long_a : long_b);
    }
  });
  // Mismatches are counted instead of asserted inside the loop: a fatal assertion would leave the
  // function while the writer is still joinable, and destroying such a thread terminates the
  // process.
  for (int i = 0; i < 2000; ++i) {
    Parsed parsed = Parse(Builder()->VerifySmsUrl(L"1"));
    const std::string id = parsed.params["codeid"];
    // Empty is accepted because a read can come before the writer's first pass, as is "0" for the
    // uid. The two values are checked separately; uid 111 together with the b string is
    // legitimate, since they are set by separate calls.
    if (!id.empty() && id != std::string(200, 'a') && id != std::string(200, 'b')) ++torn;
    const std::string uid = Parse(Builder()->OptionalListUrl()).params["uid"];
    if (uid != "0" && uid != "111" && uid != "222") ++torn;
  }
  // The writer loops until it sees this flag, so setting it has to come before the join.
  stop = true;
  writer.join();
  EXPECT_EQ(0, torn.load());
}

}  // namespace
