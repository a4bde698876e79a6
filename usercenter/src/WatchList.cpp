// The account's watch-list request.
#include "AccessReply.h"
#include "AccountServices.h"
#include "UserRequestBuilder.h"
#include "network/Http.h"

namespace {
constexpr usercenter::RequestLogTexts kFetchLog = {L"UserOptionalStock::FetchStockSymbols failed.",
                                                   L"UserOptionalStock::FetchStockSymbols Json Parse Error Code: %d",
                                                   L"UserOptionalStock::FetchStockSymbols Response Error Code: %d"};
}  // namespace

void CUserOptionalStock::FetchStockSymbols(const boost::function<void(AccessError)>& done) {
  GetAsyn(
      CUserRequestBuilder::GetInstance()->OptionalListUrl(),
      [done](bool ok, const char* data, unsigned long long size) {
        const AccessError error = usercenter::CheckReply(ok, data, size, kFetchLog, nullptr);
        if (done) done(error);
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}
