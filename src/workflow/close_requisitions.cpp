// RequisitionT.CloseRequisitionsWH: the user's sent lines up to a date are closed, those placed
// as ERP orders once the ERP reports their position at status 30.
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "fulfilment/erp_integration.h"
#include "platform/automation.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "workflow/line_state_machine.h"

namespace stovial::records {

namespace {

constexpr int32_t kClosed = static_cast<int32_t>(MalvorStateWH::ClosedWH);
constexpr int16_t kClosableStatus = 30;

// ISO texts ("YYYY-MM-DD", "YYYYMMDD") first, then the server's regional conversion.
DateValue closingDate(const std::string& text) {
  std::string t = trimBlanks(text);
  bool eightDigits = t.size() == 8;
  for (char c : t) eightDigits = eightDigits && std::isdigit(static_cast<unsigned char>(c));
  if (eightDigits) {
    int year = std::stoi(t.substr(0, 4)), month = std::stoi(t.substr(4, 2)), day = std::stoi(t.substr(6, 2));
    DateValue date = sys::makeDate(year, month, day);
    sys::DateParts parts = sys::splitDate(date);
    if (parts.year == year && parts.month == month && parts.day == day) return date;
  }
  DateValue date;
  if (!sys::parseDate(t, date)) raiseRuntimeError(vberr::kTypeMismatch, "the date " + text);
  return DateValue{std::floor(date.days)};
}

bool blank(const Variant& v) { return v.isNull() || v.isEmpty(); }

// The ERP's status of the line's position; nothing when the ERP could not be asked (logged there).
std::optional<int16_t> erpLineStatus(db::FieldCollection& f) {
  try {
    std::string order = f["WHORDERNUMBER"].Value().toText();
    int32_t position = f["WHORDERLINENUMBER"].Value().toInt32();
    std::string unit = foundation::Gen_NullToString(f["UNITCODE"].Value());
    int32_t tqsId = f["TQSID"].Value().toInt32();
    DictionaryPtr status = fulfilment::ERPIntegration_WHOrderStatusRetrieval(order, position, unit, tqsId);
    if (!status || !status->Exists(Variant("LineStatus"))) return std::nullopt;
    return status->Item(Variant("LineStatus")).toInt16();
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

}  // namespace

int32_t RequisitionT::CloseRequisitionsWH(std::string& iWOBeforeDate, std::string& iUserID, Variant& i_vReqSuccessful) {
  return inCall(*this, [&]() -> int32_t {
    db::RecordsetPtr lines, row;
    db::ConnectionPtr connection;
    return foundation::withTrap(
        {"Stovial.RequisitionT.CloseRequisitionsWH", {}, [&] { foundation::closeAll(row, lines, connection); }, true},
        [&]() -> int32_t {
          DateValue before = closingDate(iWOBeforeDate);
          const db::SqlFormat& sql = db::sqlFormat();
          connection = foundation::getConnection();
          lines = foundation::Sql_GetDisconnectedRecordset(
              "SELECT L.REQUISITIONID, L.REQUISITIONLINENUMBER, L.REQUISITIONERPREFIX, L.PRODUCTID, L.LINESTATUS, "
              "L.WHORDERNUMBER, L.WHORDERLINENUMBER, L.TQSID, L.UNITCODE FROM REQUISITIONLINE L JOIN "
              "REQUISITIONHEADER H ON H.REQUISITIONID = L.REQUISITIONID WHERE H.USERID = " +
                  sql.QuotedString(iUserID) + " AND L.REQUISITIONTYPE = " + sql.Number(1) +
                  " AND L.DATESEND <= " + sql.Date(before) + " AND L.LINESTATUS = " + sql.Number(25),
              connection);
          int32_t closed = 0;
          std::vector<std::array<std::string, 3>> keys;
          for (; !lines->Eof(); lines->MoveNext()) {
            auto f = lines->Fields();
            bool ordered = !blank(f["WHORDERNUMBER"].Value()) && !blank(f["WHORDERLINENUMBER"].Value()) &&
                           !blank(f["TQSID"].Value());
            if (!ordered || erpLineStatus(f) == kClosableStatus) {
              row = foundation::SQL_GetWritableRecordset(
                  "SELECT " + lineColumnList() +
                      " FROM REQUISITIONLINE WHERE REQUISITIONID = " + sql.Number(f["REQUISITIONID"].Value()) +
                      " AND REQUISITIONLINENUMBER = " + sql.Number(f["REQUISITIONLINENUMBER"].Value()),
                  connection, db::ado::adLockOptimistic);
              workflow::HandleStateTransitionWH(iUserID, row, row->Fields()["LINESTATUS"].Value().toInt32(), kClosed);
              foundation::closeAll(row);
              ++closed;
            }
            keys.push_back({f["REQUISITIONID"].Value().toText(),
                            foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value()),
                            f["REQUISITIONLINENUMBER"].Value().toText()});
          }
          if (!keys.empty() && !i_vReqSuccessful.isMissing()) {
            VariantArray list(std::vector<VariantArray::Bounds>{{0, static_cast<int32_t>(keys.size())}, {0, 3}});
            for (size_t i = 0; i < keys.size(); ++i)
              for (int32_t c = 0; c < 3; ++c) list.at(static_cast<int32_t>(i), c) = Variant(keys[i][c]);
            i_vReqSuccessful = Variant(std::move(list));
          }
          foundation::closeAll(lines, connection);
          foundation::MTS_SetComplete();
          return closed;
        });
  });
}

}  // namespace stovial::records
