#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "testsupport/QtWait.h"
#include "widgets/framework/ObjectGenerator.h"

namespace {

// Widget classes the generator can create; each counts its constructions.
class PooledA : public QWidget {
  Q_OBJECT
 public:
  Q_INVOKABLE PooledA() { ++made; }
  static inline int made = 0;
};

class PooledB : public QWidget {
  Q_OBJECT
 public:
  Q_INVOKABLE PooledB() { ++made; }
  static inline int made = 0;
};

class NeverAdded : public QWidget {
  Q_OBJECT
 public:
  Q_INVOKABLE NeverAdded() = default;
};

class Chatty : public QWidget {
  Q_OBJECT
 public:
  Q_INVOKABLE Chatty() {
    ++made;
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
  }
  static inline int made = 0;
};

class NotAWidget : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE NotAWidget() { ++made; }
  ~NotAWidget() override { ++gone; }
  static inline int made = 0;
  static inline int gone = 0;
};

// The generator is one per process: the cases share it and run in order.
ObjectGenerator& Generator() { return ObjectGenerator::instance(); }

TEST(ObjectGeneratorTest, ClassesNeverAddedGiveNull) {
  EXPECT_EQ(&Generator(), &ObjectGenerator::instance());
  EXPECT_EQ(Generator().newInstance(&NeverAdded::staticMetaObject, nullptr), nullptr);
  EXPECT_EQ(Generator().newInstance(&QWidget::staticMetaObject, nullptr), nullptr);
}

TEST(ObjectGeneratorTest, IdleRunFillsThePoolsAndEndsOnceTheyAreFull) {
  Generator().addClass(&PooledB::staticMetaObject, 1, ObjectGenerator::Level3);
  Generator().addClass(&PooledA::staticMetaObject, 2, ObjectGenerator::Level0);
  Generator().addClass(&NotAWidget::staticMetaObject, 1, ObjectGenerator::Level6);
  Generator().start(0);
  ASSERT_TRUE(testsupport::QtWaitFor([] { return PooledA::made == 2 && PooledB::made == 1 && NotAWidget::made == 1; }));

  // With every pool full and no event arriving, a run ends instead of
  // keeping the GUI thread busy (a hung run never lets this wait return).
  Generator().start(0);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(testsupport::QtWaitFor([&clock] { return clock.elapsed() > 200; }));
  EXPECT_EQ(PooledA::made, 2);
  EXPECT_EQ(PooledB::made, 1);
}

TEST(ObjectGeneratorTest, PooledWidgetsComeOutOldestFirstThenNewOnesAreMade) {
  ASSERT_EQ(PooledA::made, 2);
  QWidget parent;
  QObject* first = Generator().newInstance(&PooledA::staticMetaObject, &parent);
  QObject* second = Generator().newInstance(&PooledA::staticMetaObject, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(PooledA::made, 2);  // both from the pool
  EXPECT_EQ(static_cast<QWidget*>(first)->parentWidget(), &parent);
  EXPECT_EQ(static_cast<QWidget*>(second)->parentWidget(), nullptr);
  EXPECT_NE(first, second);

  QObject* third = Generator().newInstance(&PooledA::staticMetaObject, &parent);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(PooledA::made, 3);  // made on the spot
  EXPECT_TRUE(third->inherits("PooledA"));
  delete second;
}

TEST(ObjectGeneratorTest, ObjectsThatAreNotWidgetsAreNotHandedOut) {
  const int gone = NotAWidget::gone;
  EXPECT_EQ(Generator().newInstance(&NotAWidget::staticMetaObject, nullptr), nullptr);
  EXPECT_EQ(NotAWidget::gone, gone + 1);  // and not leaked
}

TEST(ObjectGeneratorTest, ARunYieldsToPendingEventsAndResumesAHundredMillisecondsLater) {
  // Each construction posts an event, so every run finds one pending after
  // its first entry: it makes one object, yields, and comes back later.
  Generator().addClass(&Chatty::staticMetaObject, 3, ObjectGenerator::Level2);
  QElapsedTimer clock;
  clock.start();
  Generator().start(0);
  ASSERT_TRUE(testsupport::QtWaitFor([] { return Chatty::made >= 1; }));
  EXPECT_EQ(Chatty::made, 1);
  ASSERT_TRUE(testsupport::QtWaitFor([] { return Chatty::made == 3; }));
  EXPECT_GE(clock.elapsed(), 190);  // two pauses of 100 ms
}

}  // namespace

#include "ObjectGeneratorTest.moc"
