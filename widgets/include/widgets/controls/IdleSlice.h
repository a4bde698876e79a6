#pragma once
// One slice of idle work: a few milliseconds' worth of steps (rows made
// ahead of a view) a turn of the event loop, by a monotonic clock.
//
// The first step of a slice always goes: a thread pre-empted before it
// would otherwise find its time spent and make nothing.  A later step starts
// only while the last one's cost still fits the budget.  A slice that
// refused a step ended with work left (`Spent`): its owner re-arms its idle
// timer, whatever the slice made; only finding nothing left ends the work.
#include <chrono>
#include <cstdint>

class IdleSlice {
 public:
  // Nanoseconds of a monotonic clock; tests hand one they advance.
  using Clock = std::int64_t (*)();

  static std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // `stepNs`: what a step cost last time (the slice learns it again).
  IdleSlice(std::int64_t budgetNs, std::int64_t stepNs, Clock clock = nullptr)
      : m_clock(clock ? clock : &SteadyNs), m_budgetNs(budgetNs), m_stepNs(stepNs), m_start(m_clock()) {}

  // Whether another step goes; when not, the slice ends here spent.
  bool TryStartStep() {
    if (m_made == 0 || m_clock() - m_start + m_stepNs <= m_budgetNs) return true;
    m_spent = true;
    return false;
  }

  // Times `make` (which returns how many it made) as one step.
  template <class Make>
  int Step(Make&& make) {
    const std::int64_t before = m_clock();
    const int made = make();
    if (made > 0) {
      m_stepNs = (m_clock() - before) / made;
      m_made += made;
    }
    return made;
  }

  int Made() const { return m_made; }
  bool Spent() const { return m_spent; }
  std::int64_t StepNs() const { return m_stepNs; }

 private:
  const Clock m_clock;
  const std::int64_t m_budgetNs;
  std::int64_t m_stepNs;
  const std::int64_t m_start;
  int m_made = 0;
  bool m_spent = false;
};
