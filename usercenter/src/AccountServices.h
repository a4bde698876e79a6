#pragma once
// The collection, comment and watch-list services.  Their requests come with
// the work on collections, comments and the watch-list; until then the
// operations start nothing and never complete, and the watch-list is empty.
#include "usercenter/UserCollection.h"
#include "usercenter/UserComment.h"
#include "usercenter/UserOptionalStock.h"

class CUserCollection : public IUserCollection {
 public:
  void GetList(unsigned long, unsigned long long,
               const boost::function<void(AccessError, std::vector<CollectionItem>)>&) override {}
  void Add(unsigned long, const boost::function<void(AccessError)>&) override {}
  void Remove(unsigned long, const boost::function<void(AccessError)>&) override {}
};

class CUserComment : public IUserComment {
 public:
  void Create(const CommentCreateRequest&, const boost::function<void(AccessError, ArticleComment)>&) override {}
  void Remove(unsigned long, const boost::function<void(AccessError)>&) override {}
  void GetList(unsigned long, unsigned long,
               const boost::function<void(AccessError, std::vector<ArticleComment>, std::vector<ArticleComment>)>&)
      override {}
  void GetUserList(unsigned long, unsigned long,
                   const boost::function<void(AccessError, std::vector<PersonalCommentItem>)>&) override {}
};

class CUserOptionalStock : public IUserOptionalStock {
 public:
  void Attach(Observer*) override {}
  void Detach(Observer*) override {}
  // Asks the server for the list; the completion hears the reply's result.
  void FetchStockSymbols(const boost::function<void(AccessError)>& done) override;
  void UpdateStockSymbols(const std::vector<std::wstring>&) override {}
  void AddStockSymbol(const std::wstring&) override {}
  void RemoveStockSymbol(const std::wstring&) override {}
  bool IsOptionalStock(const std::wstring&) override { return false; }
};
