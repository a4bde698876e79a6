#pragma once

#include <list>

#include <QList>
#include <QObject>

#include "widgets/Export.h"

class QWidget;
struct QMetaObject;

// Creates widgets of registered classes ahead of time, while the GUI thread
// is idle, and hands them out later.  One generator per process.
class FENNIMOR_EXPORT ObjectGenerator : public QObject {
  Q_OBJECT

 public:
  enum ObjectLevel { Level0, Level1, Level2, Level3, Level4, Level5, Level6 };

  FENNIMOR_NO_EXPORT static ObjectGenerator& instance();

  // Keeps `count` objects of the class ready; level 0 is served first.
  // The class needs an invokable constructor without arguments.
  FENNIMOR_NO_EXPORT void addClass(const QMetaObject* meta, int count, ObjectLevel level);
  // A ready object of the class, or a new one; null for a class that was
  // never added and for classes that are not widgets.
  FENNIMOR_NO_EXPORT QObject* newInstance(const QMetaObject* meta, QWidget* parent);
  // Runs a creation pass after `delay` ms.
  void start(int delay);

 private:
  FENNIMOR_NO_EXPORT explicit ObjectGenerator(QObject* parent);

  struct PooledClass {
    const QMetaObject* meta;
    std::list<QObject*> pool;
    int count;
  };
  static const int kLevels = 7;

  FENNIMOR_NO_EXPORT void generate();

  QList<PooledClass*> m_levels[kLevels];
  FENNIMOR_NO_EXPORT static ObjectGenerator* s_instance;
};
