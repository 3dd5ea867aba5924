// Working-day due dates: the non-working weekdays of the parameters skipped, the start's time of
// day kept.
#include <gtest/gtest.h>

#include "notifications/warehouse_utilities.h"
#include "notifications_fixture.h"
#include "platform/automation.h"
#include "platform/system.h"

namespace stovial::notifications {
namespace {

// Checks that a due date is found by moving forward from a start date and counting only days that
// the two non-working day parameters do not name. The helper rewrites both parameters, and the
// tests then call the date functions, which read them from the site's database. An empty parameter
// value is accepted, while a missing row is an error.
class WorkingDays : public testing::NotificationsDbTest {
 protected:
  void days(const std::string& first, const std::string& second) {
    site().execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '" + first + "' WHERE PARAMNAME = 'NonWorkingDay1'");
    site().execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '" + second + "' WHERE PARAMNAME = 'NonWorkingDay2'");
  }
};

TEST_P(WorkingDays, DueDates) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    int32_t days;
    DateValue due;
  };
  // This is a Friday. With the weekend off, two days count Monday 4 and Tuesday 5; with "
  // Saturday" not recognised, Saturday 2 counts, Sunday is skipped and Monday 4 is the second day.
  // Zero or negative counts return the start unchanged.
  const DateValue friday = sys::makeDate(2027, 1, 1, 10, 30);
  const Case cases[] = {
      {"a weekend in either case", "saTurDay", "sunday", 2, sys::makeDate(2027, 1, 5, 10, 30)},
      {"no non-working day", "", "", 3, sys::makeDate(2027, 1, 4, 10, 30)},
      {"a leading blank names no day", " Saturday", "Sunday", 2, sys::makeDate(2027, 1, 4, 10, 30)},
      {"one day on a weekend", "Saturday", "Sunday", 1, sys::makeDate(2027, 1, 4, 10, 30)},
      {"no days", "Saturday", "Sunday", 0, friday},
      {"negative days", "Saturday", "Sunday", -4, friday},
      {"negative days, no non-working day", "", "", -4, friday},
      {"the largest number", "", "", kMaxDueDays, DateValue{friday.days + kMaxDueDays}},
  };
  for (const auto& c : cases) {
    days(c.first, c.second);
    EXPECT_EQ(sys::formatDate(GetRequiredDate(friday, c.days)), sys::formatDate(c.due)) << c.name;
  }
}

TEST_P(WorkingDays, TooManyDaysOrAMissingParameterFails) {
  // Both parameters still exist here, so only the count, one above the limit, can cause this
  // error.
  EXPECT_THROW(GetRequiredDate(sys::makeDate(2027, 1, 1), kMaxDueDays + 1), AutomationError);
  site().execute("DELETE FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'NonWorkingDay2'");
  EXPECT_THROW(GetRequiredDate(sys::makeDate(2027, 1, 1), 1), AutomationError);
}

TEST_P(WorkingDays, OnlyTheTestedNumbersCount) {
  const DateValue sunday = sys::makeDate(2027, 1, 3);
  // The last argument says how many of the numbers are compared. With two the date is refused and
  // with one it is accepted, so the 1 in second place is the match; the zeros match no weekday.
  EXPECT_FALSE(IsNextDayWorkingDay(sunday, {7, 1}, 2));
  EXPECT_TRUE(IsNextDayWorkingDay(sunday, {7, 1}, 1));
  EXPECT_TRUE(IsNextDayWorkingDay(sunday, {0, 0}, 2));
}

STOVIAL_DB_TEST_SUITE(WorkingDays);

}  // namespace
}  // namespace stovial::notifications
