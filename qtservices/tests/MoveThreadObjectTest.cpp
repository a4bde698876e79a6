/*
 * Hands closures to CMoveThreadObject::MoveThread from worker threads and from the test's own, and
 * checks when and where they run. The mover is made on the test's thread, whose event loop runs
 * what the workers send; QtWaitFor turns that loop until a condition holds. The flag passed to
 * MoveThread picks between returning at once (true) and waiting until the closure has run (false).
 */
#include "qtservices/MoveThreadObject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "base/MainThread.h"
#include "testsupport/QtWait.h"

using testsupport::QtWaitFor;

TEST(MoveThreadObject, AsynchronousMoveRunsLaterOnTheObjectsThreadInOrder) {
  CMoveThreadObject mover;
  QThread* gui = QThread::currentThread();
  std::vector<int> order;
  std::atomic<bool> worker_returned{false};
  std::atomic<bool> all_on_gui{true};
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) {
      mover.MoveThread([&, i] {
        if (QThread::currentThread() != gui) all_on_gui = false;
        order.push_back(i);
      }, true);
    }
    worker_returned = true;
  });
  // Joining before the loop turns works only because these moves don't wait; synchronous ones
  // would hang here.
  worker.join();
  EXPECT_TRUE(worker_returned);
  EXPECT_TRUE(order.empty());  // nothing ran before the event loop turned
  ASSERT_TRUE(QtWaitFor([&] { return order.size() == 5; }));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
  EXPECT_TRUE(all_on_gui);
}

TEST(MoveThreadObject, SynchronousMoveHasRunWhenItReturns) {
  CMoveThreadObject mover;
  std::atomic<bool> ran{false}, seen_after_return{false}, done{false};
  std::thread worker([&] {
    mover.MoveThread([&] { ran = true; }, false);
    seen_after_return = ran.load();
    done = true;
  });
  // The loop must turn before the join: the worker stays inside MoveThread until this thread has
  // run its closure.
  ASSERT_TRUE(QtWaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(seen_after_return);
}

TEST(MoveThreadObject, SynchronousMoveFromTheObjectsOwnThreadRunsAtOnce) {
  CMoveThreadObject mover;
  bool ran = false;
  mover.MoveThread([&] { ran = true; }, false);
  EXPECT_TRUE(ran);
}

TEST(MoveThreadObject, EmptyClosureDoesNothing) {
  CMoveThreadObject mover;
  mover.MoveThread(Func(), true);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    mover.MoveThread(Func(), false);
    done = true;
  });
  ASSERT_TRUE(QtWaitFor([&] { return done.load(); }));
  worker.join();
}

TEST(MoveThreadObject, DrivesTheMainThreadTaskManager) {
  CMoveThreadObject mover;
  base::CMainThreadTaskManager manager;
  manager.Init(CMoveThreadObject::MakeMover(&mover));
  int owner = 0, gone = 0;
  manager.Register(&owner);
  std::atomic<int> ran{0};
  std::thread worker([&] {
    manager.AsyncEmit(&owner, [&] { ran += 1; });
    manager.AsyncEmit(&gone, [&] { ran += 100; });
  });
  worker.join();
  ASSERT_TRUE(QtWaitFor([&] { return ran.load() >= 1; }));
  // One more turn lets a closure for the unregistered &gone run if it was posted; it would make
  // the count 101.
  QCoreApplication::processEvents();
  EXPECT_EQ(1, ran.load());
}
