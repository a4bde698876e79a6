/*
 * Checks the registry that creates objects on first request, by class name and id, and the
 * process-wide manager that hands registries out. The test products count their creation, release
 * and deletion in globals, which shows when the registry calls them and that it owns and deletes
 * them.
 */
#include <gtest/gtest.h>

#include "common/Singleton.h"

namespace {

int g_created = 0, g_released = 0, g_deleted = 0;

struct Window : IProduct {
  explicit Window(void* parent) : parent_(parent) {}
  void OnCreate() override { ++g_created; }
  void OnRelease() override { ++g_released; }
  ~Window() override { ++g_deleted; }
  void* parent_;
};

// Unlike Window it has no constructor taking a parent and no handlers, so the registry must be
// able to create both kinds.
struct Plain : IProduct {
  ~Plain() override { ++g_deleted; }
};

class ProductTest : public ::testing::Test {
 protected:
  // The counters are globals shared by all tests, so each test starts them at zero; the registry
  // is new with each fixture.
  void SetUp() override { g_created = g_released = g_deleted = 0; }
  common::TProductLazyFactorys registry;
};

}  // namespace

TEST_F(ProductTest, GetOrCreateOncePerId) {
  IProduct* a = registry.GetProduct<Window>(L"CPersonalCenter", L"1");
  EXPECT_EQ(registry.GetProduct<Window>(L"CPersonalCenter", L"1"), a);
  EXPECT_EQ(g_created, 1);
  // GetProduct was given no parent, so the constructor receives null.
  EXPECT_EQ(static_cast<Window*>(a)->parent_, nullptr);
  IProduct* b = registry.GetProduct<Window>(L"CPersonalCenter", L"2");
  EXPECT_NE(a, b);
  EXPECT_EQ(registry.GetProductCount(L"CPersonalCenter"), 2);
  EXPECT_EQ(registry.GetProductCount(L"Other"), 0);
  registry.GetProduct<Plain>(L"CWebLocalView", L"CWebLocalView");
  EXPECT_EQ(registry.GetProductCount(L"CWebLocalView"), 1);
  registry.ClearAll();
}

TEST_F(ProductTest, RemoveAndClearAll) {
  registry.GetProduct<Window>(L"W", L"1");
  registry.GetProduct<Window>(L"W", L"2");
  // Removing an id that was never created changes nothing.
  registry.RemoveProduct(L"W", L"3");
  EXPECT_EQ(g_deleted, 0);
  registry.RemoveProduct(L"W", L"1");
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(registry.GetProductCount(L"W"), 1);
  registry.GetProduct<Window>(L"V", L"1");
  registry.ClearAll();
  // One W was removed earlier; the remaining W and the V make three.
  EXPECT_EQ(g_released, 3);
  EXPECT_EQ(g_deleted, 3);
  EXPECT_EQ(registry.GetProductCount(L"W"), 0);
  EXPECT_EQ(registry.GetProductCount(L"V"), 0);
}

TEST(Singleton, OneManagerPerProcess) {
  common::CSingletonMgr* mgr = pattern::CSingleton<common::CSingletonMgr>::GetInstance();
  EXPECT_EQ(mgr, pattern::CSingleton<common::CSingletonMgr>::GetInstance());
  EXPECT_EQ(mgr->GetProductLazyFactorys(), mgr->GetProductLazyFactorys());
  EXPECT_TRUE(mgr->GetLazyFactorys()->empty());
}
