/*
 * Decides what happens to a single requisition line when it is asked to change state. A line that
 * is still open is first tested against the catalog, and a failing product turns the request into
 * a rejection; otherwise the target state selects the work. Sending a line for approval replaces
 * its approval entries with the rule engine's answer and may settle the line at once. The state is
 * set in the caller's recordset row, which in some branches is left for the caller to save. The
 * remaining functions guard requisitioners' changes, apply an approver's rejection marks through
 * the same transition, and supply state labels.
 */
#include "workflow/line_state_machine.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/warehouse_utilities.h"
#include "platform/automation.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/flex_properties.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/approval.h"
#include "suite/interfaces/catalog.h"
#include "suite/interfaces/user.h"
#include "workflow/approval_entries.h"
#include "workflow/approver_dictionary.h"
#include "workflow/handle_requisition_state.h"
#include "workflow/warehouse_utilities.h"

namespace stovial::workflow {

using foundation::withTrap;
namespace ado = db::ado;

namespace {

constexpr int32_t kLineDocument = 6;

// Null and unset database or dictionary values both become an empty string, so callers can build
// texts without testing first.
std::string textOrEmpty(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }

void setState(const db::RecordsetPtr& row, int32_t state) { row->Fields()["LINESTATUS"].SetValue(Variant(state)); }

void logLine(int32_t requisitionId, int32_t lineNumber, int32_t state) {
  records::InsertRequisitionLog(requisitionId, static_cast<int16_t>(state), Variant(lineNumber));
}

// A line entry of the state machine: no sender, approval type 0, a warehouse requisition.
void insertLineEntry(int32_t requisitionId, const std::string& prefix, int32_t lineNumber, const std::string& userId,
                     int32_t status, bool entryEmail, const std::string& description, const std::string& sequence,
                     const std::string& detailed, bool progress) {
  InsertApprovalEntryWH(requisitionId, prefix, lineNumber, 0, userId, status, entryEmail, description, sequence,
                        detailed, 0, progress, "", true, records::kWarehouseRequisitionType);
}

// The product gate: the label of the first product test that fails, "" when the product passes.
// A product the catalog no longer holds fails as disabled, described by the line's own text, so
// that its basket can still be decided on.
std::string productRejection(const db::RecordsetPtr& row, std::string& description) {
  // Only the "not in catalog" error is absorbed, leaving `product` empty for the branch below; any
  // other failure goes on to the caller's trap.
  auto catalog = foundation::gen_getComponentAs<suite::IProduct>(suite::kProductProgId);
  int32_t productId = row->Fields()["PRODUCTID"].Value().toInt32();
  CollectionPtr product;
  try {
    product = catalog->GetProduct(productId);
  } catch (const AutomationError& e) {
    if (e.number() != suite::kProductNotInCatalog) throw;
  }
  if (!product) {
    description = textOrEmpty(row->Fields()["ITEMDESCRIPTION"].Value());
    return "SLBRE2757";
  }
  // A property the catalog does not supply counts as null, and productFailureLabels skips the test
  // for a null value.
  auto item = [&](const char* name) {
    return product->ContainsKey(name) ? product->Item(Variant(name)) : Variant::null();
  };
  auto labels = productFailureLabels(item("PRODUCTEFFECTIVITYDATE"), item("PRODUCTEXPIRYDATE"), item("DISABLED"), true);
  if (labels.empty()) return "";
  description = textOrEmpty(item("PRODUCTDESCRIPTION"));
  return labels.front();
}

// The line's rule answer stored as line entries; returns the line's result (21, 22 or 23).
int32_t storeLineRules(const std::string& userId, int32_t requisitionId, const std::string& prefix,
                       int32_t lineNumber) {
  // The engine answers with its own codes, which are not line states: 22 means the rule passes, 21
  // that it rejects the line, 23 that an approver must decide. HandleStateTransitionWH translates
  // the result, so 22 becomes line state 23, 21 becomes 24, and 23 leaves the line waiting in 22.
  CollectionPtr values = records::FlexProperties_GetFlexibleRequisitionPropertiesWH(requisitionId, userId, lineNumber);
  std::string office;
  if (values && values->ContainsKey("RequisitionRequisitionerOffice"))
    office = trimBlanks(textOrEmpty(values->Item(Variant("RequisitionRequisitionerOffice"))));
  auto engine = foundation::gen_getComponentAs<suite::IApproval>(suite::kApprovalProgId);
  DictionaryPtr none = newApproverDictionary();
  bool last = true;
  DictionaryPtr answer = engine->EvaluateRules(values, office, kLineDocument, Variant::null(), none, last);
  // Without an answer, or with an empty one, the line needs no approver and counts as passed.
  int32_t result = 22;
  if (!answer) return result;
  for (const auto& [key, item] : answer->entries()) {
    ApproverEntry e = ApproverEntry::fromVariant(item);
    int32_t status = e.status.toInt32();
    std::string approver = textOrEmpty(e.userId);
    std::string description = textOrEmpty(e.description);
    // Only entries with a positive numeric rule number get the translated prefix. It is in the
    // approver's language when that person has to act on the entry, else in the acting user's.
    Variant ruleId = e.approvalId;
    if (!ruleId.isNull() && !ruleId.isEmpty() && ruleId.isNumericText() && ruleId.toDouble() > 0)
      description = foundation::getI18N(status == 23 ? approver : userId, "SLBRE0840") + ":" + description;
    std::string detailed = textOrEmpty(e.detailedDescription);
    std::string sequence = textOrEmpty(e.sequenceNumber);
    if (status == 22) {
      // Entries that are already decided carry no approver and are stored with progress true,
      // while the approver entries below start with false and wait for the basket sequence to
      // activate them.
      insertLineEntry(requisitionId, prefix, lineNumber, "", 22, false, description, sequence, detailed, true);
    } else if (status == 21) {
      insertLineEntry(requisitionId, prefix, lineNumber, "", 21, false, description, sequence, detailed, true);
      // The first rejection ends the evaluation: entries stored before it stay, later ones are not
      // stored. Answers 23, 21, 22 thus store two entries and return 21.
      return 21;
    } else if (status == 23) {
      bool mail = !e.entryEmail.isNull() && !e.entryEmail.isEmpty() && e.entryEmail.toBool();
      insertLineEntry(requisitionId, prefix, lineNumber, approver, 23, mail, description, sequence, detailed, false);
      // A later 22 does not reset this, so answers 22, 23, 22 return 23: one required approver is
      // enough to keep the line waiting.
      result = 23;
    }
  }
  return result;
}

}  // namespace

// For an unknown basket `exists` is not set to true and the other members keep their defaults, so
// check it before using the status.
StoredBasket readStoredBasket(int32_t requisitionId) {
  auto header = foundation::Sql_GetDisconnectedRecordset(
      "SELECT HEADERSTATUS, REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID = " +
          db::sqlFormat().Number(requisitionId),
      nullptr);
  StoredBasket basket;
  if (!header->Eof()) {
    basket.exists = true;
    basket.status = foundation::Gen_NullToLong(header->Fields()["HEADERSTATUS"].Value());
    basket.prefix = textOrEmpty(header->Fields()["REQUISITIONERPREFIX"].Value());
  }
  foundation::CloseRecordset(header);
  return basket;
}

// While the basket is open for editing, a line in 21 to 24 or 28 may go to 21 or 28. While the
// basket is in 22, the one permitted move is from 22 to 24. Everything else throws, including any
// move of a line in 25 or 26.
void requireRequisitionerLineState(int32_t headerStatus, int32_t fromState, int32_t toState, const char* source) {
  bool allowed = false;
  if (openForEditing(headerStatus))
    allowed = (toState == 21 || toState == 28) && ((fromState >= 21 && fromState <= 24) || fromState == 28);
  else if (headerStatus == 22)
    allowed = fromState == 22 && toState == 24;
  if (!allowed)
    throw AutomationError(records::eStateTransitionNotAllowed, source,
                          "A line cannot be moved from state " + std::to_string(fromState) + " to state " +
                              std::to_string(toState) + " while its basket is in state " +
                              std::to_string(headerStatus));
}

// Both limits are exclusive: the product fails on its effectivity date and again on its expiry
// date. With whole days, effectivity on day 100 and expiry on day 102 leave only day 101 valid.
// With `firstOnly` the list holds at most one label, and the order of the tests decides which.
std::vector<std::string> productFailureLabels(const Variant& effectivityDate, const Variant& expiryDate,
                                              const Variant& disabled, bool firstOnly) {
  std::vector<std::string> labels;
  double today = sys::today().days;
  auto present = [](const Variant& v) { return !v.isNull() && !v.isEmpty(); };
  if (present(effectivityDate) && today <= effectivityDate.toDate().days) labels.push_back("SLBRE1253");
  if (firstOnly && !labels.empty()) return labels;
  if (present(expiryDate) && today >= expiryDate.toDate().days) labels.push_back("SLBRE1254");
  if (firstOnly && !labels.empty()) return labels;
  if (present(disabled) && disabled.toBool()) labels.push_back("SLBRE2757");
  return labels;
}

// `row` must stand on the line to change and contain the columns read here. `fromState` is taken
// from the caller and not compared with the row.
void HandleStateTransitionWH(const std::string& userId, const db::RecordsetPtr& row, int32_t fromState,
                             int32_t toState) {
  withTrap({"Stovial.Requisition.HandleStateTransitionWH", {}, {}, true}, [&] {
    auto f = row->Fields();
    int32_t requisitionId = f["REQUISITIONID"].Value().toInt32();
    int32_t lineNumber = f["REQUISITIONLINENUMBER"].Value().toInt32();
    std::string prefix = textOrEmpty(f["REQUISITIONERPREFIX"].Value());
    std::string requisitioner = records::ReadRequisitionerID(requisitionId);

    // Lines without a product number skip the test. For the others it runs whatever `toState` is,
    // so a failing product puts the line in 24 even if another state was requested.
    if (!f["PRODUCTID"].Value().isNull() && (fromState == 21 || fromState == 22)) {
      std::string productDescription;
      std::string label = productRejection(row, productDescription);
      if (!label.empty()) {
        setState(row, 24);
        insertLineEntry(requisitionId, prefix, lineNumber, userId, 21, false,
                        foundation::getI18N(userId, label) + ": " + productDescription, "1", "", true);
        auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
        std::string mailLabel = "SLBRE2521";
        db::RecordsetPtr line = row;
        Variant body = notifications::GetLineRequisitionerMailBody(requisitioner, mailLabel, requisitionId, prefix,
                                                                   lineNumber, line);
        users->SendMail(requisitioner, userId, foundation::getI18N(requisitioner, mailLabel), body.toText());
        records::UpdateRecordset(row);
        logLine(requisitionId, lineNumber, 24);
        return;
      }
    }

    switch (toState) {
      case 21:
        // Going back withdraws the line from approval, so its entries are deleted along with the
        // state change. From other states the row is saved as the caller left it.
        if (fromState == 22 || fromState == 23) {
          DeleteApprovalEntries(requisitionId, prefix, lineNumber, false);
          setState(row, 21);
          logLine(requisitionId, lineNumber, 21);
        }
        records::UpdateRecordset(row);
        break;
      case 22: {
        if (fromState != 21 && fromState != 24) {
          records::UpdateRecordset(row);
          break;
        }
        logLine(requisitionId, lineNumber, 22);
        // The old entries must go before the rules are stored again, or a line resubmitted from 24
        // would keep those of its previous round beside the new ones.
        DeleteApprovalEntries(requisitionId, prefix, lineNumber, false);
        setState(row, 22);
        int32_t result = storeLineRules(userId, requisitionId, prefix, lineNumber);
        // A basket outside approval keeps its sequence where it is: no request of an ended
        // cycle goes out again.
        if (readHeaderStatus(requisitionId) == 22) {
          // The sequence function takes the state, prefix and user by non-const reference and
          // reports its outcome through the state. These copies keep that outcome, which concerns
          // the basket, apart from the line's values.
          int32_t state = 21;
          std::string user = userId;
          std::string basketPrefix = prefix;
          UpdateBasketAppSequenceWH(requisitionId, basketPrefix, state, user);
        }
        // A line the rules settle at once gets a second log entry: first 22 from above, then 23 or
        // 24. With result 23 the row is saved in the 22 set earlier.
        if (result == 21 || result == 22) {
          int32_t state = result == 21 ? 24 : 23;
          setState(row, state);
          records::UpdateRecordset(row);
          logLine(requisitionId, lineNumber, state);
        } else {
          records::UpdateRecordset(row);
        }
        break;
      }
      case 23:
        if (fromState == 22) setState(row, 23);
        records::UpdateRecordset(row);
        logLine(requisitionId, lineNumber, 23);
        break;
      case 24:
        setState(row, 24);
        // From any state other than 22 the change stays in the recordset, unsaved and unlogged.
        // The caller has to write it, as the batch in UpdateHeaderAndLineStatusWH does.
        if (fromState == 22) {
          records::UpdateRecordset(row);
          logLine(requisitionId, lineNumber, 24);
        }
        break;
      case 25:
        setState(row, 25);
        f["DATESEND"].SetValue(Variant(sys::today()));
        records::UpdateRecordset(row);
        logLine(requisitionId, lineNumber, 25);
        break;
      case 26:
        // A line that is already in 26 is left alone, so repeating the request adds no log entry
        // and does not try to close the basket again.
        if (fromState == 26) break;
        setState(row, 26);
        records::UpdateRecordset(row);
        logLine(requisitionId, lineNumber, 26);
        // This check receives just the basket number and cannot see a pending change in `row`, so
        // the line has to be saved before it.
        if (AllLinesFinishedWH(requisitionId)) {
          std::string user = userId;
          int32_t id = requisitionId;
          std::string basketPrefix = prefix;
          int32_t closed = records::kClosedHeaderStatus;
          SetHeaderStateWH(user, id, basketPrefix, closed);
        }
        break;
      default:
        records::UpdateRecordset(row);
        break;
    }
    foundation::MTS_SetComplete();
  });
}

// `linesRejected` is only ever set to true here, so the caller must start it at false to learn
// whether this call rejected anything.
void UpdateLineRejectOnBasketApproveWH(int32_t requisitionId, const std::string&, int32_t basketState,
                                       const std::string& userId, bool& linesRejected) {
  db::ConnectionPtr connection;
  db::RecordsetPtr marks, lines;
  withTrap({"Stovial.HandleRequisitionState.UpdateLineRejectOnBasketApproveWH",
            {},
            [&] { foundation::closeAll(marks, lines, connection); },
            false},
           [&] {
    // Once the basket itself is rejected, marks on single lines have no further use, so they are
    // dropped for the whole basket.
    if (basketState == 24) {
      DeleteEntryFromTempRejectedLineTable(requisitionId);
      return;
    }
    if (basketState != 22 && basketState != 23) return;
    const db::SqlFormat& sql = db::sqlFormat();
    const std::string id = sql.Number(requisitionId);
    marks = foundation::Sql_GetDisconnectedRecordset(
        "SELECT REQUISITIONLINENUMBER FROM TEMPREJECTEDLINE WHERE REQUISITIONID = " + id +
            " AND USERID = " + sql.Text(userId),
        nullptr);
    // Without this exit an empty list would go into the IN condition of the query below.
    if (marks->Eof()) {
      foundation::CloseRecordset(marks);
      return;
    }
    std::string list = getStringListFromRs(marks, "REQUISITIONLINENUMBER");
    foundation::CloseRecordset(marks);
    RemoveLineEntryFromTempRejectedLine(requisitionId, list);
    connection = foundation::getConnection();
    // Only a line still awaiting its approvers is rejected by a mark; the others' marks are gone.
    lines = foundation::Sql_GetUpdateableRecordset("SELECT " + records::lineColumnList() +
                                                       " FROM REQUISITIONLINE WHERE REQUISITIONID = " + id +
                                                       " AND LINESTATUS = 22 AND REQUISITIONLINENUMBER IN " + list,
                                                   connection, ado::adLockOptimistic);
    for (; !lines->Eof(); lines->MoveNext()) {
      // Set before the transition, because the move from 22 to 24 saves the row, and the name is
      // then written together with the new state.
      lines->Fields()["REJECTEDBY"].SetValue(Variant(userId));
      HandleStateTransitionWH(userId, lines, 22, 24);
      linesRejected = true;
    }
    foundation::closeAll(lines, connection);
  });
}

// States without a label, 27 among them, give an empty string rather than an error.
std::string GetStateLabelCodeWH(int32_t state) {
  switch (state) {
    case 21:
      return "SLBRE0312";
    case 22:
      return "SLBRE0310";
    case 23:
      return "SLBRE0308";
    case 24:
      return "SLBRE0314";
    case 25:
      return "SLBRE0313";
    case 26:
      return "SLBRE0311";
    case 28:
      return "SLBPO0003";
    default:
      return "";
  }
}

}  // namespace stovial::workflow
