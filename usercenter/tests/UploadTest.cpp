// Picture upload against the local service.
#include <fstream>

#include "UserCenterTestSupport.h"

namespace usertest {
namespace {

// Each test writes a small file, uploads it through the signed-in centre and checks the
// completion's error and address, some also the request the service recorded.
class Upload : public SignedIn {
 protected:
  std::tuple<AccessError, std::wstring> Send(const std::wstring& file, const wchar_t* type) {
    Result<AccessError, std::wstring> result;
    centre_->UploadImage(file.c_str(), type, result.Callback());
    // The completion writes into the local result, so the wait must come before Get(), which
    // throws while nothing is stored.
    EXPECT_TRUE(result.Wait());
    return result.Get();
  }
  std::wstring Picture(const std::string& bytes) {
    const std::string path = testsupport::TestHome() + "/照片.png";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is handed out. Each call overwrites the same file.
    std::ofstream(path) << bytes;
    return QString::fromStdString(path).toStdWString();
  }
};

TEST_F(Upload, ThePictureGoesAsFilenameAndItsAddressComesBack) {
  const auto [error, url] = Send(Picture("work card"), L"card");
  EXPECT_EQ(0, error.code);
  EXPECT_EQ(L"", error.message);
  EXPECT_EQ(0u, url.find(Url("/static/upload/card/")));
  const QJsonObject request = Requests("/pc/upload").at(0);
  EXPECT_EQ("card", request.value("query").toObject().value("type").toString().toStdString());
  EXPECT_TRUE(request.value("sign_ok").toBool());
  const QJsonArray form = request.value("form").toArray();
  ASSERT_EQ(1, form.size());
  EXPECT_EQ("filename", form[0].toObject().value("name").toString().toStdString());
  // "work card" is 9 bytes: 4 + 1 + 4.
  EXPECT_EQ(9, form[0].toObject().value("size").toInt());

  // The address serves the picture as sent.
  std::string body;
  // Http() takes a path, so the base URL's length is cut off the front of the address.
  EXPECT_EQ(200, Service().Http("GET", QString::fromStdWString(url).toStdString().substr(Service().BaseUrl().size()),
                                "", &body));
  EXPECT_EQ("work card", body);
}

TEST_F(Upload, TheAddressIsHandedOverUnchanged) {
  ASSERT_TRUE(ReplyRaw("/pc/upload", R"({"errno":0,"data":{"url":"http://img/a.png@!style"}})"));
  EXPECT_EQ(L"http://img/a.png@!style", std::get<1>(Send(Picture("x"), L"avatar")));
  // With errno 0, a missing "data" or a numeric "url" still counts as success, with an empty
  // address.
  for (const char* body : {R"({"errno":0})", R"({"errno":0,"data":{"url":5}})"}) {
    SCOPED_TRACE(body);
    // A raw reply is armed for one request only, so each round sets its own.
    ASSERT_TRUE(ReplyRaw("/pc/upload", body));
    const auto [error, url] = Send(Picture("x"), L"avatar");
    EXPECT_EQ(0, error.code);
    EXPECT_EQ(L"", url);
  }
}

TEST_F(Upload, TheServersRefusalReachesTheCaller) {
  const auto [error, url] = Send(Picture("x"), L"poster");
  EXPECT_EQ(40020, error.code);
  EXPECT_EQ(L"type error", error.message);
  EXPECT_EQ(L"", url);
}

TEST_F(Upload, AMissingFileFailsInTheTransport) {
  const auto [error, url] = Send(L"/nonexistent/picture.png", L"card");
  EXPECT_EQ(-1, error.code);
  EXPECT_EQ(kNetworkText, error.message);
}

// A sign-out keeps the builder's uid, so uploads still run afterwards.
TEST_F(Upload, UploadsFollowTheKeptUidNotTheSession) {
  centre_->StoreSignedInUser(0, L"");
  // Set after the centre's uid became 0, so the upload runs with the builder at kUser whatever the
  // line before did to it.
  CUserRequestBuilder::GetInstance()->SetUid(kUser);
  EXPECT_EQ(0, std::get<0>(Send(Picture("x"), L"avatar")).code);
}

}  // namespace
}  // namespace usertest
