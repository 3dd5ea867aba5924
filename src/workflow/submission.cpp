// Submission of baskets for approval: the operations of Requisition and RequisitionT behind
// ApproveRequisitionsWH, and the product check.
#include <algorithm>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/lib_userlib.h"
#include "foundation/tandrel_utilities.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/flex_properties.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "suite/interfaces/approval.h"
#include "suite/interfaces/catalog.h"
#include "suite/interfaces/error_log.h"
#include "suite/interfaces/membership.h"
#include "workflow/approval_entries.h"
#include "workflow/approver_dictionary.h"
#include "workflow/handle_requisition_state.h"
#include "workflow/header_transitions.h"
#include "workflow/line_state_machine.h"
#include "workflow/requisition_utilities.h"
#include "workflow/warehouse_utilities.h"

namespace stovial {

namespace workflow {

// Asks the catalog only for products that fail, so an empty answer means that all are valid. Any
// failure adds one entry in state 21 to the implicit set and returns false.
// SubmitHeaderForApprovalWH and BasketSimulationWH ignore the return value and put the set to the
// engine instead, so the entry is what carries the rejection.
bool getProductValidity(const std::vector<int32_t>& productIds, const std::string& userId,
                        DictionaryPtr& implicitApprovers, bool adHoc) {
  std::shared_ptr<suite::IProduct> catalog;
  return foundation::withTrap({"Stovial.Requisition.getProductValidity", {}, [&] { catalog.reset(); }, false}, [&] {
    // An empty list would produce "in ()", which is not valid SQL. A basket without products
    // passes and the set stays as it was.
    if (productIds.empty()) return true;
    std::string ids;
    for (int32_t id : productIds) ids += (ids.empty() ? "" : ",") + db::sqlFormat().Number(id);
    catalog = foundation::gen_getComponentAs<suite::IProduct>(suite::kProductProgId);
    // A product fails when it is not yet effective, has expired or is disabled. A missing date
    // fails nothing, because each date test first requires a value. The database's clock decides,
    // and both boundaries count as failing. An id for which no row comes back is treated as valid.
    auto products = catalog->QueryProducts(
        Variant::nothing(), "", static_cast<int32_t>(productIds.size()),
        "PRODUCTID,PRODUCTDESCRIPTION,PRODUCTEFFECTIVITYDATE,PRODUCTEXPIRYDATE,DISABLED ", "", "ProductID",
        "ProductID in (" + ids + ")" +
            " AND ((NOT PRODUCTEFFECTIVITYDATE IS NULL AND getdate() <= PRODUCTEFFECTIVITYDATE)" +
            "  OR (NOT PRODUCTEXPIRYDATE IS NULL AND getdate() >= PRODUCTEXPIRYDATE)" + " OR (DISABLED = 1))");
    if (products->Eof()) return true;
    std::string message;
    for (; !products->Eof(); products->MoveNext()) {
      auto labels = productFailureLabels(products->Fields("PRODUCTEFFECTIVITYDATE"),
                                         products->Fields("PRODUCTEXPIRYDATE"), products->Fields("DISABLED"), false);
      // The catalog found it failing now (expired earlier today): the reason is never empty.
      if (labels.empty()) labels.push_back("SLBRE1254");
      // Each reason adds its own piece, so a product that is both expired and disabled is named
      // twice: " - reason: product - reason: product". The reasons are in the language of the
      // given user.
      for (const auto& label : labels)
        message += " - " + foundation::getI18N(userId, label) + ": " +
                   foundation::Gen_NullToString(products->Fields("PRODUCTDESCRIPTION"));
    }
    // Callers may pass a null set; it is created only once there is a failure to record.
    if (!implicitApprovers) implicitApprovers = newApproverDictionary();
    ApproverEntry entry;
    // One entry stands for all failing products together, with their reasons joined in the
    // description. It is filed under the user passed in, not under an approver.
    entry.status = Variant(21);
    entry.entryEmail = Variant(1);
    entry.userId = Variant(userId);
    entry.approvalId = Variant("");
    entry.description = Variant(message);
    entry.detailedDescription = Variant(message);
    // The prefix gives the ad hoc variant its own step. In the text order used for steps, "AI0"
    // comes before "I0".
    entry.sequenceNumber = Variant(adHoc ? "AI0" : "I0");
    entry.approvalType = Variant(0);
    addApprover(implicitApprovers, entry);
    return false;
  });
}

}  // namespace workflow

namespace records {

using foundation::withTrap;
namespace ado = db::ado;

namespace {

// The document kind with which SubmitHeaderForApprovalWH asks for the header's rules.
constexpr int32_t kHeaderDocument = 5;
constexpr int32_t kPastDateEntry = 2;  // ERRORSOURCE and ERRORTYPE of a required date passed

// Columns may hold null, and toText is not called on null or empty values. A null requisitioner
// thus becomes "", which requireSubmitter refuses.
std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }

// Refuses, before anything is written, a submission the user may not make: the user needs a
// requisition right and must be the basket's requisitioner, its creator or a requisition
// administrator; the requisitioner must be a user the membership directory knows, so that the
// office rules find the basket's owner.
void requireSubmitter(const std::string& userId, int32_t requisitionId, db::Recordset& header) {
  auto f = header.Fields();
  std::string prefix = textOf(f["REQUISITIONERPREFIX"].Value());
  // The outcome is not examined here, so a missing right can stop the submission only by an error
  // thrown from this call.
  UserAuthorized(userId, requisitionId, prefix, 0, "UpdateHeader");
  std::string requisitioner = textOf(f["USERID"].Value());
  // The conditions are tried in order, so the administrator right is looked up only for a user who
  // is neither the requisitioner nor the creator.
  if (!sameUserId(requisitioner, userId) &&
      !sameUserId(trimBlanks(textOf(f["REQCREATEDBY"].Value())), trimBlanks(userId)) &&
      !foundation::UL_CreateUO(userId)->RequisitionAdminRight())
    throw AutomationError(eOnlyRequisitionerCanUpdate, "Stovial.ApproveLinesWH",
                          "Only the requisitioner, the creator or a requisition administrator submits basket " +
                              std::to_string(requisitionId));
  if (requisitioner.empty() || !foundation::UL_UserKnown(requisitioner))
    throw AutomationError(eInvalidParameter, "Stovial.ApproveLinesWH",
                          "The requisitioner of basket " + std::to_string(requisitionId) +
                              " is not a user the membership directory knows");
}

// The basket's header row, read afresh; nothing when there is none.
db::RecordsetPtr readHeader(int32_t requisitionId, const db::ConnectionPtr& connection) {
  // With a connection the row can be updated through the recordset, as the submission needs;
  // without one it is a detached copy that is good for checks only. A basket that does not exist
  // gives a recordset at Eof, not a null pointer, so callers test Eof before they read a field.
  const std::string sql =
      "SELECT * FROM REQUISITIONHEADER WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId);
  if (connection) return foundation::Sql_GetUpdateableRecordset(sql, connection, ado::adLockOptimistic);
  return foundation::Sql_GetDisconnectedRecordset(sql, nullptr);
}

}  // namespace

// Reads headers and lines of all baskets once, then decides for each id: skip it, log that a
// required date has passed, or submit it through ApproveLinesWH. The first reading only sorts the
// baskets. The header that counts for rights and state is read again once the basket is locked.
void Requisition::ApproveRequisitionsWH(std::string i_sUserID, Variant& i_vReqID) {
  return inCall(*this, [&] {
    db::RecordsetPtr headers, lines;
    std::shared_ptr<suite::IErrorLog> errorLog;
    withTrap({"Stovial.Requisition.ApproveRequisitionsWH",
              {},
              [&] {
      errorLog.reset();
      foundation::closeAll(headers, lines);
              },
              false},
             [&] {
      const VariantArray& list = i_vReqID.array();
      // An empty array would lead to an empty IN list, so there is nothing to do.
      if (list.upperBound() < list.lowerBound()) return;
      const db::SqlFormat& sql = db::sqlFormat();
      std::vector<int32_t> ids;
      std::string in;
      for (int32_t i = list.lowerBound(); i <= list.upperBound(); ++i) {
        // Each element is converted to an integer before it enters the SQL text, so anything that
        // is not a number fails here. An id given twice is handled twice, and the second time
        // ApproveLinesWH goes by the state the first one left.
        ids.push_back(list.at(i).toInt32());
        in += (in.empty() ? "" : ",") + sql.Number(ids.back());
      }
      headers = foundation::Sql_GetDisconnectedRecordset(
          "SELECT REQUISITIONID, REQUISITIONERPREFIX, HEADERSTATUS FROM REQUISITIONHEADER WHERE REQUISITIONID IN (" +
              in + ")",
          nullptr);
      lines = foundation::Sql_GetDisconnectedRecordset(
          "SELECT REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, LINESTATUS, DATEREQUIRED, "
          "BUSINESSPARTNERID, BUYERASSISTED FROM REQUISITIONLINE WHERE REQUISITIONID IN (" +
              in + ")",
          nullptr);
      if (headers->Eof() || lines->Eof()) return;
      errorLog = CreateObjectAs<suite::IErrorLog>(suite::kErrorLogProgId);
      // Whole days are compared: with today at 45000, a required date of 44999.9 has passed while
      // 45000.0 or 45000.5 has not. A line required today therefore does not hold the basket back.
      const double today = sys::today().days;
      for (int32_t id : ids) {
        // The basket's lines and header, found in code: no filter text is built from outside values.
        Variant pastPrefix = Variant::missing(), headerPrefix = Variant::missing();
        bool anyLine = false;
        for (lines->MoveFirst(); !lines->Eof(); lines->MoveNext()) {
          auto f = lines->Fields();
          // A cancelled line is never sent: it neither holds the basket back nor makes it one to submit.
          if (f["REQUISITIONID"].Value().toInt32() != id || f["LINESTATUS"].Value().toInt32() == 28) continue;
          anyLine = true;
          // The first line with a past date supplies the prefix for the error label; later ones
          // change nothing. Lines without a required date never hold the basket back.
          Variant required = f["DATEREQUIRED"].Value();
          if (pastPrefix.isMissing() && !required.isNull() && required.toDate().days < today)
            pastPrefix = f["REQUISITIONERPREFIX"].Value();
        }
        for (headers->MoveFirst(); !headers->Eof(); headers->MoveNext())
          if (headers->Fields()["REQUISITIONID"].Value().toInt32() == id)
            headerPrefix = headers->Fields()["REQUISITIONERPREFIX"].Value();
        // A basket without a past date is skipped when it has no line left to send or no header.
        // One past date is enough to go on, since that has to be logged.
        if (pastPrefix.isMissing() && (!anyLine || headerPrefix.isMissing())) continue;
        // Each basket is a unit of work: a failing one keeps nothing, the ones before it stay.
        runInNewTransaction([&] {
          // The lock comes first, so that the header read next cannot be changed by another
          // submission that locks the same basket.
          lockBasket(id);
          if (!pastPrefix.isMissing()) {
            if (headerPrefix.isMissing()) return;
            db::RecordsetPtr header = readHeader(id, nullptr);
            if (header->Eof()) return;
            // Rights are checked here as well, because this path never reaches ApproveLinesWH and
            // would otherwise let any user write to the error log for any basket.
            requireSubmitter(i_sUserID, id, *header);
            foundation::CloseRecordset(header);
            std::string label = basketLabel(id, pastPrefix);
            // The older entry for this basket goes first, so that repeated attempts leave one
            // entry and not one for each attempt.
            errorLog->RemoveEntries(kPastDateEntry, sql.KeyText(label));
            auto entry = Dictionary::create();
            entry->Add(Variant("ERRORSOURCE"), Variant(kPastDateEntry));
            entry->Add(Variant("ERRORMESSAGEID"), Variant(label));
            entry->Add(Variant("ERRORTEXT"), Variant(errorLog->GetErrorText("SLBRE2380")));
            entry->Add(Variant("ERRORTYPE"), Variant(kPastDateEntry));
            errorLog->Write(entry);
            // Leaving normally, not by an error, lets the unit of work keep the log entry. The
            // basket itself is not submitted and its state does not change.
            return;
          }
          // No date has passed any more, so a message left by an earlier attempt is withdrawn
          // before the basket is submitted.
          errorLog->RemoveEntries(kPastDateEntry, sql.Text(basketLabel(id, headerPrefix)));
          ApproveLinesWH(i_sUserID, id);
        });
      }
      foundation::closeAll(headers, lines);
      errorLog.reset();
    });
  });
}

// True means that the call ran to its end, not that the basket was submitted: it is also returned
// when there is no header, or when SubmitHeaderForApprovalWH finds a state it does not submit
// from. A refusal arrives as an error.
bool Requisition::ApproveLinesWH(std::string i_sUserID, int32_t i_lReqID) {
  return inCall(*this, [&]() -> bool {
    db::ConnectionPtr connection;
    db::RecordsetPtr header;
    return withTrap(
        {"Stovial.Requisition.ApproveLinesWH", {}, [&] { foundation::closeAll(header, connection); }, false}, [&] {
          // Locked here too, because the method can be called without ApproveRequisitionsWH. The
          // lock has to precede the reading of the header, whose state decides what happens next.
          lockBasket(i_lReqID);
          connection = foundation::getConnection();
          // Read on an open connection, so the header can be updated through this recordset. Both
          // therefore stay open until the submission has returned.
          header = readHeader(i_lReqID, connection);
          if (!header->Eof()) {
            requireSubmitter(i_sUserID, i_lReqID, *header);
            SubmitHeaderForApprovalWH(i_sUserID, header,
                                      foundation::Gen_NullToLong(header->Fields()["HEADERSTATUS"].Value()), 22);
          }
          foundation::closeAll(header, connection);
          return true;
        });
  });
}

// Gathers what the transition needs, namely the product result, the office and the two approver
// sets, and leaves the writing to RequisitionT. The last parameter is not used.
int32_t Requisition::SubmitHeaderForApprovalWH(const std::string& userId, const db::RecordsetPtr& header,
                                               int32_t fromState, int32_t) {
  DictionaryPtr implicitApprovers = workflow::newApproverDictionary();
  // Only a basket in 21 or 24 can be submitted. A basket in another state, such as one already
  // waiting for approval, gives 0 and nothing is written.
  if (fromState != 21 && fromState != 24) return 0;
  int32_t id = header->Fields()["REQUISITIONID"].Value().toInt32();
  CollectionPtr values = GetFlexibleRequisitionPropertiesWH(id);
  // Unlike the re-evaluation in BasketSimulationWH, this takes the products of all lines, whatever
  // their state.
  auto lines = foundation::Sql_GetDisconnectedRecordset(
      "SELECT DISTINCT PRODUCTID FROM REQUISITIONLINE WHERE REQUISITIONID = " + db::sqlFormat().Number(id) +
          " AND PRODUCTID IS NOT NULL",
      nullptr);
  std::vector<int32_t> products;
  for (; !lines->Eof(); lines->MoveNext()) products.push_back(lines->Fields()["PRODUCTID"].Value().toInt32());
  foundation::CloseRecordset(lines);
  std::sort(products.begin(), products.end());
  workflow::getProductValidity(products, userId, implicitApprovers, false);

  auto engine = foundation::gen_getComponentAs<suite::IApproval>(suite::kApprovalProgId);
  int32_t productResult = engine->GetResult(implicitApprovers);
  // Stays null when the product check rejects. UpdateStateTransitionForSubmitWH tests for that and
  // then stores the implicit entries alone.
  DictionaryPtr explicitApprovers;
  std::string office;
  if (productResult != 21) {
    if (values && values->ContainsKey("RequisitionRequisitionerOffice"))
      office = textOf(values->Item(Variant("RequisitionRequisitionerOffice")));
    DictionaryPtr fresh = workflow::newApproverDictionary();
    bool last = false;
    // Only the header's rules are asked here, so last is false. The set returned may be another
    // one than the fresh set passed in, so the return value is what goes on to the writer.
    explicitApprovers = engine->EvaluateRules(values, office, kHeaderDocument, Variant::null(), fresh, last);
  }
  // Creating the object through the object context places it in the caller's transaction, so its
  // writes stand or fall with the basket's unit of work.
  auto writer = std::dynamic_pointer_cast<RequisitionT>(GetObjectContext()->CreateInstance(kRequisitionTProgId));
  // The writer takes the row, the states and the sets by reference, so named variables are needed.
  // Values it writes back to them are not used here; only the returned state is.
  Variant row(header);
  MalvorStateWH from = static_cast<MalvorStateWH>(fromState), to = MalvorStateWH::BeingApprovedWH;
  return static_cast<int32_t>(writer->CallHandleHeaderTransitionWH(userId, row, from, to,
                                                                   static_cast<suite::ApprovalStatus>(productResult),
                                                                   office, implicitApprovers, explicitApprovers));
}

// Runs the submission in three steps: reset the lines, let the transition choose the target state
// and approver sets, then store the outcome. The order matters, because each step works on what
// the one before has left.
MalvorStateWH RequisitionT::CallHandleHeaderTransitionWH(std::string i_sUserID, Variant& io_sRSHeader,
                                                         MalvorStateWH& io_eFromState, MalvorStateWH& io_eToState,
                                                         suite::ApprovalStatus io_eApprovalResult,
                                                         std::string i_sOffice, DictionaryPtr& io_oDictActualImpUser,
                                                         DictionaryPtr& io_oDictExplicitRequirementUser) {
  return inCall(*this, [&]() -> MalvorStateWH {
    // The header travels as a Variant. One that holds no recordset is refused at once, before any
    // line has been changed.
    auto header = io_sRSHeader.as<db::Recordset>();
    if (!header) raiseRuntimeError(vberr::kObjectRequired, "io_sRSHeader");
    int32_t from = static_cast<int32_t>(io_eFromState), to = static_cast<int32_t>(io_eToState);
    // Every line still in the workflow is evaluated again: those a rejection settled and any an
    // earlier cycle left in 22 or 23 start from created.
    if (from == 21 || from == 24) {
      // The reset has to come before the transition, so that the lines are found in 21. Lines in
      // other states, such as cancelled ones in 28, are not in the list and keep their state. A
      // basket with lines in 21, 23, 24 and 28 ends with 21, 21, 21 and 28.
      db::ConnectionPtr connection = foundation::getConnection();
      connection->Execute("UPDATE REQUISITIONLINE SET LINESTATUS = 21 WHERE REQUISITIONID = " +
                          db::sqlFormat().Number(header->Fields()["REQUISITIONID"].Value().toInt32()) +
                          " AND LINESTATUS IN (22, 23, 24)");
      foundation::Sql_CloseConnection(connection);
    }
    workflow::HandleHeaderStateTransitionWH(i_sUserID, header, from, to, static_cast<int32_t>(io_eApprovalResult),
                                            i_sOffice, io_oDictActualImpUser, io_oDictExplicitRequirementUser);
    // Keeps the state chosen by the transition, because the next call gets the target state by
    // reference and may change it. The method returns the chosen state, while io_eToState reports
    // the later one.
    int32_t chosen = to;
    int32_t id = header->Fields()["REQUISITIONID"].Value().toInt32();
    std::string prefix = textOf(header->Fields()["REQUISITIONERPREFIX"].Value());
    UpdateStateTransitionForSubmitWH(id, prefix, i_sUserID, from, to, 22, io_oDictActualImpUser,
                                     io_oDictExplicitRequirementUser, header);
    io_eFromState = static_cast<MalvorStateWH>(from);
    io_eToState = static_cast<MalvorStateWH>(to);
    // The vote to commit comes last; an error in any step above leaves the method before it is
    // cast.
    foundation::MTS_SetComplete();
    return static_cast<MalvorStateWH>(chosen);
  });
}

// Stores one submission: log, approval entries, sequence, then header and line states. The steps
// share the caller's transaction, and an error votes to abort it, so no basket keeps new entries
// beside old states.
void RequisitionT::UpdateStateTransitionForSubmitWH(int32_t requisitionId, const std::string& prefix,
                                                    const std::string& userId, int32_t& fromState, int32_t& toState,
                                                    int32_t, DictionaryPtr& implicitApprovers,
                                                    DictionaryPtr& explicitApprovers, const db::RecordsetPtr& header) {
  withTrap({"Stovial.RequisitionT.UpdateStateTransitionForSubmitWH", {}, {}, true}, [&] {
    InsertRequisitionLog(requisitionId, 22, Variant::missing(), Variant::missing(), true);
    int32_t id = header->Fields()["REQUISITIONID"].Value().toInt32();
    std::string basketPrefix = textOf(header->Fields()["REQUISITIONERPREFIX"].Value());
    // Entries of an earlier cycle have to be gone before the new ones are stored. In the reverse
    // order the deletion would take the new ones too.
    workflow::DeleteBasketApprovalEntries(id, basketPrefix, eSendMail::ForNone);
    // Either set may be null, the explicit one whenever the product check rejected, so each is
    // tested before it is stored.
    if (implicitApprovers) workflow::InsertApprovalEntriesBatchUpdateWH(implicitApprovers, id, basketPrefix);
    if (explicitApprovers) workflow::InsertApprovalEntriesBatchUpdateWH(explicitApprovers, id, basketPrefix);
    // The sequence update takes its arguments by reference. Copies are passed because prefix and
    // userId are constant here and are needed unchanged by the calls below.
    std::string sequencePrefix = prefix, user = userId;
    int32_t start = 21;
    // Has to follow the inserts, since it works on the approval sequence of the entries just
    // stored.
    workflow::UpdateBasketAppSequenceWH(id, sequencePrefix, start, user);
    // The requisitioner hears the outcome, whoever submitted.
    workflow::UpdateHeaderAndLineStatusWH(id, prefix, userId, fromState, toState, header,
                                          textOf(header->Fields()["USERID"].Value()));
    // The variable holds the id of the user who submits, who may be the creator or an
    // administrator and not the requisitioner. It is a copy because the next call takes it by
    // reference.
    std::string owner = userId;
    int32_t nonCurrent = 4;
    workflow::SetHeaderStateWH(owner, id, basketPrefix, nonCurrent);
    foundation::MTS_SetComplete();
  });
}

}  // namespace records
}  // namespace stovial
