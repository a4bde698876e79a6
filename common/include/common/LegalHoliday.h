#pragma once

// The trading calendar: weekends plus the exchange holidays of each year, set
// by the market data service.  One process-wide instance:
// pattern::CSingleton<common::LegalHoliday>::GetInstance().
#include <map>
#include <mutex>
#include <vector>

#include "common/Export.h"
#include "common/Singleton.h"

namespace common {

class TALLOMIR_EXPORT LegalHoliday {
 public:
  LegalHoliday();
  // The system keeps only the singleton, which lives to the process's end.
  TALLOMIR_NO_EXPORT ~LegalHoliday();
  LegalHoliday(const LegalHoliday&) = delete;
  LegalHoliday& operator=(const LegalHoliday&) = delete;

  // Replaces the year's list with a sorted copy of `dates` (yyyymmdd).
  void SetHolidays(int year, const std::vector<unsigned long>& dates);
  // A copy of the year's list; false (list unchanged) for a year never set.
  bool GetHolidays(int year, std::vector<unsigned long>& dates);
  // Saturday, Sunday (China calendar) or a listed date.
  bool IsHoliday(unsigned long date);

 private:
  std::mutex mutex_;
  std::map<int, std::vector<unsigned long>> holidays_;
};

}  // namespace common

extern template class pattern::CSingleton<common::LegalHoliday>;
