#pragma once

// Background downloads with merged requests: while a URL downloads, further
// requests for it only wait for the same transfer.  Every caller's own path
// gets the file (copied from the first one) or the caller hears false.
// Reached as pattern::CSingleton<CDownloader>::GetInstance().  Nothing of
// the system downloads through it: the class stays inside lumisk.
#include <list>
#include <map>
#include <mutex>
#include <string>

#include <boost/function.hpp>

#include "qtservices/Export.h"

class CDownloader {
 public:
  typedef boost::function<void(bool)> Callback;

  CDownloader();
  ~CDownloader();

  // Starts or joins the download of `url` into `path`; returns at once.  The
  // callback runs on a task thread.  Empty arguments are ignored.
  void Execute(const std::wstring& url, const std::wstring& path, const Callback& callback);

 private:
  struct Waiter {
    std::wstring path;
    Callback callback;
  };
  void Download(const std::wstring& url, const std::wstring& path);
  // Removes the URL's entry; its waiters, to be answered without the lock.
  std::list<Waiter> TakeWaiters(const std::wstring& url);

  std::mutex mutex_;
  std::map<std::wstring, std::list<Waiter>> running_;
};
