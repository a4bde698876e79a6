// The message centre: unread counts at start, the push connection and what
// its notices set off.
#include "MessageCenterImpl.h"

#include <algorithm>

#include <QJsonArray>

#include "AccessReply.h"
#include "UserCenterSlots.h"
#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "client/client_push.pb.h"
#include "common/data.pb.h"
#include "network/Http.h"
#include "pushconnection/LongConnnect.h"
#include "usercenter/UserCenter.h"

namespace {

constexpr long long kNoticeDelayMs = 1000;
constexpr int kNoticeFetchCount = 10;
constexpr int kKnownFetchCount = 3;
constexpr std::chrono::milliseconds kFirstCountsRetry{1000};
constexpr std::chrono::milliseconds kLongestCountsRetry{30000};

}  // namespace

CMessageCenter::CMessageCenter() : life_(std::make_shared<base::Lifeline>()) {}

CMessageCenter::~CMessageCenter() {
  life_->Cut();
  std::unique_ptr<CLongConnnect> connection;
  {
    std::lock_guard<std::mutex> lock(connectionLock_);
    connection = std::move(connection_);
  }
  // Dispose closes the socket and waits for a receive callback under way,
  // which may still look for the connection (and finds none).
  if (connection) connection->Dispose();
}

bool CMessageCenter::HasConnection() {
  std::lock_guard<std::mutex> lock(connectionLock_);
  return connection_ != nullptr;
}

void CMessageCenter::Init() {
  if (HasConnection()) return;
  RequestCounts();
}

// The unread counts, then the newest messages of each kind; at start, and
// again after every reconnect for what was announced while the link was down.
// Counts that cannot be read are asked again after a pause (1 s, doubling up
// to 30 s) until they are, or a newer request (a reconnect's) goes instead.
void CMessageCenter::RequestCounts() {
  unsigned long number = 0;
  {
    std::lock_guard<std::mutex> lock(countsLock_);
    number = ++counts_;
  }
  base::LifelinePtr life = life_;
  GetAsyn(
      CUserRequestBuilder::GetInstance()->MessageCenterUrl(),
      [this, life, number](bool ok, const char* data, unsigned long long size) {
        life->Run([&] { CountsAnswered(number, InitLongConnect(ok, data, size)); });
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}

void CMessageCenter::CountsAnswered(unsigned long number, bool read) {
  std::chrono::milliseconds pause;
  {
    std::lock_guard<std::mutex> lock(countsLock_);
    if (number != counts_) return;
    if (read) {
      countsPause_ = std::chrono::milliseconds(0);
      return;
    }
    countsPause_ = countsPause_.count() == 0 ? kFirstCountsRetry : std::min(countsPause_ * 2, kLongestCountsRetry);
    pause = countsPause_;
  }
  WriteProgramLogNoMask(L"MessageCenter::GetMessageCenter again in %d ms", static_cast<int>(pause.count()));
  base::LifelinePtr life = life_;
  base::TaskManagerInstance().AddDelayedTask(base::ScaledMs(pause.count()), [this, life, number] {
    life->Run([&] {
      {
        std::lock_guard<std::mutex> lock(countsLock_);
        if (number != counts_) return;
      }
      RequestCounts();
    });
  });
}

bool CMessageCenter::InitLongConnect(bool ok, const char* data, unsigned long long size) {
  static constexpr reply::LogTexts kTexts = {L"MessageCenter::GetMessageCenter failed.",
                                             L"MessageCenter::InitLongConnect Response Error Code: %d",
                                             L"MessageCenter::InitLongConnect Json Parse Error Code: %d"};
  // The unread counts are read whatever the errno says.
  const reply::Reply answer = reply::Read(ok, data, size, kTexts, reply::EmptyBody::Unreadable);
  if (answer.parsed()) {
    const QJsonObject& root = answer.root;
    for (const QJsonValue& value : root.value(QStringLiteral("data")).toArray()) {
      const QJsonObject element = value.toObject();
      const int reddot = reply::Int(element.value(QStringLiteral("reddot")));
      const int type = reply::Int(element.value(QStringLiteral("type")));
      const int count = reddot != 0 ? reddot : kKnownFetchCount;
      if (type == 1) systemSubject_.GetSystemMsg(count, reddot == 0);
      if (type == 2) commentSubject_.GetCommentMsg(count, reddot == 0);
    }
  }
  StartConnection();
  return answer.ok();
}

// One connection per centre, also when two unread-count replies arrive.
void CMessageCenter::StartConnection() {
  std::string uid;
  {
    // Held for the call: the teardown deletes the user centre before this
    // centre, while a reply of ours may still be here.
    const usercenter::Registry::Held<CUserCenter> users =
        usercenter::Services().Hold<CUserCenter>(usercenter::ServiceSlot::UserCenter);
    if (!users) return;  // a late reply after the teardown
    uid = std::to_string(users->GetUid());
  }
  std::lock_guard<std::mutex> lock(connectionLock_);
  if (connection_) return;
  connection_ = std::make_unique<CLongConnnect>();
  connection_->SetUid(uid);
  base::LifelinePtr life = life_;
  connection_->SetSignedInCallback([this, life](unsigned int signIns) {
    if (signIns > 1) life->Run([&] { RequestCounts(); });
  });
  connection_->Init([this](uint64_t mid, const char* name, const void* data, uint32_t size) {
    OnRecieve(mid, name, data, size);
  });
}

void CMessageCenter::OnRecieve(uint64_t mid, const char* name, const void* data, uint32_t size) {
  const std::string envelope = name ? name : "";
  // Contents only to the program log, and not the bytes: a notice is not
  // ours to copy out.
  WriteProgramLogNoMask(L"MessageCenter::OnRecieve mid = %I64d; name = %S; size = %d",
                        static_cast<long long>(mid), envelope.c_str(), static_cast<int>(size));
  {
    im::client::NotifyMessageResponse response;
    response.set_err_code(im::OK);
    std::string bytes;
    std::lock_guard<std::mutex> lock(connectionLock_);
    if (connection_ && response.SerializeToString(&bytes) && !bytes.empty())
      connection_->Write(0, envelope.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  if (envelope != "send_message" && envelope != "notify_message") return;
  im::client::NotifyMessageRequest request;
  if (!request.ParseFromArray(data, static_cast<int>(size))) {
    WriteProgramLogString(-1, L"MessageCenter::OnRecieve NotifyMessageRequest error");
    return;
  }
  const im::common::NotifyMessage& notify = request.msg();
  if (notify.channel_type() != im::common::PUSH) {
    WriteProgramLogString(-1, L"MessageCenter::OnRecieve NotifyMessage error");
    return;
  }
  WriteProgramLogNoMask(L"MessageCenter::OnRecieve ChannelType = %d", static_cast<int>(notify.channel_type()));
  if (notify.data().empty()) return;
  im::common::PushMessage push;
  if (!push.ParseFromString(notify.data())) return;
  WriteProgramLogNoMask(L"MessageCenter::OnRecieve title = %S, content = %S", push.title().c_str(),
                        push.content().c_str());
  const int type = push.has_extra() ? push.extra().push_type() : 0;
  if (type == 2 || type == 3) {
    // Fetched after a pause, from a delayed task: the receive thread goes on
    // at once, so Dispose never waits for the pause.
    base::LifelinePtr life = life_;
    base::TaskManagerInstance().AddDelayedTask(base::ScaledMs(kNoticeDelayMs), [this, life, type] {
      life->Run([&] {
        if (type == 2) systemSubject_.GetSystemMsg(kNoticeFetchCount, false);
        if (type == 3) commentSubject_.GetCommentMsg(kNoticeFetchCount, false);
      });
    });
    return;
  }
  WriteProgramLogNoMask(L"MessageCenter::OnRecieve PushType = %d", type);
}
