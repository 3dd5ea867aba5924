// Ostrel.DataFunctions: number formats (decimal symbols) and date formats of the suite database.
// A date format is a pattern of YYYY, YY, MM, M, DD and D with any separators, for example
// "MM/DD/YYYY" or "DD.MM.YYYY".
#include "suite/interfaces/data_functions.h"

#include <cstdio>

#include "platform/automation.h"
#include "platform/system.h"
#include "suite/call_rows.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

// Looks up number and date formats by id in the suite database and falls back to the system's
// regional settings when none is given there. FormatDate fetches a pattern and passes it with the
// split date to applyPattern, which replaces the date tokens from left to right; GetDecimalSymbol
// needs a single column.
std::string twoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
  return buffer;
}

std::string applyPattern(std::string_view pattern, const sys::DateParts& p) {
  std::string out;
  size_t i = 0;
  // substr cuts off at the end of the pattern, so a token longer than the rest simply compares
  // unequal.
  auto starts = [&](std::string_view token) { return pattern.substr(i, token.size()) == token; };
  while (i < pattern.size()) {
    // Longer tokens are tested before their own prefixes. With YY first, YYYY would turn 2024 into
    // "2424".
    if (starts("YYYY")) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "%04d", p.year);
      out += buffer;
      i += 4;
    } else if (starts("YY")) {
      out += twoDigits(p.year);
      i += 2;
    } else if (starts("MM")) {
      out += twoDigits(p.month);
      i += 2;
    } else if (starts("M")) {
      out += std::to_string(p.month);
      i += 1;
    } else if (starts("DD")) {
      out += twoDigits(p.day);
      i += 2;
    } else if (starts("D")) {
      out += std::to_string(p.day);
      i += 1;
    } else {
      // Everything else is copied as it stands, lower-case letters included: 5 March 2024 under
      // "D.M.YY" gives "5.3.24".
      out += pattern[i++];
    }
  }
  return out;
}

class DataFunctions : public IDataFunctions {
 public:
  explicit DataFunctions(SitePtr site) : site_(std::move(site)) {}

  std::string GetDecimalSymbol(int32_t numberFormatId) override {
    return inCall(*this, [&]() -> std::string {
      auto result =
          readForCall(site_->suiteDatabase(), "SELECT DECIMALSYMBOL FROM NUMBERFORMAT WHERE NUMBERFORMATID = ?",
                      {Variant(numberFormatId)});
      Variant v = cell(result, 0, "DECIMALSYMBOL");
      return v.isNull() ? sys::regionalSettings().decimalSymbol : v.toText();
    });
  }

  std::string FormatDate(const Variant& date, const Variant& dateFormat, int32_t) override {
    return inCall(*this, [&]() -> std::string {
      // A missing date gives empty text before the database is asked.
      if (date.isNull() || date.isEmpty()) return "";
      DateValue value = date.toDate();
      std::string pattern;
      if (!dateFormat.isNull() && !dateFormat.isEmpty()) {
        auto result = readForCall(site_->suiteDatabase(), "SELECT PATTERN FROM DATEFORMAT WHERE DATEFORMATID = ?",
                                  {Variant(dateFormat.toInt32())});
        Variant v = cell(result, 0, "PATTERN");
        if (!v.isNull()) pattern = v.toText();
      }
      // No format id, a null pattern and an empty pattern all arrive here with pattern empty and
      // get the system's date format.
      return pattern.empty() ? sys::formatDateOnly(value) : applyPattern(pattern, sys::splitDate(value));
    });
  }

 private:
  SitePtr site_;
};

}  // namespace

void registerDataFunctions(Host& host, SitePtr site) {
  host.registry().add(kDataFunctionsProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<DataFunctions>(site); });
}

}  // namespace stovial::suite
