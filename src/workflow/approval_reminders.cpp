// The reminder sweep: the approval request mailed again, marked as a reminder, to approvers of
// active entries whose working-day due date has passed (or to every active approver of one
// basket). Each reminded entry is a unit of work holding its mail and its ALERT flag; the
// selection only reads, and a failure for one entry goes to the operator log while the sweep
// goes on.
#include <cmath>
#include <string>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_sql.h"
#include "notifications/common_utilities.h"
#include "notifications/warehouse_utilities.h"
#include "platform/db/recoverable_region.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_utilities.h"

namespace stovial::records {

namespace {

constexpr const char* kLabel = "Stovial.Requisition.SendAppprovalReminderWH";

// What one selected entry carries into its unit.
struct DueEntry {
  int32_t requisitionId = 0;
  std::string prefix;  // as stored
  DateValue submitted;
  std::string approver;
  int32_t approvalId = 0;
  std::string uniqueId;
  int32_t dueDays = 0;
  std::string requisitioner;
};

// What an entry must still be to be reminded: an active, visible step awaiting a decision (23) or
// handed to a substitute (24), of a basket being approved.
std::string activeEntry(const std::string& entry) {
  return entry + ".PROGRESS = 1 AND " + entry + ".VISIBILITY = 1 AND " + entry + ".APPROVALSTATUS IN (23, 24)";
}
std::string beingApproved(const std::string& header) {
  return header + ".HEADERSTATUS = " + std::to_string(static_cast<int32_t>(MalvorStateWH::BeingApprovedWH));
}

// The sweep's entries (no basket given) or the active entries of one basket's current revision.
std::string selection(const db::Dialect& dialect, std::optional<int32_t> requisitionId) {
  std::string sql =
      "SELECT AE.REQUISITIONID, AE.REVISION, AE.REQUISITIONERPREFIX, AE.SUBMITTEDDATE, AE.USERID AS APPROVER, "
      "AE.APPROVALID, AE.UNIQUEID, AE.APPROVALSTATUS, RH.DUEAPPROVALDAYS, RH.USERID AS REQUISITIONER "
      "FROM APPROVALENTRY AE, REQUISITIONHEADER RH WHERE AE.REQUISITIONID = RH.REQUISITIONID AND " +
      activeEntry("AE") + " AND " + beingApproved("RH");
  if (requisitionId)
    return sql + " AND AE.REVISION = RH.REVISION AND RH.REQUISITIONID = " + db::sqlFormat().Number(*requisitionId);
  // A larger number of days counts as never due, so that no header's value can overflow the
  // date arithmetic.
  return sql + " AND AE.ALERT = 0 AND RH.DUEAPPROVALDAYS BETWEEN 1 AND " + std::to_string(notifications::kMaxDueDays) +
         " AND " + dialect.addDays("AE.SUBMITTEDDATE", "RH.DUEAPPROVALDAYS") + " <= getdate()";
}

std::vector<DueEntry> selectedEntries(std::optional<int32_t> requisitionId) {
  db::ConnectionPtr connection = foundation::getConnection();
  db::RecordsetPtr rs =
      foundation::Sql_GetDisconnectedRecordset(selection(connection->dialect(), requisitionId), connection);
  foundation::Sql_CloseConnection(connection);
  std::vector<DueEntry> entries;
  for (; !rs->Eof(); rs->MoveNext()) {
    auto f = rs->Fields();
    DueEntry entry;
    entry.requisitionId = f["REQUISITIONID"].Value().toInt32();
    entry.prefix = foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value());
    entry.approver = foundation::Gen_NullToString(f["APPROVER"].Value());
    entry.approvalId = f["APPROVALID"].Value().toInt32();
    entry.uniqueId = foundation::Gen_NullToString(f["UNIQUEID"].Value());
    entry.requisitioner = foundation::Gen_NullToString(f["REQUISITIONER"].Value());
    // Read as they come; a value that does not convert fails that entry alone, in its unit.
    Variant submitted = f["SUBMITTEDDATE"].Value(), days = f["DUEAPPROVALDAYS"].Value();
    if (!submitted.isNull()) entry.submitted = submitted.toDate();
    if (!days.isNull()) entry.dueDays = days.toInt32();
    entries.push_back(std::move(entry));
  }
  foundation::CloseRecordset(rs);
  return entries;
}

// Whether the working-day due date has passed: today or earlier, by calendar day.
bool isDue(const DueEntry& entry) {
  DateValue due = notifications::GetRequiredDate(entry.submitted, entry.dueDays);
  return std::floor(sys::today().days) - std::floor(due.days) >= 0;
}

// One entry, inside its unit of work: under the basket's lock, flagged and mailed only while it
// still is an active entry of a basket being approved (and, in the sweep, not yet reminded).
bool remind(const DueEntry& entry, bool sweep) {
  if (sweep && !isDue(entry)) return false;
  lockBasket(entry.requisitionId);
  const db::SqlFormat& sql = db::sqlFormat();
  int32_t flagged = 0;
  db::ConnectionPtr connection = foundation::getConnection();
  connection->Execute("UPDATE APPROVALENTRY SET ALERT = 1 WHERE APPROVALID = " + sql.Number(entry.approvalId) +
                          (sweep ? " AND ALERT = 0" : "") + " AND " + activeEntry("APPROVALENTRY") +
                          " AND EXISTS (SELECT 1 FROM REQUISITIONHEADER RH WHERE RH.REQUISITIONID = "
                          "APPROVALENTRY.REQUISITIONID AND " +
                          beingApproved("RH") + ")",
                      &flagged, db::ado::adExecuteNoRecords);
  foundation::Sql_CloseConnection(connection);
  if (flagged == 0) return false;
  std::string body = notifications::getBasketApprovalEmailBody(entry.approver, entry.requisitionId, entry.prefix,
                                                               entry.approvalId, entry.uniqueId);
  std::string details = notifications::GetBasketDetails(entry.approver, entry.requisitionId, entry.prefix);
  std::string subject = notifications::getApprovalReminderSubject(entry.approver, entry.requisitionId, entry.prefix);
  std::string noCopy;
  notifications::SendTandrelEmail(entry.approver, entry.requisitioner, subject, body, details, noCopy);
  return true;
}

}  // namespace

int32_t ReminderReport::count(ReminderOutcome::Kind kind) const {
  int32_t n = 0;
  for (const ReminderOutcome& entry : entries)
    if (entry.kind == kind) ++n;
  return n;
}

void Requisition::SendAppprovalReminderWH(std::optional<int32_t> i_lReqID) {
  ReminderReport report;
  SendAppprovalReminderWH(i_lReqID, report);
}

void Requisition::SendAppprovalReminderWH(std::optional<int32_t> i_lReqID, ReminderReport& report) {
  return inCall(*this, [&] {
    std::optional<int32_t> requisitionId = i_lReqID && *i_lReqID != 0 ? i_lReqID : std::nullopt;
    std::vector<DueEntry> entries;
    try {
      db::RecoverableRegion region;  // a caller's transaction goes on without the reminders
      entries = selectedEntries(requisitionId);
    } catch (const AutomationError& e) {
      report.selectionFailure = oneLine(e.description());
      reportToOperator(kLabel,
                       "No approval reminder was sent: the entries could not be selected: " + report.selectionFailure);
      return;
    }
    for (const DueEntry& entry : entries) {
      ReminderOutcome outcome;
      outcome.approvalId = entry.approvalId;
      outcome.label = basketLabel(entry.requisitionId, Variant(entry.prefix));
      outcome.approver = entry.approver;
      try {
        bool sent = false;
        if (!runInNewTransaction([&] { sent = remind(entry, !requisitionId); }))
          throw AutomationError(kReminderFailed, kLabel, "The reminder's unit of work voted abort");
        if (sent) outcome.kind = ReminderOutcome::Kind::Sent;
      } catch (const AutomationError& e) {
        outcome.kind = ReminderOutcome::Kind::Failed;
        outcome.text = oneLine(e.description());
        reportToOperator(kLabel, "The reminder of approval entry " + std::to_string(entry.approvalId) + " of basket " +
                                     outcome.label + " to " + entry.approver + " was not sent: " + outcome.text);
      }
      report.entries.push_back(std::move(outcome));
    }
  });
}

}  // namespace stovial::records
