#include "qtservices/GuiThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/QtWait.h"

using testsupport::QtWaitFor;

TEST(GuiThread, PostedWorkRunsOnTheGuiThreadInOrder) {
  QObject context;
  lumisk::GuiGuard guard(&context);
  QThread* gui = QThread::currentThread();
  std::vector<int> order;
  std::atomic<bool> all_on_gui{true};
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i)
      lumisk::PostToGui(guard, [&, i] {
        if (QThread::currentThread() != gui) all_on_gui = false;
        order.push_back(i);
      });
  });
  worker.join();
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(QtWaitFor([&] { return order.size() == 5; }));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
  EXPECT_TRUE(all_on_gui);
}

// A late answer for a destroyed object never reaches a new object made at the
// same address: the guard follows the object, not the address.  The second
// object is built in the first one's storage, so the address is reused for
// certain whatever the allocator does.
TEST(GuiThread, LateAnswerNeverReachesANewObjectAtTheSameAddress) {
  alignas(QObject) unsigned char storage[sizeof(QObject)];
  int reached = 0;
  auto* first = new (storage) QObject;
  auto answer = lumisk::OnGui(first, [&](const std::string&) { ++reached; });
  first->~QObject();
  auto* second = new (storage) QObject;
  ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(second));
  std::thread worker([&] { answer(std::string("collected")); });
  worker.join();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(0, reached);
  // The same call made against the live second object does arrive.
  auto live = lumisk::OnGui(second, [&](const std::string&) { ++reached; });
  std::thread again([&] { live(std::string("collected")); });
  again.join();
  EXPECT_TRUE(QtWaitFor([&] { return reached == 1; }));
  second->~QObject();
}

TEST(GuiThread, OnGuiPassesArgumentsAndRunsWhileTheContextLives) {
  QObject context;
  std::string got;
  int value = 0;
  auto reply = lumisk::OnGui(&context, [&](const std::string& text, int n) {
    got = text;
    value = n;
  });
  std::thread worker([&] { reply(std::string("收藏"), 7); });
  worker.join();
  ASSERT_TRUE(QtWaitFor([&] { return value == 7; }));
  EXPECT_EQ("收藏", got);
}

TEST(GuiThread, ContextDestroyedBeforeDeliveryDropsTheWork) {
  auto context = std::make_unique<QObject>();
  bool ran = false;
  lumisk::PostToGui(lumisk::GuiGuard(context.get()), [&] { ran = true; });
  context.reset();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  lumisk::PostToGui(lumisk::GuiGuard(), [&] { ran = true; });  // no context at all
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}
