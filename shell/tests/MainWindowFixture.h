#pragma once
// A main window over stand-in news services under a registered frame, for
// the main window's and the update hand-off's tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <memory>

#include "DepthTestSupport.h"
#include "ShellTestSupport.h"
#include "shell/FrameWork.h"
#include "shell/MainWindow.h"
#include "statusbar/WindowStateBar.h"
#include "widgets/framework/UIContextManager.h"

namespace shelltest {

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    services.flashes = [this] { return &publisher; };
    services.collections = [this] { return &collection; };
    services.depthArticles = [this] { return &depthPublisher; };
    services.uid = [] { return 0u; };
    frame.reset(new FrameWork(services));
    UIContextManager::getInstance().SetMainFrame(frame.get());
  }
  void TearDown() override {
    Pontivar::DestoryMainWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UIContextManager::getInstance().SetMainFrame(nullptr);
    frame.reset();
  }
  CQuorvaMainWindow* Window() { return Pontivar::CreateMainWindow(services); }

  // No notification area; the status bar's quotes have their own test, here
  // it observes nothing.
  static shell::Services Services() {
    shell::Services services = shell::FactoryServices();
    services.trayHost = [] { return false; };
    services.indexMarket = [] { return static_cast<IIndexMarket*>(nullptr); };
    return services;
  }
  shell::Services services = Services();

  FakePublisher publisher;
  depthtest::FakeDepthPublisher depthPublisher;
  FakeCollection collection;
  std::unique_ptr<FrameWork> frame;
};

}  // namespace shelltest
