/*
 * Carries a basket from one workflow state to the next: the target state picks which lines move,
 * which mails go out and what is logged, and the header row is saved after the lines. Line changes
 * are gathered in an editable recordset and written as one batch; a rejection first runs each
 * undecided line through HandleStateTransitionWH, which may save rows itself. Cancelling ends with
 * a notice to the approvers found in the stored approval entries. When a state switch fails, its
 * recordset and connection are closed and the error goes on to the caller, so the completion vote
 * is reached only on success.
 */
#include "workflow/header_transitions.h"

#include <set>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/common_utilities.h"
#include "notifications/warehouse_utilities.h"
#include "platform/db/sql_format.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/user.h"
#include "workflow/line_state_machine.h"

namespace stovial::workflow {

using foundation::withTrap;
namespace ado = db::ado;

namespace {

constexpr int32_t kRequisitionerRole = 3;
constexpr int32_t kApproverRole = 4;

int32_t stateOf(const db::RecordsetPtr& lines) {
  return foundation::Gen_NullToLong(lines->Fields()["LINESTATUS"].Value());
}

// The owner's notice about the basket, sent by and to the owner.
void mailOwner(const std::string& owner, const char* subjectLabel, const char* bodyLabel, int32_t requisitionId,
               const std::string& prefix) {
  auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
  users->SendMail(owner, owner, foundation::getI18N(owner, subjectLabel),
                  notifications::GetBasketEmailBody(owner, bodyLabel, requisitionId, prefix, kRequisitionerRole));
}

// Lines the switches to 21-24 move: none that was sent, closed or cancelled.
bool stillInWorkflow(int32_t lineState) { return lineState != 25 && lineState != 26 && lineState != 28; }
// ... and of those, the lines a rejection has not settled.
bool awaitingDecision(int32_t lineState) { return stillInWorkflow(lineState) && lineState != 24; }

void setHeaderState(const db::RecordsetPtr& header, int32_t state) {
  header->Fields()["HEADERSTATUS"].SetValue(Variant(state));
  records::UpdateRecordset(header);
}

}  // namespace

// `header` must stand on the basket's row and be updateable, since the new state is written into
// it. `fromState` matters only for target 23.
void UpdateHeaderAndLineStatusWH(int32_t requisitionId, const std::string& prefix, const std::string& owner,
                                 int32_t fromState, int32_t toState, const db::RecordsetPtr& header,
                                 const std::string& mailRecipient) {
  const std::string& told = mailRecipient.empty() ? owner : mailRecipient;
  db::ConnectionPtr connection;
  db::RecordsetPtr lines;
  // No trap of its own: the calling operation's trap reports; this closes what it opened.
  try {
    // Assigns the variables declared outside the try block, so both closing paths can reach what
    // was opened here.
    auto openLines = [&] {
      connection = foundation::getConnection();
      lines = foundation::Sql_GetUpdateableRecordset(
          "SELECT " + records::lineColumnList() + " FROM REQUISITIONLINE WHERE REQUISITIONID = " +
              db::sqlFormat().Number(header->Fields()["REQUISITIONID"].Value().toInt32()),
          connection, ado::adLockBatchOptimistic);
    };
    // Sets the state of the lines `moves` accepts and saves them in one batch.
    auto setLines = [&](int32_t state, bool (*moves)(int32_t)) {
      // For example, lines in 21, 24 and 25 end as 21, 21 and 25 when the target is 21, because a
      // rejected line reopens. With target 22 they end as 22, 24 and 25, because the rejection
      // stands.
      openLines();
      for (; !lines->Eof(); lines->MoveNext())
        if (moves(stateOf(lines))) lines->Fields()["LINESTATUS"].SetValue(Variant(state));
      lines->UpdateBatch(ado::adAffectAll);
    };
    switch (toState) {
      case 21:
        setLines(21, stillInWorkflow);
        setHeaderState(header, 21);
        break;
      case 22:
        setLines(22, awaitingDecision);
        setHeaderState(header, 22);
        break;
      case 23:
        // Coming from any other state, the lines keep their states and the owner gets no approval
        // mail; the header change and the log entry still happen.
        if (fromState == 22) {
          setLines(23, awaitingDecision);
          mailOwner(told, "SLBRE0407", "SLBRE0407", requisitionId, prefix);
        }
        setHeaderState(header, 23);
        records::InsertRequisitionLog(requisitionId, 23, Variant::missing(), Variant::missing(), true);
        break;
      case 24:
        mailOwner(told, "SLBRE0409", "SLBRE0408", requisitionId, prefix);
        openLines();
        for (; !lines->Eof(); lines->MoveNext()) {
          int32_t state = stateOf(lines);
          // A line in 21 or 22 that has a product also passes the product test in there, which can
          // add an approval entry and a mail of its own before the line ends in 24.
          if (awaitingDecision(state)) HandleStateTransitionWH(owner, lines, state, 24);
        }
        // The state machine saves only a line it logs; the batch saves the others.
        lines->SetActiveConnection(connection);
        lines->UpdateBatch(ado::adAffectAll);
        setHeaderState(header, 24);
        records::InsertRequisitionLog(requisitionId, 24);
        break;
      case 28:
        // Unlike the other switches, this accepts even lines already in 25 or 26.
        setLines(28, [](int32_t) { return true; });
        setHeaderState(header, 28);
        records::InsertRequisitionLog(requisitionId, 28, Variant::missing(), Variant::missing(), true);
        SendMailToApproversWH(owner, requisitionId, prefix, records::eSendMail::ForCancel);
        break;
      default:
        records::UpdateRecordset(header);
        break;
    }
    foundation::closeAll(lines, connection);
  } catch (...) {
    // Closes the recordset and connection before the error leaves, then rethrows it unchanged for
    // the caller's trap.
    foundation::closeAll(lines, connection);
    throw;
  }
  foundation::MTS_SetComplete();
}

void SendMailToApproversWH(const std::string& userId, int32_t requisitionId, const std::string& prefix,
                           records::eSendMail) {
  db::RecordsetPtr entries;
  withTrap({"Stovial.RequisitionT.SendMailToApproversWH", {}, [&] { foundation::closeAll(entries); }, true}, [&] {
    entries = foundation::Sql_GetDisconnectedRecordset("SELECT USERID FROM APPROVALENTRY WHERE REQUISITIONID = " +
                                                           db::sqlFormat().Number(requisitionId) + " AND PROGRESS = 1",
                                                       nullptr);
    std::vector<std::string> approvers;
    std::set<std::string> seen;
    // An approver can hold several active entries in one basket. The set drops repeats while the
    // vector keeps the order of first appearance: entries for A, B, A give one mail to A, then one
    // to B.
    for (; !entries->Eof(); entries->MoveNext()) {
      std::string user = foundation::Gen_NullToString(entries->Fields()["USERID"].Value());
      if (seen.insert(user).second) approvers.push_back(user);
    }
    // The names are copied by now, so the recordset need not stay open while the mails are built
    // and sent.
    foundation::CloseRecordset(entries);
    for (const auto& recipient : approvers) {
      std::string noCopy;
      notifications::SendTandrelEmail(
          recipient, userId, foundation::getI18N(recipient, "SLBRE2945"),
          notifications::GetBasketEmailBody(recipient, "SLBRE2946", requisitionId, prefix, kApproverRole), "", noCopy);
    }
    foundation::MTS_SetComplete();
  });
}

}  // namespace stovial::workflow
