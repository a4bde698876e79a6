#pragma once
// How every news operation checks an answer, the log lines it writes, and
// the rules for reading JSON values into records.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include <QJsonObject>
#include <QJsonValue>

#include "base/Lifeline.h"

namespace newscenter {

// Log lines of one operation; a null text writes no line.
struct ReplyLogTexts {
  const wchar_t* failed;  // transport failure, written as it is
  const wchar_t* error;   // errno not 0, "%d" = errno
  const wchar_t* parse;   // unreadable JSON, "%d" = Qt's parse-error code
};

namespace logtext {
constexpr ReplyLogTexts kRequestCountInfo = {
    L"CommonPublisher::RequestCountInfo Failed!",
    L"CommonPublisher::RequestCountInfo Response Error Code: %d",
    L"CommonPublisher::RequestCountInfo Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestEarlierTelegraph = {
    L"TelegraphPublisher::RequestEarlierTelegraph Failed!",
    L"TelegraphPublisher::RequestEarlierTelegraph Response Error Code: %d",
    L"TelegraphPublisher::RequestEarlierTelegraph Json Parse Error Code: %d"};
constexpr ReplyLogTexts kTelegraphPoll = {nullptr, nullptr, nullptr};
constexpr ReplyLogTexts kRequestReddot = {
    L"TimelinePublisher::RequestReddot Code fail",
    L"TimelinePublisher::RequestReddot Response Error Code: %d",
    L"TimelinePublisher::RequestReddot Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestEventList = {
    L"TimelinePublisher::RequestEventList Code fail",
    L"TimelinePublisher::RequestEventList Response Error Code: %d",
    L"TimelinePublisher::RequestEventList Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestEventDetail = {
    L"TimelinePublisher::RequestEventDetail Code fail",
    L"TimelinePublisher::RequestEventDetail Response Error Code: %d",
    L"TimelinePublisher::RequestEventDetail Json Parse Error Code: %d"};
constexpr ReplyLogTexts kDepthPoll = {
    nullptr,
    L"DepthPublisher::NotifySubscriber Response Error Code: %d",
    L"DepthPublisher::NotifySubscriber Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestEarlierDepth = {
    L"DepthPublisher::RequestEarlierDepth Code fail",
    L"DepthPublisher::RequestEarlierDepth Response Error Code: %d",
    L"DepthPublisher::RequestEarlierDepth Json Parse Error Code: %d"};
// The failure line carries the URL ("%s", a wide string without the token's value).
constexpr ReplyLogTexts kDepthInformModify = {
    L"DepthPublisher::RequestInformModify Failed: url = %s",
    L"DepthPublisher::MergeInformModifyListToCache Response Error Code: %d",
    L"DepthPublisher::MergeInformModifyListToCache Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestColumnList = {
    L"ExclusivePublisher::RequestColumnList Code fail",
    L"ExclusivePublisher::RequestColumnList Response Error Code: %d",
    L"ExclusivePublisher::RequestColumnList Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestArticleList = {
    L"ExclusivePublisher::RequestArticleList Code fail",
    L"ExclusivePublisher::RequestArticleList Response Error Code: %d",
    L"ExclusivePublisher::RequestArticleList Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestEarlierArticle = {
    L"ExclusivePublisher::RequestEarlierArticle Code fail",
    L"ExclusivePublisher::RequestEarlierArticleList Response Error Code: %d",
    L"ExclusivePublisher::RequestEarlierArticleList Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestArticleListOp = {
    L"ExclusivePublisher::RequestArticleListOp Code fail",
    L"ExclusivePublisher::RequestArticleListOperation Response Error Code: %d",
    L"ExclusivePublisher::RequestArticleListOperation Json Parse Error Code: %d"};
// The failure line carries the URL, as for the depth publisher; no parse line.
constexpr ReplyLogTexts kExclusiveInformModify = {
    L"ExclusivePublisher::RequestInformModify Failed: url = %s",
    L"ExclusivePublisher::RequestInformModify Response Error Code: %d",
    nullptr};
constexpr ReplyLogTexts kStockNews = {
    L"CStockNews::RequestStockNewsList Code fail",
    L"CStockNews::RequestStockNewsList Error Code: %d",
    L"CStockNews::RequestStockNewsList Json Parse Error Code: %d"};
constexpr ReplyLogTexts kStockAnnouncement = {
    L"CStockAnnouncementPublisher::RequestStockAnnouncementList Code fail",
    L"CStockAnnouncementPublisher::RequestStockAnnouncementList Error Code: %d",
    L"CStockAnnouncementPublisher::RequestStockAnnouncementList Json Parse Error Code: %d"};
constexpr ReplyLogTexts kStockLandMine = {
    L"CStockLandMine::RequestStockLandMineList Code fail",
    L"CStockLandMine::RequestStockLandMineList Error Code: %d",
    L"CStockLandMine::RequestStockLandMineList Json Parse Error Code: %d"};
constexpr ReplyLogTexts kStockUnusualTrading = {
    L"CStockUnusualTrading::FetchStockUnusualTrading Code fail",
    L"CStockUnusualTrading::FetchStockUnusualTrading Error Code: %d",
    L"CStockUnusualTrading::FetchStockUnusualTrading Json Parse Error Code: %d"};
constexpr ReplyLogTexts kInformationEssence = {
    L"CInformationEssence::FetchInformationEssence Code fail",
    L"CInformationEssence::FetchInformationEssence Error Code: %d",
    L"CInformationEssence::FetchInformationEssence Json Parse Error Code: %d"};
}  // namespace logtext

enum class ReplyStatus {
  TransportFailed,  // failure line written, nothing to read
  Empty,            // no body: nothing written, nothing to read
  ParseError,       // parse line written, nothing to read
  Read,             // `root` holds the answer (errno may be non-zero, already logged)
};

// The body checks: empty body, JSON parse, errno.  Used directly by the
// synchronous fetches, which read whatever body the transport left.
ReplyStatus ReadReplyBody(const char* data, std::size_t size, const ReplyLogTexts& texts, QJsonObject* root,
                          int* errnum = nullptr);

// All checks of an asynchronous answer (HttpResponseCallback arguments).
ReplyStatus ReadAsyncReply(bool ok, const char* data, unsigned long long size, const ReplyLogTexts& texts,
                           QJsonObject* root, int* errnum = nullptr);

// Writes the transport-failure line of `texts` (nothing when it is null).
void LogTransportFailure(const ReplyLogTexts& texts);

// Reading JSON values into record fields.  A missing key reads as undefined,
// which every reader turns into the field's default.
namespace json {
// Whole numbers in the 32-bit range (QJsonValue::toInt(0)); anything else 0.
int Int(const QJsonValue& value);
// Flags sent as integers: true when not 0.
bool IntBool(const QJsonValue& value);
// As a Qt variant converts to bool (true, a non-zero number, a text other
// than "", "0" and "false").
bool VariantBool(const QJsonValue& value);
// Numbers as unsigned 64-bit, fraction dropped; negatives and non-numbers 0.
unsigned long long UInt64(const QJsonValue& value);
// Whole numbers in the signed 64-bit range; fractions and non-numbers 0.
long long WholeInt64(const QJsonValue& value);
// Numbers truncated toward zero into the 32-bit range; anything else 0.
int TruncatedInt(const QJsonValue& value);
// Numbers; anything else 0.
double Double(const QJsonValue& value);
// Text; anything else empty.
std::wstring WString(const QJsonValue& value);
// A JSON text holding a decimal integer in the 32-bit range; anything else 0.
int DecimalTextInt(const QJsonValue& value);
}  // namespace json

// Answers that may outlive their service object (base/Lifeline.h).
using base::Lifeline;
using base::LifelinePtr;

}  // namespace newscenter
