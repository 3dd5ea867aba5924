// Working-day due dates of approval entries (module WarehouseUtilities): the weekdays named by the
// parameters NonWorkingDay1 and NonWorkingDay2 do not count.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/variant.h"

namespace stovial::notifications {

// The largest number of working days a due date is computed for.
inline constexpr int32_t kMaxDueDays = 3650;

// `start` plus `days` working days, the start day not counted and its time of day kept; `days` of
// 0 or less gives `start`. With both parameters empty, calendar days. A missing parameter row or
// more than kMaxDueDays days fails (error 5); failures are raised.
DateValue GetRequiredDate(DateValue start, int32_t days);

// Whether the weekday of `date` (Sunday = 1) is none of the first `count` numbers.
bool IsNextDayWorkingDay(DateValue date, const std::vector<int16_t>& weekdays, int32_t count);

}  // namespace stovial::notifications
