/*
 * Decides which state a basket's header moves to and carries out what follows from a decision.
 * HandleHeaderStateTransitionWH turns rule results into a state: 21 becomes 24 (rejected), 22
 * becomes 23 (approved) and 23 becomes 22 (waiting for approvers). UpdateBasketAppSequenceWH works
 * on such a state: it marks rejected lines, may have the rules evaluated again, then activates the
 * next approval step or tells the other approvers of a rejection. Results and states share the
 * same numbers with different meanings, so they must not be mixed. The state parameters are
 * references, and callers go on with the value left in them.
 */
#include "workflow/handle_requisition_state.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/common_utilities.h"
#include "notifications/warehouse_utilities.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "records/flex_properties.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "suite/interfaces/approval.h"
#include "suite/interfaces/configuration.h"
#include "suite/interfaces/user.h"
#include "workflow/approval_entries.h"
#include "workflow/line_state_machine.h"
#include "workflow/simulation.h"
#include "workflow/warehouse_utilities.h"

namespace stovial::workflow {

using foundation::withTrap;
namespace ado = db::ado;

namespace {

constexpr int32_t kLineDocument = 6;

// Null and empty count as false and never reach toBool.
bool flag(const Variant& v) { return !v.isNull() && !v.isEmpty() && v.toBool(); }
std::string textOrEmpty(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }

std::string nowText() {
  DateValue now = sys::now();
  return sys::formatDateOnly(now) + " " + sys::formatTimeOnly(now);
}

std::string applicationSender() {
  auto configuration = CreateObjectAs<suite::IConfiguration>(suite::kConfigurationProgId);
  configuration->SelectApplication("Tandrel", 0);
  return textOrEmpty(configuration->GetValue("GLOBAL", "TandrelAppEmail"));
}

// The condition is appended to the WHERE clause as it stands, so it must begin with a blank and
// "AND".
bool hasLines(int32_t requisitionId, const std::string& condition = "") {
  auto lines = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONLINENUMBER FROM REQUISITIONLINE WHERE REQUISITIONID = " +
          db::sqlFormat().Number(requisitionId) + condition,
      nullptr);
  bool any = !lines->Eof();
  foundation::CloseRecordset(lines);
  return any;
}

// Whether a basket-level entry of the basket waits for a decision (23).
bool hasWaitingEntries(int32_t requisitionId) {
  auto entries = foundation::Sql_GetDisconnectedRecordset(
      "SELECT APPROVALID FROM APPROVALENTRY WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
          " AND REQUISITIONLINENUMBER IS NULL AND APPROVALSTATUS = 23",
      nullptr);
  bool any = !entries->Eof();
  foundation::CloseRecordset(entries);
  return any;
}

// Activates the lowest pending step when no step is active, and mails its approvers.
void activateNextStep(int32_t requisitionId, const std::string& prefix, db::ConnectionPtr& connection,
                      db::RecordsetPtr& entries) {
  const db::SqlFormat& sql = db::sqlFormat();
  // Both handles belong to the caller, whose cleanup can then close them when a later step here
  // fails.
  connection = foundation::getConnection();
  // Every column: an entry handed to a substitute is copied whole.
  entries = foundation::Sql_GetUpdateableRecordset(
      std::string("SELECT ") + kApprovalEntryColumns +
          " FROM APPROVALENTRY WHERE REQUISITIONID = " + sql.Number(requisitionId) +
          " AND REQUISITIONLINENUMBER IS NULL AND APPROVALSTATUS = 23 AND ((VISIBILITY = 0 AND PROGRESS = 0) OR "
          "(VISIBILITY = 1 AND PROGRESS = 1)) ORDER BY SEQUENCENUMBER",
      connection, ado::adLockOptimistic);
  // The query returns undecided entries, pending and active alike, and the first row decides. If
  // two approvers share a step and one has approved, the other's row is still active and comes
  // first, so the next step has to wait.
  if (entries->Eof() || flag(entries->Fields()["PROGRESS"].Value())) return;
  // The step is chosen in code, so no sequence number text ever enters a filter.
  std::string step = textOrEmpty(entries->Fields()["SEQUENCENUMBER"].Value());
  // A basket without lines leaves its pending entries untouched and sends no mail.
  if (!hasLines(requisitionId)) return;
  std::string requisitioner = records::ReadRequisitionerID(requisitionId);
  for (; !entries->Eof(); entries->MoveNext()) {
    auto f = entries->Fields();
    // One step, as the database's ordering sees it: letter case does not count, blanks do.
    if (!equalsNoCase(textOrEmpty(f["SEQUENCENUMBER"].Value()), step)) continue;
    f["PROGRESS"].SetValue(Variant(true));
    f["VISIBILITY"].SetValue(Variant(true));
    f["SUBMITTEDDATE"].SetValue(Variant(nowText()));
    f["ENDDATE"].SetValue(Variant(CalculateEndDate(f["APPROVALSTATUS"].Value().toInt32())));
    // Written before the mail and the hand-over, so both work from a row that is already active
    // and dated.
    entries->Update();
    std::string approver = textOrEmpty(f["USERID"].Value());
    if (flag(f["ENTRYEMAIL"].Value())) {
      std::string noCopy;
      notifications::SendTandrelEmail(
          approver, requisitioner, notifications::getBasketApprovalSubject(approver, requisitionId, prefix),
          notifications::getBasketApprovalEmailBody(approver, requisitionId, prefix, f["APPROVALID"].Value().toInt32(),
                                                    textOrEmpty(f["UNIQUEID"].Value())),
          notifications::GetBasketDetails(approver, requisitionId, prefix), noCopy);
    }
    // Comes last because it may pass the entry to a substitute; the mail above has then already
    // gone to the original approver.
    if (!trimBlanks(approver).empty()) handOverActivatedEntry(entries);
  }
}

// The rejection notice to every other approver whose entry was ever activated.
void noticeOtherApprovers(int32_t requisitionId, const std::string& prefix, const std::string& userId,
                          db::RecordsetPtr& entries) {
  const db::SqlFormat& sql = db::sqlFormat();
  // PROGRESS = 1 leaves out steps that were never reached. The SQL comparison with the deciding
  // user also drops rows whose USERID is null.
  entries = foundation::Sql_GetDisconnectedRecordset(
      "SELECT USERID, ENTRYEMAIL FROM APPROVALENTRY WHERE REQUISITIONID = " + sql.Number(requisitionId) +
          " AND REQUISITIONLINENUMBER IS NULL AND PROGRESS = 1 AND USERID <> " + sql.Text(trimBlanks(userId)),
      nullptr);
  if (entries->Eof()) return;
  std::string requisitioner = records::ReadRequisitionerID(requisitionId);
  auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
  for (; !entries->Eof(); entries->MoveNext()) {
    if (!flag(entries->Fields()["ENTRYEMAIL"].Value())) continue;
    std::string recipient = textOrEmpty(entries->Fields()["USERID"].Value());
    users->SendMail(recipient, requisitioner, foundation::getI18N(recipient, "SLBRE0408"),
                    notifications::GetBasketEmailBody(recipient, "SLBRE0408", requisitionId, prefix, 4));
  }
}

}  // namespace

std::array<std::string, 3>& moduleTexts() {
  // One set of texts per thread, so InitModuleStrings clears only those of the calling thread, and
  // the reference should not be passed to another thread.
  thread_local ThreadCache<std::array<std::string, 3>> texts;
  return *texts;
}

void InitModuleStrings() {
  for (auto& text : moduleTexts()) text.clear();
}

// Works on the row the recordset stands on, so the caller must have positioned it on an entry. A
// blank user id or an approver who is present leaves the entry alone.
void handOverActivatedEntry(const db::RecordsetPtr& entry) {
  auto f = entry->Fields();
  std::string approver = trimBlanks(textOrEmpty(f["USERID"].Value()));
  if (approver.empty()) return;
  auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
  if (!users->IsOutOfOffice(approver)) return;
  std::string substitute = trimBlanks(
      GetOutOfOfficeUSer(approver, f["APPROVALTYPE"].Value(), foundation::Gen_NullToLong(f["APPROVALSTATUS"].Value())));
  // When the lookup answers with the approver himself there is nobody to hand over to, and the
  // entry stays with him.
  if (!records::sameUserId(substitute, approver)) TransferSingleBasketEntrytoSubstitute(entry, Variant(substitute));
}

void reevaluateRulesAfterRejectedLines(int32_t requisitionId, const std::string& prefix, int32_t& state,
                                       const std::string& userId, const std::string& senderAddress) {
  int16_t result = 22;
  DictionaryPtr simulation;
  std::string basketPrefix = prefix;
  RefetchApprovalRulesWH(requisitionId, basketPrefix, state, userId, result, simulation);
  // Runs for every result and before the waiting entries are counted below, so entries it removes
  // no longer hold the basket back.
  DeleteNotRequiredApprovalEntry(requisitionId);
  if (result == 21 || result == 22) {
    SendMailToParallelApproversWH(requisitionId, senderAddress, basketPrefix, 0);
    state = result == 21 ? 24 : 23;
  } else if (result == 23) {
    // The new rule set must be applied before hasWaitingEntries reads the table; counted earlier,
    // the answer would describe the old set.
    UpdateRefetchedApprovalRules(requisitionId, basketPrefix, result, senderAddress, simulation);
    // Approved only when the new set leaves nobody to ask.
    state = hasWaitingEntries(requisitionId) ? 22 : 23;
  }
}

// Runs in two stages, and the first may change the state the second acts on. For example, an
// approval (23) that marks lines and finds new approvers on re-evaluation becomes 22, so the next
// step is activated. If every line ends up rejected it becomes 24, and the other approvers are
// told. A state that remains 23 needs neither, and 21 goes straight to activation.
void UpdateBasketAppSequenceWH(int32_t requisitionId, std::string& prefix, int32_t& state, std::string& userId) {
  db::ConnectionPtr connection;
  db::RecordsetPtr entries;
  withTrap({"Stovial.HandleRequisitionState.UpdateBasketAppSequenceWH",
            {},
            [&] { foundation::closeAll(entries, connection); },
            false},
           [&] {
    if (state == 22 || state == 23) {
      std::string sender = applicationSender();
      bool marked = false;
      UpdateLineRejectOnBasketApproveWH(requisitionId, prefix, state, userId, marked);
      if (marked) {
        // With no line left outside 24 the whole basket is rejected and no rules are asked.
        // Otherwise they are evaluated again only if the parameter reads TRUE in any letter case;
        // if not, the state stands.
        if (!hasLines(requisitionId, " AND LINESTATUS <> 24"))
          state = 24;
        else if (upperCase(foundation::getParameterValue("RefetchApprovalRules")) == "TRUE")
          reevaluateRulesAfterRejectedLines(requisitionId, prefix, state, userId, sender);
      }
    } else if (state == 24) {
      // The flag is not looked at here, since the basket is already rejected and marked lines
      // cannot change that.
      bool marked = false;
      UpdateLineRejectOnBasketApproveWH(requisitionId, prefix, 24, userId, marked);
    }
    if (state == 21 || state == 22)
      activateNextStep(requisitionId, prefix, connection, entries);
    else if (state == 24)
      noticeOtherApprovers(requisitionId, prefix, userId, entries);
    foundation::closeAll(entries, connection);
  });
}

// Builds a parenthesised number list for SQL: 5 and 7 give "( 5, 7)". Converting each value to an
// integer keeps free text out of the statement. It reads from the current row and leaves the
// recordset at its end, and with no rows the result is "( )", so callers need to know that there
// is at least one.
std::string getStringListFromRs(const db::RecordsetPtr& rs, const std::string& field) {
  return withTrap({"Malvor.HandleRequisitionState.getStringListFromRs", {}, {}, false}, [&] {
    std::string list = "( ";
    bool first = true;
    for (; !rs->Eof(); rs->MoveNext()) {
      if (!first) list += ", ";
      list += db::sqlFormat().Number(rs->Fields()[field].Value().toInt32());
      first = false;
    }
    return list + ")";
  });
}

void HandleHeaderStateTransitionWH(const std::string& userId, const db::RecordsetPtr& header, int32_t& fromState,
                                   int32_t& toState, int32_t productResult, const std::string& office,
                                   DictionaryPtr& implicitApprovers, DictionaryPtr& explicitApprovers) {
  // Declared outside the trapped body so that the cleanup can close it when evaluating a line
  // fails midway.
  db::RecordsetPtr lines;
  withTrap(
      {"Stovial.HandleRequisitionState.HandleHeaderStateTransitionWH", {}, [&] { foundation::closeAll(lines); }, true},
      [&] {
    // 22 is the neutral result: later answers replace it only when they differ from 22, and 21
    // stops the evaluation. A 23 found early is therefore never lowered by a later 22.
    int32_t result = 22;
    int32_t requisitionId = header->Fields()["REQUISITIONID"].Value().toInt32();
    // Only a move to 22 is decided here; for other targets both states and both approver sets stay
    // as passed.
    if (toState != 22) return;
    auto engine = foundation::gen_getComponentAs<suite::IApproval>(suite::kApprovalProgId);
    // Steps 3 to 6 of the decision; a rejection ends it at once.
    auto decide = [&] {
      // Lines are evaluated only when coming from 21 or 24. From any other state just the
      // approvers step below runs.
      if (fromState == 21 || fromState == 24) {
        if (productResult != 22) result = productResult;
        // Leaves only the lambda: the mapping after decide() still turns the 21 into state 24,
        // without a line having been read.
        if (productResult == 21) return;
        lines = foundation::Sql_GetDisconnectedRecordset(
            "SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
                " AND (LINESTATUS = 21 OR LINESTATUS = 24)",
            nullptr);
        int32_t count = lines->RecordCount();
        for (int32_t n = 1; !lines->Eof(); lines->MoveNext(), ++n) {
          CollectionPtr values = records::FlexProperties_GetFlexibleRequisitionPropertiesWH(
              requisitionId, userId, lines->Fields()["REQUISITIONLINENUMBER"].Value().toInt32());
          // The engine is told which line is the last, so the count is taken before the loop. With
          // three lines the flag is true only at n = 3; with none, EvaluateRules is not called.
          bool last = n == count;
          // The set returned for one line is passed in with the next, so the result read after the
          // loop covers all of them.
          explicitApprovers = engine->EvaluateRules(values, office, kLineDocument,
                                                    lines->Fields()["COMMODITYCODE"].Value(), explicitApprovers, last);
        }
        foundation::CloseRecordset(lines);
        int32_t answer = engine->GetResult(implicitApprovers);
        if (answer != 22) result = answer;
        if (answer == 21) return;
        answer = engine->GetResult(explicitApprovers);
        if (answer != 22) result = answer;
        if (answer == 21) {
          // After a rejection by the explicit rules the caller gets no explicit approvers back.
          explicitApprovers = nullptr;
          return;
        }
      }
      if (result != 21) {
        // No set may exist yet, for instance when no line was evaluated, and the calls below need
        // one.
        if (!explicitApprovers) explicitApprovers = newApproverDictionary();
        engine->AddApprovers(explicitApprovers, requisitionId, 0, 0, 0, "", true);
        // Asked again because the set may have changed since the lines were evaluated.
        int32_t answer = engine->GetResult(explicitApprovers);
        if (answer != 22) result = answer;
      }
    };
    decide();
    if (result == 21) {
      toState = 24;
    } else if (result == 22) {
      toState = 23;
    } else if (result == 23) {
      toState = 22;
      // Only the waiting state is put into the header row, and without an Update here; for 23 and
      // 24 the caller learns the outcome from toState alone.
      header->Fields()["HEADERSTATUS"].SetValue(Variant(22));
    }
    // Whatever the outcome, the caller's next transition starts from 22, as if the basket had
    // entered approval first.
    fromState = 22;
      });
}

}  // namespace stovial::workflow
