#pragma once

#include <boost/function.hpp>

// The closure type of the whole system: tasks, GUI-thread hand-offs and
// callbacks without arguments.  Known to Qt as the metatype "Func".
typedef boost::function<void()> Func;
