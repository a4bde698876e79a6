#pragma once
// The observer interfaces shared by every service (news, user centre, market
// data) and the views above them. Subjects call observers on their own
// threads: copy what is needed and post the work to the GUI thread.

#include "base/Export.h"

// Observer of one record type; the record is valid during the call only.
template <class T>
class FENDREL_EXPORT IUpdate1 {
 public:
  virtual ~IUpdate1() = default;
  virtual void OnUpdate(const T& data) = 0;
};

// Observer of a pair of values, e.g. a chart's crosshair key and the mouse's
// global position; both are valid during the call only.
template <class A, class B>
class FENDREL_EXPORT IUpdate2 {
 public:
  virtual ~IUpdate2() = default;
  virtual void OnUpdate2(const A& first, const B& second) = 0;
};

template <class Observer>
class FENDREL_EXPORT ISubject {
 public:
  virtual ~ISubject() = default;
  virtual void Attach(Observer* observer) = 0;
  virtual void Detach(Observer* observer) = 0;
};
