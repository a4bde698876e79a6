// Account routes: profiles, certification, picture upload and the static
// pictures they point at.
#include "Accounts.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QString>

#include <random>

#include "Service.h"

namespace localservice {

namespace {

// Sent by the apply route when the real name or the card picture is empty.
constexpr int kIncompleteApplication = 40010;
// Covers both upload failures, an unknown type and a missing or empty file; only the errmsg tells
// them apart.
constexpr int kBadUpload = 40020;

// Gives lower-case hex, the form Account::password_md5 holds; the upload route also names pictures
// with it.
std::string Md5Hex(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}

// A 64 x 64 PNG: a light disc on a background colour drawn from the
// name's generator, so a client can decode and show it.
std::string GeneratedPicture(std::mt19937_64& rng) {
  // Each channel falls between 40 and 199: a draw of 1000 gives 1000 % 160 + 40 = 80.
  const QColor background(int(rng() % 160) + 40, int(rng() % 160) + 40, int(rng() % 160) + 40);
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(background);
  const QRgb disc = background.lighter(160).rgb();
  // The disc has radius 14 around (32, 26), so it covers rows 12 to 40 and sits a little above the
  // middle.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x - 32) * (x - 32) + (y - 26) * (y - 26) <= 14 * 14) image.setPixel(x, y, disc);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Returns 0 for anything that is not a uid. Add never stores an account under 0, so callers can
// pass the result straight to With and get "not found".
uint32_t UidParam(const Call& call, const char* key) {
  const std::string text = call.Param(key);
  // The limit of ten digits also keeps std::stoull from throwing, since 9999999999 fits in 64
  // bits.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const unsigned long long value = std::stoull(text);
  // Ten digits can still exceed 32 bits: "4294967296" becomes 0 here instead of wrapping round to
  // another uid.
  return value <= 0xFFFFFFFFull ? static_cast<uint32_t>(value) : 0;
}

std::string HostOf(const Call& call) { return call.http ? call.http->get_header_value("Host") : std::string(); }

std::string Absolute(const std::string& url, const std::string& host) {
  if (url.empty() || url[0] != '/') return url;
  return "http://" + host + url;
}

// Uploaded pictures by path ("/static/upload/...").
struct Uploads {
  // Guards `files`, which the upload and static routes use from several threads.
  std::mutex mutex;
  std::map<std::string, std::string> files;
};

Uploads& UploadStore() {
  // Allocated once and never deleted, so a handler still running at process exit cannot find the
  // store destroyed.
  static Uploads* const uploads = new Uploads;
  return *uploads;
}

QJsonArray ChoiceArray(const std::vector<std::pair<const char*, const char*>>& choices) {
  QJsonArray array;
  for (const auto& c : choices) array.append(QJsonObject{{"id", c.first}, {"title", QString::fromUtf8(c.second)}});
  return array;
}

QJsonObject ConfigJson() {
  QJsonObject data;
  data.insert("plate", ChoiceArray({{"1", "银行"}, {"2", "证券"}, {"3", "半导体"}}));
  data.insert("fields", ChoiceArray({{"11", "宏观"}, {"12", "行业"}, {"13", "个股"}}));
  data.insert("company_type", ChoiceArray({{"21", "券商"}, {"22", "基金"}, {"23", "媒体"}}));
  data.insert("invest_style", ChoiceArray({{"31", "稳健"}, {"32", "激进"}}));
  data.insert("investment", ChoiceArray({{"41", "股票"}, {"42", "债券"}}));
  QJsonArray identity;
  // A child's "pid" repeats its parent's "id", and top entries have "0". Keep the two in step when
  // adding entries; an entry without children still carries an empty "son" array.
  identity.append(QJsonObject{{"id", "51"},
                              {"pid", "0"},
                              {"identity", QStringLiteral("从业人员")},
                              {"son", QJsonArray{QJsonObject{{"id", "511"}, {"pid", "51"}, {"identity", QStringLiteral("分析师")}},
                                                 QJsonObject{{"id", "512"}, {"pid", "51"}, {"identity", QStringLiteral("投资经理")}}}}});
  identity.append(QJsonObject{{"id", "52"}, {"pid", "0"}, {"identity", QStringLiteral("个人投资者")}, {"son", QJsonArray()}});
  data.insert("identity", identity);
  return data;
}

QJsonObject CertificationJson(const Certification& c, const std::string& host) {
  return QJsonObject{{"realname", Q(c.realname)},     {"company", Q(c.company)},
                     {"company_type", Q(c.company_type)}, {"identity", Q(c.identity)},
                     {"fields", Q(c.fields)},         {"card", Q(Absolute(c.card, host))},
                     {"status", Q(c.status)},         {"deny_reason", Q(c.deny_reason)}};
}

// A safe extension of an uploaded file's name ("png" when there is none).
std::string ExtensionOf(const std::string& filename) {
  // The last dot counts: "a.tar.gz" gives "gz", while "photo." leaves an empty text and falls back
  // to "png".
  const std::size_t dot = filename.rfind('.');
  if (dot == std::string::npos) return "png";
  std::string ext = filename.substr(dot + 1);
  // Letters and digits only, so no slash or dot from the client's file name reaches the path the
  // picture is stored under.
  if (ext.empty() || ext.size() > 5 || ext.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos)
    return "png";
  return ext;
}

}  // namespace

AccountStore& Accounts() {
  static AccountStore* const store = new AccountStore;
  return *store;
}

// Adding a uid that is already held replaces that account.
uint32_t AccountStore::Add(Account account) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (account.uid == 0) account.uid = next_uid_;
  // Keeps next_uid_ above every uid stored, so a later account with uid 0 cannot land on an
  // existing one: adding 100005 moves it to 100006.
  if (account.uid >= next_uid_) next_uid_ = account.uid + 1;
  const uint32_t uid = account.uid;
  accounts_[uid] = std::move(account);
  return uid;
}

// Takes no lock itself because Add locks the same non-recursive mutex for each account.
void AccountStore::Seed(const Service& service) {
  static const char* const kCities[] = {"上海", "北京", "深圳", "杭州", "成都"};
  static const char* const kNames[] = {"晨光", "远山", "青禾", "白川", "南风"};
  // All accounts share this one generator, so adding, removing or reordering a draw changes the
  // values that follow for the same seed.
  std::mt19937_64 rng = service.Rng("accounts");
  for (int i = 0; i < kSeededAccounts; ++i) {
    Account a;
    a.uid = kFirstAccountUid + static_cast<uint32_t>(i);
    // Four digits from 1000 to 9999 after the prefix make eleven in all; ProfileJson needs the
    // text to be purely digits.
    a.phone = "1380000" + std::to_string(1000 + rng() % 9000);
    a.email = "user" + std::to_string(a.uid) + "@example.org";
    // Indexed by i, so kSeededAccounts must not exceed the number of names.
    a.uname = std::string(kNames[i]) + std::to_string(rng() % 100);
    a.password_md5 = Md5Hex(kSeededPassword);
    a.sex = static_cast<int>(i % 3);  // 0, 1, 2 in turn
    // Every other account has a picture of its own on this service.
    if (i % 2 == 0) a.avatar = "/static/avatar/" + std::to_string(a.uid) + ".png@!thumb";
    a.city = kCities[rng() % 5];
    a.intro = "简介" + std::to_string(a.uid);
    a.attention_industry = "银行,证券";
    // This and invest_style hold ids offered by ConfigJson, whereas attention_industry holds
    // titles.
    a.investment = "41";
    a.invest_style = "31";
    a.authorization = static_cast<int>(rng() % 2);
    a.comment_status = 1;
    Add(a);
  }
}

QJsonObject ProfileJson(const Account& a, const std::string& host) {
  QJsonObject o;
  o.insert("uid", static_cast<double>(a.uid));
  // std::stoull throws on an empty text, hence the "0". A double holds an eleven-digit number
  // exactly, where 32 bits would not.
  o.insert("phone", static_cast<double>(std::stoull(a.phone.empty() ? "0" : a.phone)));
  o.insert("uname", Q(a.uname));
  o.insert("sex", a.sex);
  o.insert("avatar", Q(Absolute(a.avatar, host)));
  o.insert("city", Q(a.city));
  o.insert("intro", Q(a.intro));
  o.insert("attention_industry", Q(a.attention_industry));
  o.insert("investment", Q(a.investment));
  o.insert("invest_style", Q(a.invest_style));
  o.insert("authorization", a.authorization);
  o.insert("authorize_status", a.authorize_status);
  o.insert("vondrel_authorize_status", a.vondrel_authorize_status);
  o.insert("comment_status", a.comment_status);
  o.insert("expertise", Q(a.expertise));
  o.insert("identity", Q(a.identity));
  return o;
}

void RegisterAccounts(Service& service) {
  // Seeding comes before the routes, so the generated accounts exist by the time a handler can
  // run.
  Accounts().Seed(service);
  const Service* svc = &service;

  service.Get("/pc/user_detail/information", [](const Call& call, httplib::Response& res) {
    uint32_t viewed = UidParam(call, "viewed_uid");
    // A malformed viewed_uid also yields 0, and so falls back to the caller's own uid.
    if (viewed == 0) viewed = UidParam(call, "uid");
    QJsonObject data;
    // The lambda builds the JSON while With holds the store's lock; the reply is sent after it is
    // released. Code run inside With must not call the store again, or it would deadlock.
    if (!Accounts().With(viewed, [&](Account& a) { data = ProfileJson(a, HostOf(call)); })) {
      ReplyError(res, kNoSuchUser, "用户不存在");
      return;
    }
    ReplyData(res, data);
  });

  service.Post("/pc/user_detail/modify", [](const Call& call, httplib::Response& res) {
    const bool found = Accounts().With(UidParam(call, "uid"), [&](Account& a) {
      // A parameter that is absent leaves its field alone, while an empty one clears it. For sex,
      // text that is not a number becomes 0.
      if (call.Has("sex")) a.sex = std::atoi(call.Param("sex").c_str());
      if (call.Has("uname")) a.uname = call.Param("uname");
      // Unlike the other fields, an empty avatar keeps the old picture.
      if (!call.Param("avatar").empty()) a.avatar = call.Param("avatar");
      if (call.Has("city")) a.city = call.Param("city");
      if (call.Has("intro")) a.intro = call.Param("intro");
      if (call.Has("attention_industry")) a.attention_industry = call.Param("attention_industry");
      if (call.Has("investment")) a.investment = call.Param("investment");
      if (call.Has("invest_style")) a.invest_style = call.Param("invest_style");
    });
    if (!found) {
      ReplyError(res, kNoSuchUser, "用户不存在");
      return;
    }
    ReplyData(res, QJsonObject());
  });

  service.Get("/pc/authenticate/info", [](const Call& call, httplib::Response& res) {
    QJsonObject data;
    if (!Accounts().With(UidParam(call, "uid"),
                         [&](Account& a) { data = CertificationJson(a.certification, HostOf(call)); })) {
      ReplyError(res, kNoSuchUser, "用户不存在");
      return;
    }
    ReplyData(res, data);
  });

  service.Post("/pc/authenticate/apply", [](const Call& call, httplib::Response& res) {
    // Checked before the user is looked up, so an incomplete application for an unknown uid gets
    // this error and not kNoSuchUser.
    if (call.Param("realname").empty() || call.Param("card").empty()) {
      ReplyError(res, kIncompleteApplication, "请填写完整信息");
      return;
    }
    const bool found = Accounts().With(UidParam(call, "uid"), [&](Account& a) {
      Certification& c = a.certification;
      // A new application replaces the whole previous one: a company left out now becomes empty.
      c.realname = call.Param("realname");
      c.company = call.Param("company");
      c.company_type = call.Param("company_type");
      c.identity = call.Param("identity");
      c.fields = call.Param("fields");
      c.card = call.Param("card");
      // The state is held twice, as text here for CertificationJson and as a number in
      // authorize_status for ProfileJson. Change both together.
      c.status = "3";
      c.deny_reason.clear();
      a.authorize_status = 3;
    });
    if (!found) {
      ReplyError(res, kNoSuchUser, "用户不存在");
      return;
    }
    ReplyData(res, QJsonObject());
  });

  service.Get("/pc/authenticate/config", [](const Call&, httplib::Response& res) { ReplyData(res, ConfigJson()); });

  service.Post("/pc/upload", [](const Call& call, httplib::Response& res) {
    // The type becomes a folder in the stored path, so only these two values are let through.
    const std::string type = call.Param("type");
    if (type != "card" && type != "avatar") {
      ReplyError(res, kBadUpload, "type error");
      return;
    }
    const FormField* file = nullptr;
    for (const FormField& field : call.form) {
      // "filename" is the form field's name, field.filename the client's name for the file. With
      // several matches the last one wins.
      if (field.name == "filename" && !field.filename.empty()) file = &field;
    }
    if (!file || file->value.empty()) {
      ReplyError(res, kBadUpload, "no file");
      return;
    }
    // Named by content, so sending the same bytes again with the same extension gives the same URL
    // and overwrites an equal entry.
    const std::string path = "/static/upload/" + type + "/" + Md5Hex(file->value) + "." + ExtensionOf(file->filename);
    {
      Uploads& uploads = UploadStore();
      std::lock_guard<std::mutex> lock(uploads.mutex);
      uploads.files[path] = file->value;
    }
    // The URL is already absolute, so Absolute leaves it unchanged when a client sends it back as
    // an avatar or card.
    ReplyData(res, QJsonObject{{"url", Q("http://" + HostOf(call) + path)}});
  });

  // Pictures: uploaded ones as received; any other name gets generated bytes
  // (stable per name), so every generated avatar can be downloaded.
  service.Get(
      "/static/(.+)",
      [svc](const Call& call, httplib::Response& res) {
        {
          Uploads& uploads = UploadStore();
          std::lock_guard<std::mutex> lock(uploads.mutex);
          auto it = uploads.files.find(call.path);
          if (it != uploads.files.end()) {
            res.set_content(it->second, "application/octet-stream");
            return;
          }
        }
        // Tested only after the lookup fails: an upload path not in the store is a 404, not a
        // generated picture that would hide the mistake.
        if (call.path.rfind("/static/upload/", 0) == 0) {
          res.status = 404;
          return;
        }
        // The salt holds the whole path, including any "@!thumb" ending, so a path gives the same
        // picture on each request and in any run with the same seed.
        std::mt19937_64 rng = svc->Rng("static:" + call.path);
        res.set_content(GeneratedPicture(rng), "image/png");
      },
      Sign::None);
}

}  // namespace localservice
