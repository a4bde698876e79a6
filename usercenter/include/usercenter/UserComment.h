#pragma once
// Comments of the signed-in user and of articles.
#include <vector>

#include <boost/function.hpp>

#include "usercenter/UserTypes.h"

// Defined with the comment service.
struct CommentCreateRequest;
struct ArticleComment;
struct PersonalCommentItem;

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
  virtual void GetUserList(unsigned long uid, unsigned long lastId,
                           const boost::function<void(AccessError, std::vector<PersonalCommentItem>)>& done) = 0;
  virtual ~IUserComment() = default;
};
