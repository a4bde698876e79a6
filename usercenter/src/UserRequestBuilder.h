#pragma once
// The one builder of every account request URL.  It keeps the uid of the
// last successful sign-in and the identifier of the last SMS code, both
// guarded, since replies on task threads write them while other threads
// build requests.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "usercenter/UserTypes.h"

class CUserRequestBuilder {
 public:
  typedef std::map<std::string, std::string> Params;

  // Created on the first call, never destroyed.
  static CUserRequestBuilder* GetInstance();

  uint32_t GetUid() const;
  void SetUid(uint32_t uid);
  std::wstring GetIdentifier() const;
  void SetIdentifier(const std::wstring& identifier);

  // GET requests: the parameters travel in the returned URL.
  std::wstring LoginUrl(const std::wstring& account, const std::wstring& password);
  std::wstring LogoutUrl();
  std::wstring CheckTokenUrl(const std::wstring& token);
  std::wstring RefreshTokenUrl(const std::wstring& token);
  std::wstring RegisterUrl(const UserRegisterInfo& info);
  std::wstring ForgetPasswordUrl(const std::wstring& phone, const std::wstring& password,
                                 const std::wstring& captcha);
  std::wstring SendSmsUrl(const std::wstring& phone, const std::wstring& codeby);
  std::wstring VerifySmsUrl(const std::wstring& code);
  std::wstring UserDetailUrl(uint32_t viewedUid);
  std::wstring AuthenticateInfoUrl(uint32_t uid);
  std::wstring AuthenticateConfigUrl();
  std::wstring UploadUrl(const std::wstring& type);
  std::wstring AddCollectionUrl(uint32_t articleId);
  std::wstring DeleteCollectionUrl(uint32_t articleId);
  std::wstring GetCollectionUrl(uint32_t uid, uint64_t time);
  std::wstring CommentListUrl(uint32_t articleId, uint32_t maxId);
  std::wstring UserCommentListUrl(uint32_t uid, uint32_t lastId);
  std::wstring OptionalListUrl();
  std::wstring OptionalUpdateUrl(const std::vector<std::wstring>& symbols);
  std::wstring MessageCenterUrl();
  std::wstring SystemMessageListUrl(uint64_t lastTime, int32_t rn);
  std::wstring CommentRemindListUrl(uint64_t lastTime, int32_t rn);

  // POST requests: the parameters are added to `params`, which the caller
  // sends as the form; the URL carries only the common parameters.
  std::wstring ModifyUserDetailUrl(Params& params, const UserDetail& detail);
  std::wstring AuthenticateApplyUrl(Params& params, const UserAuthenticationInfo& info);
  // `articleId`, `replyCid`, `replyUid` and `content` of a new comment.
  std::wstring CreateCommentUrl(Params& params, uint32_t articleId, uint32_t replyCid, uint32_t replyUid,
                                const std::wstring& content);
  std::wstring RemoveCommentUrl(Params& params, uint32_t commentId);

  // The watch-list as the "stock" parameter: a JSON array of the symbols.
  static std::string StockListText(const std::vector<std::wstring>& symbols);

 private:
  CUserRequestBuilder() = default;
  uint32_t UidOrKept(uint32_t uid) const { return uid != 0 ? uid : GetUid(); }

  mutable std::mutex mutex_;
  uint32_t uid_ = 0;
  std::wstring identifier_;
};
