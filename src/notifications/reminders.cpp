/*
 * Works out a due date by stepping through the calendar one day at a time and counting the days
 * that do not fall on the two configured weekdays.
 */
#include "notifications/reminders.h"

#include <array>
#include <string>

#include "foundation/lib_error_handling.h"
#include "foundation/tandrel_utilities.h"
#include "platform/automation.h"
#include "platform/system.h"
#include "platform/text.h"

namespace stovial::notifications {

using foundation::withTrap;

namespace {

// The weekday number (Sunday = 1) of an upper-cased, untrimmed name; 0 for any other text.
int16_t weekdayNumber(const std::string& name) {
  static const std::array<const char*, 7> kNames = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                    "THURSDAY", "FRIDAY", "SATURDAY"};
  // Case does not matter but blanks do: "Sunday" gives 1, "Sunday " gives 0 and so excludes no
  // day.
  std::string upper = upperCase(name);
  for (size_t i = 0; i < kNames.size(); ++i)
    if (upper == kNames[i]) return static_cast<int16_t>(i + 1);
  return 0;
}

}  // namespace

DateValue GetRequiredDate(DateValue start, int32_t days) {
  constexpr const char* kLabel = "Stovial.RequisitionUtilities.GetRequiredDate";
  return withTrap({kLabel, {}, {}, false}, [&]() -> DateValue {
    std::string name1 = "NonWorkingDay1";
    std::string name2 = "NonWorkingDay2";
    std::string first = foundation::GetParameter(name1);
    std::string second = foundation::GetParameter(name2);
    // Bounds the day-by-day loop below. The parameters are read first, so a missing one is
    // reported before this error.
    if (days > kMaxDueDays)
      throw AutomationError(
          5, kLabel,
          "A due date is computed for at most " + std::to_string(kMaxDueDays) + " days, not " + std::to_string(days));
    if (first.empty() && second.empty()) return DateValue{start.days + (days > 0 ? days : 0)};
    std::vector<int16_t> weekdays = {weekdayNumber(first), weekdayNumber(second)};
    DateValue d = start;
    // The counter moves on working days alone. From a Friday with 2 days and Saturday and Sunday
    // excluded: Saturday and Sunday are passed, Monday is 1, Tuesday is 2 and is returned.
    for (int32_t counter = 1; counter <= days;) {
      d.days += 1;
      if (IsNextDayWorkingDay(d, weekdays, 2)) ++counter;
    }
    return d;
  });
}

bool IsNextDayWorkingDay(DateValue date, const std::vector<int16_t>& weekdays, int32_t count) {
  return withTrap({"Stovial.RequisitionUtilities.IsNextDayWorkingDay", {}, {}, false}, [&]() -> bool {
    int day = sys::weekday(date);
    for (int32_t i = 0; i < count; ++i)
      if (weekdays.at(static_cast<size_t>(i)) == day) return false;
    return true;
  });
}

}  // namespace stovial::notifications
