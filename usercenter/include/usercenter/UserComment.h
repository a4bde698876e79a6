#pragma once
// Comments of the signed-in user and of articles.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "usercenter/UserTypes.h"

// A new comment, or an answer to comment `reply_cid` of user `reply_uid`.
struct CommentCreateRequest {
  uint32_t articleid = 0;
  uint32_t reply_cid = 0;
  uint32_t reply_uid = 0;
  std::wstring content;
};

// One comment of an article; the org fields name the user of "org_user".
struct ArticleComment {
  uint32_t articleid = 0;
  int32_t id = 0;
  int32_t pid = 0;
  uint64_t time = 0;
  uint64_t top_time = 0;
  std::wstring content;
  uint32_t uid = 0;
  std::wstring avatar;
  std::wstring name;
  uint32_t org_uid = 0;
  std::wstring org_name;
  std::wstring org_avatar;
};

struct CommentInfo {
  uint32_t comment_id = 0;
  std::wstring content;
  uint64_t ctime = 0;
  bool is_del = false;
  int32_t wait = 1;
  uint32_t org_uid = 0;
  uint32_t authorization = 0;
  std::wstring org_name;
  std::wstring org_avatar;
};

struct ArticleInfo {
  int32_t article_id = 0;
  std::wstring content;
  std::wstring brief;
  uint64_t ctime = 0;
  bool is_del = false;
  std::wstring item_id;
  std::wstring schema;
  std::wstring showurl;
  int32_t type_id = 0;
  int32_t column_id = -1;  // -1 only when the entry names no article
  std::wstring type_name;
  std::wstring img;
};

// One entry of a user's own comments: the comment, the one it answers and
// its article.
struct PersonalCommentItem {
  CommentInfo comment_info;
  CommentInfo org_comment_info;
  ArticleInfo article_info;
};

class IUserComment {
 public:
  virtual void Create(const CommentCreateRequest& comment,
                      const boost::function<void(AccessError, ArticleComment)>& done) = 0;
  virtual void Remove(unsigned long commentId, const boost::function<void(AccessError)>& done) = 0;
  // The first vector holds the pinned comments, the second the running list;
  // maxId 0 asks for the first page.
  virtual void GetList(
      unsigned long articleId, unsigned long maxId,
      const boost::function<void(AccessError, std::vector<ArticleComment>, std::vector<ArticleComment>)>& done) = 0;
  // uid 0 = the user of the last sign-in; lastId 0 asks for the first page.
  // Entries of articles the client does not show are left out; a page the
  // filter empties is followed by the next.
  virtual void GetUserList(unsigned long uid, unsigned long lastId,
                           const boost::function<void(AccessError, std::vector<PersonalCommentItem>)>& done) = 0;
  virtual ~IUserComment() = default;
};
