// RequisitionT.CloseRequisitionsWH: the user's sent lines up to a date are closed, those placed
// as ERP orders once the ERP reports their position at status 30.
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "fulfilment/erp_integration.h"
#include "platform/automation.h"
#include "platform/db/constants.h"
#include "platform/db/recoverable_region.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "workflow/line_state_machine.h"

namespace stovial::records {

namespace {

constexpr int32_t kClosed = static_cast<int32_t>(MalvorStateWH::ClosedWH);
constexpr int32_t kSent = static_cast<int32_t>(MalvorStateWH::sendWH);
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

// A sent line the close may close, as read before the ERP is asked.
struct SentLine {
  std::string requisitionId, prefix, lineNumber;
  std::string order, unit;
  int32_t position = 0, tqsId = 0;
  bool ordered = false;  // placed as an ERP order: closed once the ERP reports status 30
};

std::vector<SentLine> sentLines(const std::string& userId, DateValue before) {
  const db::SqlFormat& sql = db::sqlFormat();
  db::RecordsetPtr lines = foundation::Sql_GetDisconnectedRecordset(
      "SELECT L.REQUISITIONID, L.REQUISITIONLINENUMBER, L.REQUISITIONERPREFIX, L.PRODUCTID, L.LINESTATUS, "
      "L.WHORDERNUMBER, L.WHORDERLINENUMBER, L.TQSID, L.UNITCODE FROM REQUISITIONLINE L JOIN "
      "REQUISITIONHEADER H ON H.REQUISITIONID = L.REQUISITIONID WHERE H.USERID = " +
          sql.QuotedString(userId) + " AND L.REQUISITIONTYPE = " + sql.Number(1) +
          " AND L.DATESEND <= " + sql.Date(before) + " AND L.LINESTATUS = " + sql.Number(kSent),
      nullptr);
  std::vector<SentLine> found;
  for (; !lines->Eof(); lines->MoveNext()) {
    auto f = lines->Fields();
    SentLine line;
    line.requisitionId = f["REQUISITIONID"].Value().toText();
    line.prefix = foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value());
    line.lineNumber = f["REQUISITIONLINENUMBER"].Value().toText();
    line.ordered =
        !blank(f["WHORDERNUMBER"].Value()) && !blank(f["WHORDERLINENUMBER"].Value()) && !blank(f["TQSID"].Value());
    if (line.ordered) {
      line.order = f["WHORDERNUMBER"].Value().toText();
      line.position = f["WHORDERLINENUMBER"].Value().toInt32();
      line.unit = foundation::Gen_NullToString(f["UNITCODE"].Value());
      line.tqsId = f["TQSID"].Value().toInt32();
    }
    found.push_back(std::move(line));
  }
  foundation::CloseRecordset(lines);
  return found;
}

// The ERP's status of the line's position; nothing when the ERP could not be asked (logged
// there). The inquiry uses no requisition database: what it raises comes from the ERP road.
std::optional<int16_t> erpLineStatus(SentLine& line) {
  try {
    db::RecoverableRegion region;
    DictionaryPtr status =
        fulfilment::ERPIntegration_WHOrderStatusRetrieval(line.order, line.position, line.unit, line.tqsId);
    if (!status || !status->Exists(Variant("LineStatus"))) return std::nullopt;
    return status->Item(Variant("LineStatus")).toInt16();
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

}  // namespace

int32_t RequisitionT::CloseRequisitionsWH(std::string& iWOBeforeDate, std::string& iUserID, Variant& i_vReqSuccessful) {
  return inCall(*this, [&]() -> int32_t {
    db::RecordsetPtr row;
    db::ConnectionPtr connection;
    return foundation::withTrap(
        {"Stovial.RequisitionT.CloseRequisitionsWH", {}, [&] { foundation::closeAll(row, connection); }, true},
        [&]() -> int32_t {
          DateValue before = closingDate(iWOBeforeDate);
          const db::SqlFormat& sql = db::sqlFormat();
          std::vector<SentLine> lines = sentLines(iUserID, before);
          // The ERP is asked with no database lock held (an SQLite read holds the write lock).
          std::vector<const SentLine*> closable;
          for (SentLine& line : lines) {
            endReadOnlySessions();
            if (!line.ordered || erpLineStatus(line) == kClosableStatus) closable.push_back(&line);
          }

          // The closes in this transaction: the baskets' locks in ascending id, then each line
          // re-read under them and closed only while it is still in 25.
          std::set<int32_t> baskets;
          for (const SentLine* line : closable) baskets.insert(Variant(line->requisitionId).toInt32());
          for (int32_t id : baskets) lockBasket(id);
          connection = foundation::getConnection();
          int32_t closed = 0;
          for (const SentLine* line : closable) {
            row = foundation::SQL_GetWritableRecordset(
                "SELECT " + lineColumnList() +
                    " FROM REQUISITIONLINE WHERE REQUISITIONID = " + sql.Number(Variant(line->requisitionId)) +
                    " AND REQUISITIONLINENUMBER = " + sql.Number(Variant(line->lineNumber)) +
                    " AND LINESTATUS = " + sql.Number(kSent),
                connection, db::ado::adLockOptimistic);
            if (!row->Eof()) {
              workflow::HandleStateTransitionWH(iUserID, row, kSent, kClosed);
              ++closed;
            }
            foundation::closeAll(row);
          }
          if (!lines.empty() && !i_vReqSuccessful.isMissing()) {
            VariantArray list(std::vector<VariantArray::Bounds>{{0, static_cast<int32_t>(lines.size())}, {0, 3}});
            for (size_t i = 0; i < lines.size(); ++i) {
              const std::string* keys[] = {&lines[i].requisitionId, &lines[i].prefix, &lines[i].lineNumber};
              for (int32_t c = 0; c < 3; ++c) list.at(static_cast<int32_t>(i), c) = Variant(*keys[c]);
            }
            i_vReqSuccessful = Variant(std::move(list));
          }
          foundation::closeAll(connection);
          // Kept after every inquiry: an inquiry that failed voted abort for this object in its
          // trap, and this later complete vote overrides it, so the closes written commit.
          foundation::MTS_SetComplete();
          return closed;
        });
  });
}

}  // namespace stovial::records
