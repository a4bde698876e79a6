#pragma once

#include "base/Message.h"

// An embedded page collected or uncollected an article; `status` is the new
// state as the page reports it (non-zero: collected).
class CollectionStatusUpdateMsg : public base::Message {
 public:
  enum { kType = 201 };
  CollectionStatusUpdateMsg() = default;
  CollectionStatusUpdateMsg(int articleId, int status) : articleId_(articleId), status_(status) {}
  int GetType() override { return kType; }
  virtual int GetArticleId() const { return articleId_; }
  virtual int GetStatus() const { return status_; }

 private:
  int articleId_ = 0;
  int status_ = 0;
};
