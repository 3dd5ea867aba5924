/*
 * Checks whether an approver's basket-level entry can still be acted on, and withdraws the
 * parallel entries of other approvers once one of them has acted. The open-entry test is a piece
 * of SQL, which the check completes with an approval id before comparing the basket's prefix in
 * code. The withdrawal finds the acting approver's step and rule, selects the other undecided
 * entries with the same pair, mails their approvers if a decision was passed, and then clears
 * VISIBILITY. That flag links the two halves: an entry hidden here no longer meets the open-entry
 * condition.
 */
#include "workflow/requisition_utilities.h"

#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/warehouse_utilities.h"
#include "platform/db/sql_format.h"
#include "platform/text.h"
#include "records/requisition_tables.h"
#include "suite/interfaces/user.h"
#include "workflow/line_state_machine.h"

namespace stovial::workflow {

using foundation::withTrap;
namespace ado = db::ado;

namespace {

constexpr const char* kVisibilityLabel = "Stovial.RequisitionUtilities.UpdateBasketVisibilityWH";

// Missing, empty and null all count as not given; a zero-length string still counts as given.
bool given(const Variant& v) { return !v.isMissing() && !v.isEmpty() && !v.isNull(); }

}  // namespace

std::string openEntryCondition(int32_t requisitionId, const std::string& userId) {
  const db::SqlFormat& sql = db::sqlFormat();
  const std::string id = sql.Number(requisitionId);
  // The text starts with a blank and ends in a closed subquery, so a caller can put it straight
  // after WHERE and append further AND terms.
  return " REQUISITIONID = " + id + " AND REQUISITIONLINENUMBER IS NULL AND USERID = " + sql.Text(userId) +
         " AND PROGRESS = 1 AND VISIBILITY = 1 AND (APPROVALSTATUS = 23 OR APPROVALSTATUS = 24)"
         " AND REQUISITIONID IN (SELECT REQUISITIONID FROM REQUISITIONHEADER WHERE HEADERSTATUS = 22"
         " AND REQUISITIONID = " +
         id + ")";
}

// The query settles entry, user and states; the prefix is compared afterwards against the stored
// header, so a right approval id with a wrong prefix still yields false.
bool isOpenEntry(int32_t requisitionId, const std::string& prefix, int32_t approvalId, const std::string& userId) {
  db::RecordsetPtr rs;
  return withTrap({"Stovial.RequisitionUtilities.isOpenEntry", {}, [&] { foundation::closeAll(rs); }, false}, [&] {
    rs = foundation::Sql_GetDisconnectedRecordset("SELECT APPROVALID FROM APPROVALENTRY WHERE" +
                                                      openEntryCondition(requisitionId, userId) +
                                                      " AND APPROVALID = " + db::sqlFormat().Number(approvalId),
                                                  nullptr);
    bool open = !rs->Eof();
    foundation::CloseRecordset(rs);
    if (!open) return false;
    StoredBasket basket = readStoredBasket(requisitionId);
    return basket.exists && records::samePrefix(Variant(basket.prefix), prefix);
  });
}

void UpdateBasketVisibilityWH(int32_t requisitionId, const std::string& userId, const Variant& description,
                              const Variant& action) {
  db::ConnectionPtr connection;
  db::RecordsetPtr own, alternatives, lines;
  withTrap({kVisibilityLabel, {}, [&] { foundation::closeAll(own, alternatives, lines, connection); }, true}, [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    const std::string id = sql.Number(requisitionId);
    const std::string user = trimBlanks(userId);
    // There is no APPROVALSTATUS filter here, so the approver's own entry is found even when its
    // decision is already stored.
    own = foundation::Sql_GetDisconnectedRecordset(
        "SELECT SEQUENCENUMBER, APPROVALID, DESCRIPTION FROM APPROVALENTRY WHERE REQUISITIONID = " + id +
            " AND REQUISITIONLINENUMBER IS NULL AND VISIBILITY = 1 AND USERID = " + sql.Text(user) +
            " ORDER BY SEQUENCENUMBER",
        nullptr);
    std::string sequence, rule = given(description) ? description.toText() : "";
    int32_t approvalId = 0;
    // The approver's entry of the rule named, else the first.
    bool fallback = false;
    // With rule B given and rows A (step 1) and B (step 2), A is kept as fallback, then B
    // overwrites it and ends the loop. If no row matches, the first row's step and id stay, but
    // `rule` remains the description passed in. Without a description the first row supplies all
    // three.
    for (; !own->Eof(); own->MoveNext()) {
      auto f = own->Fields();
      std::string entryRule = foundation::Gen_NullToString(f["DESCRIPTION"].Value());
      bool named = given(description) && trimBlanks(entryRule) == trimBlanks(rule);
      if (fallback && !named) continue;
      sequence = foundation::Gen_NullToString(f["SEQUENCENUMBER"].Value());
      approvalId = foundation::Gen_NullToLong(f["APPROVALID"].Value());
      if (!given(description)) rule = entryRule;
      if (!given(description) || named) break;
      fallback = true;
    }
    foundation::CloseRecordset(own);

    connection = foundation::getConnection();
    // The connection must stay open until the last Update below, since the rows are changed
    // through this recordset.
    alternatives = foundation::Sql_GetUpdateableRecordset(
        "SELECT APPROVALID, USERID, VISIBILITY FROM APPROVALENTRY WHERE VISIBILITY = 1 AND REQUISITIONID = " + id +
            " AND REQUISITIONLINENUMBER IS NULL AND (APPROVALSTATUS = 23 OR APPROVALSTATUS = 24) AND "
            "SEQUENCENUMBER = " +
            sql.Text(trimBlanks(sequence)) + " AND DESCRIPTION = " + sql.Text(trimBlanks(rule)) + " AND USERID <> " +
            sql.Text(user) + " AND APPROVALID <> " + sql.Number(approvalId),
        connection, ado::adLockOptimistic);
    // With nothing to hide, the method returns here without casting a vote of its own.
    if (alternatives->Eof()) {
      foundation::closeAll(alternatives, connection);
      return;
    }
    if (given(action)) {
      lines = foundation::Sql_GetDisconnectedRecordset(
          "SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = " + id + " ORDER BY REQUISITIONLINENUMBER", nullptr);
      // This runs before any mail or update, so a basket without lines leaves every alternative
      // visible.
      if (lines->Eof()) {
        foundation::closeAll(alternatives, lines, connection);
        foundation::MTS_SetAbort();
        foundation::Err_HandleError(kVisibilityLabel);
        return;
      }
      int32_t decision = action.toInt32();
      // An action other than 22 or 21 sends no mail, but the alternatives are still hidden below.
      const char* label = decision == 22 ? "SLBRE0407" : decision == 21 ? "SLBRE0408" : nullptr;
      if (label) {
        auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
        // Each alternative hears of the decision that hid it, line by line, in its own language.
        for (; !alternatives->Eof(); alternatives->MoveNext()) {
          std::string recipient = foundation::Gen_NullToString(alternatives->Fields()["USERID"].Value());
          // The line set is rewound for each recipient: two alternatives and three lines make six
          // mails.
          for (lines->MoveFirst(); !lines->Eof(); lines->MoveNext()) {
            Variant body = notifications::GetLineApproverMailBody(
                recipient, label, requisitionId,
                foundation::Gen_NullToString(lines->Fields()["REQUISITIONERPREFIX"].Value()),
                lines->Fields()["REQUISITIONLINENUMBER"].Value().toInt32(), lines);
            users->SendMail(recipient, userId, foundation::getI18N(recipient, label), body.toText());
          }
        }
      }
      foundation::CloseRecordset(lines);
    }
    // The mail loop leaves the cursor at the end, hence the rewind; the Eof check above ensures
    // there is a first row.
    for (alternatives->MoveFirst(); !alternatives->Eof(); alternatives->MoveNext()) {
      alternatives->Fields()["VISIBILITY"].SetValue(Variant(false));
      alternatives->Update();
    }
    foundation::closeAll(alternatives, connection);
    foundation::MTS_SetComplete();
  });
}

}  // namespace stovial::workflow
