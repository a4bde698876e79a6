/*
 * Builds instances of registered widget classes ahead of need and hands them out on request.
 * addClass files a class under a level, start schedules generate, and generate fills the pools
 * from level 0 upwards. newInstance takes from the front of the pool that generate fills at the
 * back, and constructs on the spot when it is empty.
 */
#include "widgets/framework/ObjectGenerator.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

ObjectGenerator* ObjectGenerator::s_instance = new ObjectGenerator(nullptr);

ObjectGenerator::ObjectGenerator(QObject* parent) : QObject(parent) {}

ObjectGenerator& ObjectGenerator::instance() { return *s_instance; }

void ObjectGenerator::addClass(const QMetaObject* meta, int count, ObjectLevel level) {
  if (level < 0 || level >= kLevels) return;
  m_levels[level].append(new PooledClass{meta, {}, count});
}

QObject* ObjectGenerator::newInstance(const QMetaObject* meta, QWidget* parent) {
  PooledClass* entry = nullptr;
  for (int level = 0; level < kLevels && !entry; ++level) {
    for (PooledClass* candidate : qAsConst(m_levels[level])) {
      if (candidate->meta == meta) {
        entry = candidate;
        break;
      }
    }
  }
  if (!entry) return nullptr;
  QObject* object = nullptr;
  if (entry->pool.empty()) {
    // Qt gives null here unless the class has an invokable constructor that needs no arguments;
    // the failed cast below then returns null.
    object = meta->newInstance();
  } else {
    object = entry->pool.front();
    entry->pool.pop_front();
  }
  QWidget* widget = qobject_cast<QWidget*>(object);
  if (!widget) {
    delete object;  // only widgets are handed out; nobody else would free it
    return nullptr;
  }
  if (parent) widget->setParent(parent);
  return widget;
}

void ObjectGenerator::start(int delay) { QTimer::singleShot(delay, this, &ObjectGenerator::generate); }

void ObjectGenerator::generate() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
  // A full round over the seven levels that creates nothing ends the run:
  // every pool is full (or cannot be filled).
  int idleLevels = 0;
  int level = 0;
  while (idleLevels < kLevels) {
    bool created = false;
    for (PooledClass* entry : qAsConst(m_levels[level])) {
      // Each pass adds at most one object per class: counts of 2 and 1 take two creating passes,
      // then an idle one that moves on.
      if (int(entry->pool.size()) < entry->count) {
        if (QObject* object = entry->meta->newInstance()) {
          entry->pool.push_back(object);
          created = true;
        }
      }
      // Handled events make the work give way; the next run restarts at level 0 and passes over
      // full pools by their size.
      if (dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) {
        start(100);
        return;
      }
    }
    if (created) {
      idleLevels = 0;  // the same level again
    } else {
      ++idleLevels;
      level = (level + 1) % kLevels;
    }
  }
}
