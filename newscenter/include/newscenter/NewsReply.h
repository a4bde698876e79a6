/*
 * Supplies the log texts that tell a reply reader what to write for each operation, and brings the
 * lifeline types into this namespace. An operation passes its set of texts along with the request
 * or the body, as the inform-modify page loop does, so shared reading code still logs under the
 * name of the operation that called it. The texts are printf-style formats, so their placeholders
 * must match the arguments the reader supplies.
 */
#pragma once
// The log lines every news operation writes while it reads an answer
// (through qtservices/Reply.h).
#include "base/Lifeline.h"
#include "qtservices/Reply.h"

namespace newscenter {

// Log lines of one operation (failed, errno not 0, parse); a null text
// writes no line.  A reply with errno other than 0 is still read.
using ReplyLogTexts = reply::LogTexts;

namespace logtext {
// The braces fill the members by position, so two swapped texts would still compile and report the
// wrong event. An errno of 5 gives "Response Error Code: 5", while the failure text has no
// placeholder.
constexpr ReplyLogTexts kRequestCountInfo = {
    L"CommonPublisher::RequestCountInfo Failed!",
    L"CommonPublisher::RequestCountInfo Response Error Code: %d",
    L"CommonPublisher::RequestCountInfo Json Parse Error Code: %d"};
constexpr ReplyLogTexts kRequestEarlierTelegraph = {
    L"TelegraphPublisher::RequestEarlierTelegraph Failed!",
    L"TelegraphPublisher::RequestEarlierTelegraph Response Error Code: %d",
    L"TelegraphPublisher::RequestEarlierTelegraph Json Parse Error Code: %d"};
// With all three null, a poll that fails or cannot be parsed writes none of these lines, unlike
// the request for earlier telegraphs above.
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
// Only the failure text is null: a poll that gets no answer stays silent, but an errno or
// unreadable JSON is still logged.
constexpr ReplyLogTexts kDepthPoll = {
    nullptr,
    L"DepthPublisher::NotifySubscriber Response Error Code: %d",
    L"DepthPublisher::NotifySubscriber Json Parse Error Code: %d"};
// A request for an earlier page logs its transport failure too, which the poll above does not.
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
// SendArticleList takes its texts as a parameter, so these and the ones for earlier pages can go
// through the same sender and remain distinct in the log.
constexpr ReplyLogTexts kRequestArticleList = {
    L"ExclusivePublisher::RequestArticleList Code fail",
    L"ExclusivePublisher::RequestArticleList Response Error Code: %d",
    L"ExclusivePublisher::RequestArticleList Json Parse Error Code: %d"};
// The failure line says RequestEarlierArticle and the other two RequestEarlierArticleList; a log
// search for the shorter name finds all three, the longer one misses the failure.
constexpr ReplyLogTexts kRequestEarlierArticle = {
    L"ExclusivePublisher::RequestEarlierArticle Code fail",
    L"ExclusivePublisher::RequestEarlierArticleList Response Error Code: %d",
    L"ExclusivePublisher::RequestEarlierArticleList Json Parse Error Code: %d"};
// Here too the failure line uses a shorter name, RequestArticleListOp, which is a prefix of the
// name in the other two lines.
constexpr ReplyLogTexts kRequestArticleListOp = {
    L"ExclusivePublisher::RequestArticleListOp Code fail",
    L"ExclusivePublisher::RequestArticleListOperation Response Error Code: %d",
    L"ExclusivePublisher::RequestArticleListOperation Json Parse Error Code: %d"};
// The failure line carries the URL, as for the depth publisher; no parse line.
constexpr ReplyLogTexts kExclusiveInformModify = {
    L"ExclusivePublisher::RequestInformModify Failed: url = %s",
    L"ExclusivePublisher::RequestInformModify Response Error Code: %d",
    nullptr};
// From here on the errno line reads "Error Code" without "Response", so a log search for "Response
// Error Code" does not find it. A search for "Error Code" alone also matches the parse lines.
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
// The fetch repeats every 600 s on its own thread, so a lasting outage can write the failure line
// again in each period.
constexpr ReplyLogTexts kInformationEssence = {
    L"CInformationEssence::FetchInformationEssence Code fail",
    L"CInformationEssence::FetchInformationEssence Error Code: %d",
    L"CInformationEssence::FetchInformationEssence Json Parse Error Code: %d"};
}  // namespace logtext

// Answers that may outlive their service object (base/Lifeline.h).
using base::Lifeline;
using base::LifelinePtr;

}  // namespace newscenter
