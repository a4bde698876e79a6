// Author certification against the local service.
#include <filesystem>
#include <fstream>
#include <set>

#include "PictureFiles.h"
#include "UserCenterTestSupport.h"

namespace fs = std::filesystem;

namespace usertest {
namespace {

// Drives the certification calls of the user centre against the local service and compares three
// things: what the callback got, what the centre stored, and which files lie in the card folder.
// The helpers turn the asynchronous calls into blocking ones by handing over a Result's callback
// and waiting for it. Scripted replies and faults have to be set before the call that is to meet
// them. Card downloads go on after a call has answered, so tests that expect a new file poll the
// folder instead of looking once.
class Certification : public SignedIn {
 protected:
  std::tuple<AccessError, UserAuthenticationInfo> Info(unsigned long uid) {
    Result<AccessError, UserAuthenticationInfo> result;
    centre_->RequestAuthenticatedInfo(uid, result.Callback());
    // gtest's ASSERT macros work only in functions returning void, so a wait that times out is
    // recorded as a failure here and the helper still goes on to read the result.
    EXPECT_TRUE(result.Wait());
    return result.Get();
  }
  AccessError Apply(const UserAuthenticationInfo& info) {
    Result<AccessError> result;
    centre_->ApplyAuthentication(info, result.Callback());
    EXPECT_TRUE(result.Wait());
    return std::get<0>(result.Get());
  }
  std::tuple<AccessError, AuthenticationConfig> Config() {
    Result<AccessError, AuthenticationConfig> result;
    centre_->RequestSysAuthConfig(result.Callback());
    EXPECT_TRUE(result.Wait());
    return result.Get();
  }
  // Only the card address varies between tests; the other fields are fixed.
  UserAuthenticationInfo Application(const std::wstring& card) {
    UserAuthenticationInfo info;
    info.realname = L"张三";
    info.company = L"某券商";
    info.company_type = L"21";
    info.identity = L"511";
    info.fields = L"11,12";
    info.card = card;
    return info;
  }
  // Uid 0 stands for the signed-in user, whose stored localCardPath is compared with this folder.
  std::wstring CardFolder() { return centre_->GetCardFolder(0); }
};

TEST_F(Certification, AnAcceptedApplicationIsInReviewAtOnce) {
  UserDetail detail;
  detail.uname = L"青禾";
  // A name is stored first so that the check after applying can show that only authorize_status
  // changed and the rest of the detail survived.
  centre_->StoreUserDetail(detail);
  const std::wstring card = Url("/static/card/work-card.png");
  // The suffix goes in with the application, but the expected file name is built from the bare
  // address, so it must be cut before the local path is made as well as before the card is sent.
  const AccessError error = Apply(Application(card + L"@!style"));
  EXPECT_EQ(0, error.code);
  const UserAuthenticationInfo stored = centre_->GetAuthenticationInfo();
  EXPECT_EQ(3u, stored.status);
  EXPECT_EQ(L"张三", stored.realname);
  EXPECT_EQ(CardFolder() + L"/" + usercenter::PictureFileName(card), stored.localCardPath);
  EXPECT_EQ(3, centre_->GetUserDetail().authorize_status);
  EXPECT_EQ(L"青禾", centre_->GetUserDetail().uname);
  ASSERT_TRUE(messages_.WaitFor(1004));
  EXPECT_EQ(3, messages_.Of(1004)[0].status);
  // localCardPath is already set when the call answers, while the picture itself is still on its
  // way, hence the wait.
  ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Utf8(stored.localCardPath)); }));

  // The service kept it: the signed-in user's record comes back in review.
  const auto [info_error, info] = Info(kUser);
  EXPECT_EQ(0, info_error.code);
  EXPECT_EQ(3u, info.status);
  EXPECT_EQ(card, info.card);  // the style is cut off
  EXPECT_EQ(stored.localCardPath, info.localCardPath);
  // Fetching the record again with the status still 3 raises no second 1004 notice.
  EXPECT_EQ(1u, messages_.Of(1004).size());
}

TEST_F(Certification, OnlyARecordOfTheSignedInUidIsStored) {
  ASSERT_TRUE(ReplyRaw("/pc/authenticate/info", R"({"errno":0,"data":{"realname":"李四","status":"1"}})"));
  const auto [error, info] = Info(kUser);
  EXPECT_EQ(0, error.code);
  EXPECT_EQ(L"李四", centre_->GetAuthenticationInfo().realname);

  // uid 0 asks for the signed-in user but leaves storing to the caller.
  ASSERT_TRUE(ReplyRaw("/pc/authenticate/info", R"({"errno":0,"data":{"realname":"王五","status":"2"}})"));
  const auto [error0, info0] = Info(0);
  EXPECT_EQ(L"王五", info0.realname);
  // The caller's 0 is replaced by the signed-in uid before the request goes out.
  EXPECT_EQ("100002", Requests("/pc/authenticate/info").back().value("query").toObject().value("uid").toString().toStdString());
  EXPECT_EQ(L"李四", centre_->GetAuthenticationInfo().realname);

  // Another user's record is handed over only.
  const auto [error_other, other] = Info(kWithPicture);
  EXPECT_EQ(0, error_other.code);
  EXPECT_EQ(L"李四", centre_->GetAuthenticationInfo().realname);

  // An empty "data" object is a record too: it replaces the stored one.
  ASSERT_TRUE(ReplyRaw("/pc/authenticate/info", R"({"errno":0,"data":{}})"));
  const auto [error_empty, empty] = Info(kUser);
  EXPECT_EQ(0, error_empty.code);
  EXPECT_EQ(L"", centre_->GetAuthenticationInfo().realname);
  EXPECT_EQ(L"", centre_->GetAuthenticationInfo().localCardPath);
}

TEST_F(Certification, ANumericStatusIsReadAsTheNumber) {
  // Elsewhere in these tests the status is scripted as a string such as "1"; here it is a bare
  // JSON number.
  ASSERT_TRUE(ReplyRaw("/pc/authenticate/info", R"({"errno":0,"data":{"realname":"李四","status":1}})"));
  const auto [error, info] = Info(kUser);
  EXPECT_EQ(1u, info.status);
  EXPECT_EQ(1u, centre_->GetAuthenticationInfo().status);
}

TEST_F(Certification, AFailedFetchKeepsTheStoredChoices) {
  // This successful fetch fills the stored choices that the failures below must leave untouched.
  const auto [error, config] = Config();
  EXPECT_EQ(0, error.code);
  ASSERT_EQ(3u, config.plate.size());
  EXPECT_EQ(L"银行", config.plate[0].second);
  ASSERT_EQ(2u, config.identity.size());
  EXPECT_EQ(2u, config.identity[0].son.size());
  EXPECT_EQ(3u, centre_->GetAuthenticationConfig().company_type.size());

  // One case each for an error code from the service, a dropped connection and a body that is not
  // JSON. Each fault lasts for one request, and the caller gets empty lists while the stored ones
  // keep their 3 and 2 entries.
  for (const char* fault : {R"("errno":5,"count":1)", R"("body":"drop","count":1)", R"("body":"malformed","count":1)"}) {
    SCOPED_TRACE(fault);
    ASSERT_TRUE(Service().SetFault("/pc/authenticate/config", fault));
    const auto [failed, empty] = Config();
    EXPECT_NE(0, failed.code);
    EXPECT_TRUE(empty.plate.empty());
    EXPECT_TRUE(empty.identity.empty());
    const AuthenticationConfig kept = centre_->GetAuthenticationConfig();
    EXPECT_EQ(3u, kept.plate.size());
    EXPECT_EQ(2u, kept.identity.size());
  }

  // A successful reply without "identity" empties only that list.
  ASSERT_TRUE(ReplyRaw("/pc/authenticate/config", R"({"errno":0,"data":{"plate":[{"id":"9","title":"券商"}]}})"));
  Config();
  const AuthenticationConfig now = centre_->GetAuthenticationConfig();
  ASSERT_EQ(1u, now.plate.size());
  EXPECT_TRUE(now.identity.empty());
  // The reply has no "fields" member either, so that list is expected to be empty too.
  EXPECT_TRUE(now.fields.empty());
}

TEST_F(Certification, ACardOnDiskIsUsedAsItIs) {
  const std::wstring folder = CardFolder();
  const std::wstring name = usercenter::PictureFileName(Url("/static/card/card.png"));
  // The text is no picture, so the file's presence under the expected name is what counts. The
  // temporary stream closes at the end of the statement, so the file is complete before the
  // request.
  std::ofstream(Utf8(folder + L"/" + name)) << "kept";
  std::ofstream(Utf8(folder + L"/other.png")) << "other";
  ASSERT_TRUE(ReplyRaw("/pc/authenticate/info",
                       R"({"errno":0,"data":{"card":")" + Service().BaseUrl() + R"(/static/card/card.png"}})"));
  const auto [error, info] = Info(kUser);
  EXPECT_EQ(folder + L"/" + name, info.localCardPath);
  EXPECT_EQ(0, Service().RequestCount("/static/card/card.png"));
  // The unrelated file remains as well: with nothing downloaded, the folder is not cleaned up.
  EXPECT_EQ((std::set<std::string>{Utf8(name), "other.png"}), Names(folder));
}

TEST_F(Certification, OnlyTheNewestCardStaysInTheFolder) {
  const std::wstring folder = CardFolder();
  const std::wstring first = usercenter::PictureFileName(Url("/static/card/first.png"));
  const std::wstring second = usercenter::PictureFileName(Url("/static/card/second.png"));
  EXPECT_EQ(0, Apply(Application(Url("/static/card/first.png"))).code);
  // The first card has to be alone in the folder before the second application starts; otherwise
  // the two downloads could overlap and this state might never be seen.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Names(folder) == std::set<std::string>{Utf8(first)}; }));
  EXPECT_EQ(0, Apply(Application(Url("/static/card/second.png"))).code);
  // Comparing the whole set waits for both steps, the arrival of the second card and the removal
  // of the first.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Names(folder) == std::set<std::string>{Utf8(second)}; }));
  EXPECT_EQ(folder + L"/" + second, centre_->GetAuthenticationInfo().localCardPath);
}

// An address ending in "/" names no file: the picture goes under the digest
// of the address, and the clean-up keeps that file (not an empty name).
TEST_F(Certification, ACardAddressWithoutAFileNameGetsADigest) {
  const std::wstring folder = CardFolder();
  // An older file is laid down so that the final check proves the clean-up ran and spared the new
  // card.
  std::ofstream(Utf8(folder + L"/earlier.png")) << "x";
  EXPECT_EQ(0, Apply(Application(Url("/static/card/"))).code);
  const std::wstring path = centre_->GetAuthenticationInfo().localCardPath;
  // This must be an ASSERT: substr throws when its start lies past the end, as it would below if
  // the path were shorter than the folder and its slash.
  ASSERT_EQ(folder + L"/", path.substr(0, folder.size() + 1));
  const std::string name = Utf8(path.substr(folder.size() + 1));
  EXPECT_EQ(32u, name.size());
  ASSERT_TRUE(testsupport::WaitFor([&] { return Names(folder) == std::set<std::string>{name}; }));
}

}  // namespace
}  // namespace usertest
