#include <QObject>

// Profiles and avatars against the local service.
#include <filesystem>
#include <fstream>
#include <set>

#include "PictureFiles.h"
#include "UserCenterTestSupport.h"
#include "base/TimeScale.h"
#include "qtservices/GuiThread.h"

namespace fs = std::filesystem;

namespace usertest {
namespace {

bool Exists(const std::wstring& path) { return fs::exists(fs::path(Utf8(path))); }

// Runs every closure posted to the GUI thread before this call.
void FlushGui() {
  QObject owner;
  std::atomic<bool> ran{false};
  lumisk::PostToGui(&owner, [&] { ran = true; });
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return ran.load(); }));
}

class Profile : public SignedIn {
 protected:
  // "/" and the local name of the service's picture at `path`.
  std::wstring Pic(const std::string& path) { return L"/" + usercenter::PictureFileName(Url(path)); }
  std::string PicName(const std::string& path) { return Utf8(usercenter::PictureFileName(Url(path))); }
 protected:
  // The request and its completion.
  std::tuple<AccessError, UserDetail> Request(uint32_t uid) {
    Result<AccessError, UserDetail> result;
    centre_->RequestUserDetail(uid, result.Callback());
    EXPECT_TRUE(result.Wait());
    return result.Get();
  }
  AccessError Modify(const UserDetail& detail) {
    Result<AccessError> result;
    centre_->ModifyUserDetail(detail, result.Callback());
    EXPECT_TRUE(result.Wait());
    return std::get<0>(result.Get());
  }
  // A profile as the sign-in would have stored it: no picture of its own.
  UserDetail Stored() {
    UserDetail d;
    d.phone = L"13800001234";
    d.uname = L"青禾";
    d.sex = 1;
    d.avatarPath = kManPicture;
    d.city = L"上海";
    d.authorize_status = 3;
    d.identity = L"511";
    return d;
  }
};

TEST_F(Profile, AnotherUsersProfileWithADownloadedPicture) {
  const auto [error, detail] = Request(kWomanWith);
  EXPECT_EQ(0, error.code);
  EXPECT_EQ(L"", error.message);
  EXPECT_EQ(2, detail.sex);
  EXPECT_FALSE(detail.uname.empty());
  EXPECT_EQ(Url("/static/avatar/100003.png"), detail.avatar);  // without its "@!thumb"
  const std::wstring path = centre_->GetAvatarFolder(kWomanWith) + Pic("/static/avatar/100003.png");
  EXPECT_EQ(path, detail.avatarPath);

  ASSERT_TRUE(messages_.WaitFor(1003));
  EXPECT_EQ(kWomanWith, messages_.Of(1003)[0].uid);
  EXPECT_EQ(path, messages_.Of(1003)[0].first);
  EXPECT_TRUE(Exists(path));
  FlushGui();
  EXPECT_TRUE(messages_.Of(1002).empty());  // not the signed-in user's picture
  EXPECT_TRUE(messages_.Of(1001).empty());
  EXPECT_EQ(L"", centre_->GetUserDetail().avatarPath);  // the centre's profile is not touched
  const QJsonObject query = Requests("/pc/user_detail/information").at(0).value("query").toObject();
  EXPECT_EQ("100002", query.value("uid").toString().toStdString());
  EXPECT_EQ("100003", query.value("viewed_uid").toString().toStdString());
}

// The signed-in user sees the default picture until the download arrives,
// then the avatar messages follow and older pictures go.
TEST_F(Profile, OwnPictureArrivesWithBothMessagesAndOlderPicturesGo) {
  SignIn(kManWith);
  const std::wstring folder = AvatarFolder();
  std::ofstream(Utf8(folder + L"/older.png")) << "old";
  fs::create_directories(fs::path(Utf8(folder + L"/keep-me")));

  const auto started = std::chrono::steady_clock::now();
  const auto [error, detail] = Request(0);
  EXPECT_EQ(0, error.code);
  EXPECT_EQ(kManPicture, detail.avatarPath);
  const std::wstring path = folder + Pic("/static/avatar/100005.png");
  ASSERT_TRUE(messages_.WaitFor(1002));
  ASSERT_TRUE(messages_.WaitFor(1003));
  EXPECT_EQ(kManWith, messages_.Of(1003)[0].uid);
  EXPECT_EQ(path, messages_.Of(1003)[0].first);
  EXPECT_EQ(L"", messages_.Of(1002)[0].first);
  EXPECT_EQ(path, messages_.Of(1002)[0].second);
  EXPECT_EQ(path, centre_->GetUserDetail().avatarPath);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !Exists(folder + L"/older.png"); }));
  // The clean-up waits its pause (3000 ms at the tests' scale) after the download.
  EXPECT_GE(std::chrono::steady_clock::now() - started, base::ScaledMs(3000));
  EXPECT_EQ((std::set<std::string>{PicName("/static/avatar/100005.png"), "keep-me"}), Names(folder));
}

TEST_F(Profile, APictureOnDiskIsUsedWithoutADownload) {
  const std::wstring path = centre_->GetAvatarFolder(kWithPicture) + Pic("/static/avatar/100001.png");
  std::ofstream(Utf8(path)) << "on disk";
  const auto [error, detail] = Request(kWithPicture);
  EXPECT_EQ(0, error.code);
  EXPECT_EQ(path, detail.avatarPath);
  FlushGui();
  EXPECT_EQ(0, Service().RequestCount("/static/avatar/100001.png"));
  EXPECT_TRUE(messages_.Of(1003).empty());
}

TEST_F(Profile, AFailedDownloadPostsNothingAndKeepsThePath) {
  ASSERT_TRUE(Service().SetFault("/static/avatar/100001.png", R"("status":404,"count":1)"));
  const auto [error, detail] = Request(kWithPicture);
  EXPECT_EQ(0, error.code);
  EXPECT_EQ(centre_->GetAvatarFolder(kWithPicture) + Pic("/static/avatar/100001.png"), detail.avatarPath);
  ASSERT_TRUE(Service().WaitForRequests("/static/avatar/100001.png", 1));
  base::TaskManagerInstance().RevokeAllTasks(false);
  FlushGui();
  EXPECT_TRUE(messages_.Of(1003).empty());
  EXPECT_FALSE(Exists(detail.avatarPath));
  EXPECT_TRUE(Names(centre_->GetAvatarFolder(kWithPicture)).empty());  // no temporary file left
}

// The signed-in user's avatar whose download failed is asked for again when
// a place next reads the profile to show it, each time after a longer
// pause, and then arrives with both messages.
TEST_F(Profile, AFailedOwnPictureIsAskedForAgainAfterAPauseWhenAPlaceShowsIt) {
  SignIn(kManWith);
  const std::string picture = "/static/avatar/100005.png";
  ASSERT_TRUE(Service().SetFault(picture, R"("status":500,"count":2)"));
  // As the sign-in stores the profile: the address, and the default picture
  // until the download arrives.
  UserDetail stored = Stored();
  stored.avatar = Url(picture);
  stored.avatarPath.clear();
  centre_->StoreUserDetail(stored);
  const auto started = std::chrono::steady_clock::now();
  stored.avatarPath = centre_->ResolveAvatar(0, stored.sex, stored.avatar);
  EXPECT_EQ(kManPicture, stored.avatarPath);
  centre_->StoreUserDetail(stored);

  // Every read is a place about to show the picture.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    centre_->GetUserDetail();
    return Service().RequestCount(picture) == 3;
  }));
  // Two failures: the pauses of 10 s and 20 s (at the tests' scale) lie between the three tries.
  EXPECT_GE(std::chrono::steady_clock::now() - started, base::ScaledMs(30000));
  const std::wstring path = AvatarFolder() + Pic(picture);
  ASSERT_TRUE(messages_.WaitFor(1003));
  ASSERT_TRUE(messages_.WaitFor(1002));
  EXPECT_EQ(kManWith, messages_.Of(1003)[0].uid);
  EXPECT_EQ(path, messages_.Of(1003)[0].first);
  EXPECT_EQ(kManPicture, messages_.Of(1002)[0].first);
  EXPECT_EQ(path, messages_.Of(1002)[0].second);
  EXPECT_EQ(path, centre_->GetUserDetail().avatarPath);
  EXPECT_TRUE(Exists(path));
  // Once it came, a place showing it asks for nothing.
  base::TaskManagerInstance().RevokeAllTasks(false);
  FlushGui();
  for (int i = 0; i < 3; ++i) centre_->GetUserDetail();
  base::TaskManagerInstance().RevokeAllTasks(false);
  EXPECT_EQ(3, Service().RequestCount(picture));
}

TEST_F(Profile, AChangeIsMergedAndAnnouncedOnce) {
  centre_->StoreUserDetail(Stored());
  UserDetail wanted = Stored();
  wanted.uname = L"新名字";
  wanted.city = L"杭州";
  wanted.intro = L"写点什么";
  wanted.phone = L"1";            // not part of a change
  wanted.authorize_status = 0;    // neither
  const AccessError error = Modify(wanted);
  EXPECT_EQ(0, error.code);
  const UserDetail stored = centre_->GetUserDetail();
  EXPECT_EQ(L"新名字", stored.uname);
  EXPECT_EQ(L"杭州", stored.city);
  EXPECT_EQ(L"写点什么", stored.intro);
  EXPECT_EQ(L"13800001234", stored.phone);
  EXPECT_EQ(3, stored.authorize_status);
  EXPECT_EQ(L"511", stored.identity);
  EXPECT_EQ(kManPicture, stored.avatarPath);
  ASSERT_TRUE(messages_.WaitFor(1001));

  // The form carried the change, and the service keeps it.
  const QJsonArray form = Requests("/pc/user_detail/modify").at(0).value("form").toArray();
  std::map<std::string, std::string> fields;
  for (const QJsonValue& f : form)
    fields[f.toObject().value("name").toString().toStdString()] = f.toObject().value("value").toString().toStdString();
  EXPECT_EQ("100002", fields["uid"]);
  EXPECT_EQ("新名字", fields["uname"]);
  EXPECT_EQ("1", fields["sex"]);
  EXPECT_EQ(0u, fields.count("phone"));
  EXPECT_EQ(L"新名字", std::get<1>(Request(0)).uname);

  // The same values again change nothing and announce nothing.
  EXPECT_EQ(0, Modify(wanted).code);
  FlushGui();
  EXPECT_EQ(1u, messages_.Of(1001).size());
  EXPECT_TRUE(messages_.Of(1003).empty());
}

TEST_F(Profile, ASexChangeWithoutAPictureSwitchesTheDefault) {
  centre_->StoreUserDetail(Stored());
  UserDetail wanted = Stored();
  wanted.sex = 2;
  EXPECT_EQ(0, Modify(wanted).code);
  EXPECT_EQ(kWomanPicture, centre_->GetUserDetail().avatarPath);
  EXPECT_EQ(2, centre_->GetUserDetail().sex);
  ASSERT_TRUE(messages_.WaitFor(1003));
  ASSERT_TRUE(messages_.WaitFor(1001));
  EXPECT_EQ(kUser, messages_.Of(1003)[0].uid);
  EXPECT_EQ(kWomanPicture, messages_.Of(1003)[0].first);

  wanted.sex = 0;
  EXPECT_EQ(0, Modify(wanted).code);
  EXPECT_EQ(kOtherPicture, centre_->GetUserDetail().avatarPath);
}

TEST_F(Profile, ANewPictureIsResolvedAndDownloaded) {
  centre_->StoreUserDetail(Stored());
  UserDetail wanted = Stored();
  wanted.avatar = Url("/static/avatar/new-face.png");
  EXPECT_EQ(0, Modify(wanted).code);
  const std::wstring path = AvatarFolder() + Pic("/static/avatar/new-face.png");
  ASSERT_TRUE(messages_.WaitFor(1002));
  EXPECT_EQ(kManPicture, messages_.Of(1002)[0].first);
  EXPECT_EQ(path, messages_.Of(1002)[0].second);
  const UserDetail stored = centre_->GetUserDetail();
  EXPECT_EQ(wanted.avatar, stored.avatar);
  EXPECT_EQ(path, stored.avatarPath);
  ASSERT_TRUE(messages_.WaitFor(1001));
  EXPECT_TRUE(Exists(path));
}

TEST_F(Profile, ARefusedChangeKeepsTheStoredProfile) {
  centre_->StoreUserDetail(Stored());
  UserDetail wanted = Stored();
  wanted.uname = L"不会生效";
  ASSERT_TRUE(Service().SetFault("/pc/user_detail/modify", R"("errno":40010,"errmsg":"昵称不合法","count":1)"));
  const AccessError error = Modify(wanted);
  EXPECT_EQ(40010, error.code);
  EXPECT_EQ(L"昵称不合法", error.message);
  EXPECT_EQ(L"青禾", centre_->GetUserDetail().uname);
  FlushGui();
  EXPECT_TRUE(messages_.Of(1001).empty());
}

// A server address without a usable file name gets the digest of the
// address as its local name, never the folder itself.
TEST_F(Profile, AnUnusableServerNameFallsBackToADigest) {
  const std::wstring url = Url("/static/avatar/");
  const std::wstring path = centre_->ResolveAvatar(kWithPicture, 1, url);
  const std::wstring folder = centre_->GetAvatarFolder(kWithPicture);
  EXPECT_EQ(folder + L"/", path.substr(0, folder.size() + 1));
  EXPECT_EQ(32u, path.size() - folder.size() - 1);
  ASSERT_TRUE(messages_.WaitFor(1003));
  EXPECT_TRUE(Exists(path));
}

// Two downloads into one folder: the clean-up after the first spares the
// second's temporary file, so the second still arrives.
TEST_F(Profile, CleanUpSparesADownloadInProgress) {
  ASSERT_TRUE(Service().SetFault("/static/avatar/slow.png", R"("delay_ms":800,"count":1)"));
  const std::wstring folder = centre_->GetAvatarFolder(kWithPicture);
  centre_->ResolveAvatar(kWithPicture, 1, Url("/static/avatar/slow.png"));
  ASSERT_TRUE(Service().WaitForRequests("/static/avatar/slow.png", 1));
  centre_->ResolveAvatar(kWithPicture, 1, Url("/static/avatar/fast.png"));
  ASSERT_TRUE(messages_.WaitFor(1003, 2));
  EXPECT_EQ(folder + Pic("/static/avatar/fast.png"), messages_.Of(1003)[0].first);
  EXPECT_EQ(folder + Pic("/static/avatar/slow.png"), messages_.Of(1003)[1].first);
  ASSERT_TRUE(testsupport::WaitFor([&] { return Names(folder) == std::set<std::string>{PicName("/static/avatar/slow.png")}; }));
}

}  // namespace
}  // namespace usertest
