#pragma once
// The collection, comment and watch-list services.
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AccessReply.h"
#include "base/DeliveryTracker.h"
#include "base/Lifeline.h"
#include "usercenter/UserCollection.h"
#include "usercenter/UserComment.h"
#include "usercenter/UserOptionalStock.h"

class CUserCollection : public IUserCollection {
 public:
  CUserCollection();
  ~CUserCollection() override;
  CUserCollection(const CUserCollection&) = delete;
  CUserCollection& operator=(const CUserCollection&) = delete;

  void GetList(unsigned long uid, unsigned long long time,
               const boost::function<void(AccessError, std::vector<CollectionItem>)>& done) override;
  void Add(unsigned long articleId, const boost::function<void(AccessError)>& done) override;
  void Remove(unsigned long articleId, const boost::function<void(AccessError)>& done) override;

  // Entries of one list reply: an element of "data" as a record.
  static CollectionItem ReadItem(const QJsonObject& element);
  // The page size delivered to the caller.
  static constexpr std::size_t kPageLimit = 10;

 private:
  typedef boost::function<void(AccessError, std::vector<CollectionItem>)> ListDone;
  void OnList(bool ok, const char* data, unsigned long long size, const ListDone& done);
  void Change(const std::wstring& url, const usercenter::RequestLogTexts& texts,
              const boost::function<void(AccessError)>& done);

  base::LifelinePtr life_;
};

class CUserComment : public IUserComment {
 public:
  CUserComment();
  ~CUserComment() override;
  CUserComment(const CUserComment&) = delete;
  CUserComment& operator=(const CUserComment&) = delete;

  void Create(const CommentCreateRequest& comment,
              const boost::function<void(AccessError, ArticleComment)>& done) override;
  void Remove(unsigned long commentId, const boost::function<void(AccessError)>& done) override;
  void GetList(unsigned long articleId, unsigned long maxId,
               const boost::function<void(AccessError, std::vector<ArticleComment>, std::vector<ArticleComment>)>& done)
      override;
  void GetUserList(unsigned long uid, unsigned long lastId,
                   const boost::function<void(AccessError, std::vector<PersonalCommentItem>)>& done) override;

  static ArticleComment ReadArticleComment(const QJsonObject& object);
  static PersonalCommentItem ReadPersonalItem(const QJsonObject& element);

 private:
  typedef boost::function<void(AccessError, std::vector<PersonalCommentItem>)> UserListDone;
  void OnUserList(bool ok, const char* data, unsigned long long size, unsigned long uid, unsigned long lastId,
                  const UserListDone& done);

  const std::vector<int> kinds_;  // the article kinds the client shows
  base::LifelinePtr life_;
};

// The account's watch-list.  The server keeps the whole list and every change
// sends the whole list, so nothing is sent before a fetch has succeeded:
// until then changes are applied locally and kept, a fetch is started, and a
// successful fetch replays them onto the server's list and sends the result.
// A send that does not land is sent again, with a growing pause, until it
// lands or a newer list goes instead.
class CUserOptionalStock : public IUserOptionalStock {
 public:
  CUserOptionalStock();
  ~CUserOptionalStock() override;
  CUserOptionalStock(const CUserOptionalStock&) = delete;
  CUserOptionalStock& operator=(const CUserOptionalStock&) = delete;

  void Attach(Observer* observer) override;
  void Detach(Observer* observer) override;
  void FetchStockSymbols(const boost::function<void(AccessError)>& done) override;
  // Symbols that are not stock, index or plate symbols are left out.
  void UpdateStockSymbols(const std::vector<std::wstring>& symbols) override;
  // Only symbols of a known form are added.
  void AddStockSymbol(const std::wstring& symbol) override;
  void RemoveStockSymbol(const std::wstring& symbol) override;
  bool IsOptionalStock(const std::wstring& symbol) override;

  // Whether a fetch has succeeded, so that the local list stands for the server's.
  bool IsLoaded();
  // For the program's end, before transfers are aborted: stops the retries
  // and, when the server may not hold the last list yet, sends it at once
  // and waits for the answer; about `bound` at most (a second at least for
  // the request itself).
  void SendBeforeQuit(std::chrono::milliseconds bound);
  // A symbol of a known market form, made of ASCII letters and digits.
  static bool IsAcceptedSymbol(const std::wstring& symbol);
  // The symbols of a fetch reply; elements that are not texts or are empty are skipped.
  static std::vector<std::wstring> ReadSymbols(const QJsonObject& reply);

 private:
  struct Change {
    enum Kind { kAdd, kRemove, kReplace } kind;
    std::wstring symbol;               // kAdd, kRemove
    std::vector<std::wstring> symbols;  // kReplace
  };
  // The list after `change`; false when it changes nothing.
  static bool ApplyTo(const Change& change, std::vector<std::wstring>* list, bool loaded);
  // Applies a change locally, sends or keeps it, notifies; false when it changed nothing.
  bool ApplyChange(const Change& change);
  // Sends the list as it stands.  Called with symbolLock_ held.
  void Send(unsigned int timeout);
  // The answer to the send of `version`.  Called with symbolLock_ held.
  void OnSent(unsigned long version, bool landed);
  void ScheduleRetry();
  void StartFetch(const boost::function<void(AccessError)>& done);
  void OnFetched(bool ok, const char* data, unsigned long long size, const boost::function<void(AccessError)>& done);
  void NotifyObservers();
  void Announce(int operation, const std::wstring& symbol);

  base::LifelinePtr life_;
  // The announcements' context: those still on their way go with it.
  std::unique_ptr<QObject> gui_;

  std::mutex observerLock_;  // never held while an observer is called
  std::vector<Observer*> observers_;
  base::DeliveryTracker deliveries_;  // under observerLock_
  std::recursive_mutex notifyLock_;    // taken before the other two; never by Detach

  std::mutex symbolLock_;  // guards the fields below
  std::vector<std::wstring> symbols_;
  bool loaded_ = false;
  bool fetching_ = false;
  bool sending_ = false;  // an update is under way
  bool resend_ = false;   // and the list changed since it left
  std::vector<Change> pending_;  // changes made before the list was loaded
  unsigned long version_ = 0;  // counts the local list's changes once loaded
  unsigned long landed_ = 0;   // the version the server is known to hold
  unsigned long retry_ = 0;    // a waiting retry runs only while this stays its number
  std::chrono::milliseconds pause_{0};  // before the next retry
  bool quitting_ = false;               // no more sends of our own
  std::condition_variable sendEnded_;   // with symbolLock_
};

namespace usercenter {
// Whether the watch-list object exists now (without creating it).
bool OptionalStockExists();
}  // namespace usercenter
