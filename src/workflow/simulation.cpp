/*
 * Works out who must approve a basket and with what result, and swaps a basket's stored approval
 * entries for a freshly evaluated set. A simulation runs the product check, then the header's and
 * the lines' rules, then adds ad hoc approvers, and returns two approver sets in one dictionary
 * beside a numeric result. The dictionary that RefetchApprovalRulesWH fills is what
 * UpdateRefetchedApprovalRules takes to replace the entries. That replacement copies the old
 * entries before it changes them, because the mail step at its end needs their former states.
 * Recordsets and connections are declared outside the trap bodies so that the cleanup can still
 * close them after an error.
 */
#include "workflow/simulation.h"

#include <algorithm>
#include <optional>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/common_utilities.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/flex_properties.h"
#include "records/requisition.h"
#include "records/user_authorization.h"
#include "suite/interfaces/approval.h"
#include "workflow/approval_entries.h"
#include "workflow/requisition_utilities.h"

namespace stovial::workflow {

using foundation::Gen_NullToLong;
using foundation::Gen_NullToString;
using foundation::withTrap;

namespace {

// EvaluateRules is told which kind of document it judges: 5 with the header's values, 6 with the
// values of one line.
constexpr int32_t kHeaderDocument = 5;
constexpr int32_t kLineDocument = 6;
// simulationResult stores under these keys and UpdateRefetchedApprovalRules looks the explicit set
// up with the same constant, so value and integer width have to change in both places together.
constexpr int32_t kImplicitKey = static_cast<int32_t>(records::SimulationStatus::Simulate_ImplicitApproval);
constexpr int32_t kExplicitKey = static_cast<int32_t>(records::SimulationStatus::Simulate_ExplicitRequirementApproval);

// The SimulationResult of the two sets: each under its key when it is not empty.
DictionaryPtr simulationResult(const ApproverDictionary& implicitApprovers,
                               const ApproverDictionary& explicitApprovers) {
  // Two empty sets give an empty dictionary, not a null one. A missing key means that the set had
  // no approver, so a reader has to ask Exists before Item.
  DictionaryPtr simulation = Dictionary::create();
  if (implicitApprovers && implicitApprovers->Count() > 0)
    simulation->Add(Variant(kImplicitKey), Variant(implicitApprovers));
  if (explicitApprovers && explicitApprovers->Count() > 0)
    simulation->Add(Variant(kExplicitKey), Variant(explicitApprovers));
  return simulation;
}

// DISTINCT makes a product on several lines count once, and lines without a product drop out, so
// toInt32 never meets a null. Lines with products 9, 4, 9 and none give 4, 9. A basket without
// products gives an empty list, which getProductValidity accepts as valid.
std::vector<int32_t> productsOfLines(int32_t requisitionId, bool reevaluation) {
  db::RecordsetPtr lines = foundation::Sql_GetDisconnectedRecordset(
      "SELECT DISTINCT PRODUCTID FROM REQUISITIONLINE WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
          " AND PRODUCTID IS NOT NULL" + (reevaluation ? " AND LINESTATUS <> 24" : ""),
      nullptr);
  std::vector<int32_t> products;
  for (; !lines->Eof(); lines->MoveNext()) products.push_back(lines->Fields()["PRODUCTID"].Value().toInt32());
  foundation::CloseRecordset(lines);
  std::sort(products.begin(), products.end());
  return products;
}

// The header's rules, then every line's, each answer replacing the explicit set.
void evaluateRules(suite::IApproval& engine, const std::string& userId, int32_t requisitionId, bool reevaluation,
                   ApproverDictionary& explicitApprovers, db::RecordsetPtr& lines) {
  // The recordset is the caller's variable, so the caller's trap can close it when a rule
  // evaluation throws. A line in 24 is asked in a normal simulation and left out in a
  // re-evaluation.
  lines = foundation::Sql_GetDisconnectedRecordset(
      "SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
          (reevaluation ? " AND LINESTATUS <> 24" : " AND (LINESTATUS = 21 OR LINESTATUS = 24)") +
          " ORDER BY REQUISITIONLINENUMBER",
      nullptr);
  CollectionPtr values = records::GetFlexibleRequisitionPropertiesWH(requisitionId);
  // The header's office also serves every line evaluation below. It stays empty when the property
  // is not among the header's values.
  std::string office;
  if (values && values->ContainsKey("RequisitionRequisitionerOffice"))
    office = Gen_NullToString(values->Item(Variant("RequisitionRequisitionerOffice")));
  bool last = false;
  // The set goes into each call and the returned one takes its place, here and in the loop.
  // Dropping an assignment would lose what that call answered.
  explicitApprovers =
      engine.EvaluateRules(values, office, kHeaderDocument, Variant::missing(), explicitApprovers, last);
  // The count lets the loop flag the final call: with three lines, last is false for the header
  // and for the first two lines and true for the third. This needs an exact RecordCount; a cursor
  // that reports -1 would leave last false throughout.
  const int32_t count = lines->RecordCount();
  for (int32_t n = 1; !lines->Eof(); lines->MoveNext(), ++n) {
    CollectionPtr lineValues = records::FlexProperties_GetFlexibleRequisitionPropertiesWH(
        requisitionId, userId, lines->Fields()["REQUISITIONLINENUMBER"].Value().toInt32());
    last = n == count;
    explicitApprovers = engine.EvaluateRules(lineValues, office, kLineDocument,
                                             Variant(Gen_NullToString(lines->Fields()["COMMODITYCODE"].Value())),
                                             explicitApprovers, last);
  }
  foundation::CloseRecordset(lines);
}

// The key under which the set holds the user, compared as user ids are.
std::optional<Variant> keyOf(const ApproverDictionary& approvers, const std::string& userId) {
  // Returns the key as the set spells it, because the caller passes it to Remove, and the user id
  // in an entry row may be spelled differently while sameUserId still matches. Without a match the
  // result is nullopt, not an empty key.
  for (const auto& [key, item] : approvers->entries())
    if (records::sameUserId(Gen_NullToString(key), userId)) return key;
  return std::nullopt;
}

// Whether an entry's description names it an ad hoc approver's, in the approver's language.
bool carriesAdHocMarker(const std::string& userId, const std::string& description) {
  // A blank marker must not count: searching for an empty string succeeds at position 0, so every
  // description would pass as an ad hoc approver's and RemoveApprovedUsersFromDict would delete
  // rows it should keep. Both texts are upper-cased, so letter case does not matter.
  std::string marker = foundation::getI18N(userId, "SLBRE5067");
  return !trimBlanks(marker).empty() && upperCase(description).find(upperCase(marker)) != std::string::npos;
}

bool containsUser(const std::vector<std::string>& users, const std::string& userId) {
  return std::any_of(users.begin(), users.end(),
                     [&](const std::string& user) { return records::sameUserId(user, userId); });
}

// The sequence number of an entry, and the text order of steps.
std::string sequenceOf(const Variant& item) {
  return Gen_NullToString(ApproverEntry::fromVariant(item).sequenceNumber);
}
// Sequence numbers are compared as text, not as numbers: "I10" comes before "I2", and "AI0" before
// "I0".
bool stepBefore(const std::string& a, const std::string& b) { return lowerCase(a) < lowerCase(b); }

void sendNotice(const std::string& userId, const std::string& namePart, const std::string& subject,
                const std::string& body) {
  std::string noCopy;
  notifications::SendTandrelEmail(userId, namePart, subject, body, "", noCopy);
}

}  // namespace

// ---- Simulation -----------------------------------------------------------------------------

DictionaryPtr BasketSimulationWH(const std::string& userId, int32_t requisitionId, const std::string&, int32_t& result,
                                 bool& reevaluation) {
  db::RecordsetPtr lines;
  const foundation::Trap trap{
      "Stovial.HandleRequisitionState.BasketSimulationWH", {}, [&] { foundation::closeAll(lines); }, true};
  return withTrap(trap, [&] {
    ApproverDictionary implicitApprovers = newApproverDictionary();
    ApproverDictionary explicitApprovers = newApproverDictionary();
    // The result starts at 22 and is replaced only by an answer other than 22, so a later 22
    // cannot cancel an earlier 23. Product check 23 and rules 22 end as 23. A 21 from the product
    // check skips the rules, and a 21 from the rules skips the ad hoc approvers.
    result = 22;
    // The return value is not needed: failing products show up as an entry in the implicit set,
    // which GetResult judges next.
    getProductValidity(productsOfLines(requisitionId, reevaluation), userId, implicitApprovers, false);
    auto engine = foundation::gen_getComponentAs<suite::IApproval>(suite::kApprovalProgId);
    int32_t answer = engine->GetResult(implicitApprovers);
    if (answer != 22) result = answer;
    if (answer != 21) {
      evaluateRules(*engine, userId, requisitionId, reevaluation, explicitApprovers, lines);
      answer = engine->GetResult(explicitApprovers);
      if (answer != 22) result = answer;
      if (result != 21) {
        // The answer of EvaluateRules has replaced the set created above and may be null, so
        // AddApprovers is given a new one to fill.
        if (!explicitApprovers) explicitApprovers = newApproverDictionary();
        engine->AddApprovers(explicitApprovers, requisitionId, 0, 0, 0, "", true);
        // The engine is asked again because the added approvers can change the outcome, for
        // example from 22 to 23.
        answer = engine->GetResult(explicitApprovers);
        if (answer != 22) result = answer;
      }
    }
    return simulationResult(implicitApprovers, explicitApprovers);
  });
}

DictionaryPtr simulateBasketWithAdHoc(const std::string& userId, int32_t requisitionId, int32_t& result,
                                      int32_t revision) {
  return withTrap({"Malvor.HandleStateTransition.simulateBasketWithAdHoc", {}, {}, false}, [&] {
    // Both pointers start null and go to formApprovalEntries by reference, which supplies the sets
    // of the given revision.
    ApproverDictionary implicitApprovers, explicitApprovers;
    formApprovalEntries(requisitionId, revision, implicitApprovers, explicitApprovers);
    auto engine = foundation::gen_getComponentAs<suite::IApproval>(suite::kApprovalProgId);
    // The answer is taken before the ad hoc approvers are added and is not asked for again, unlike
    // in BasketSimulationWH. Moving this line below AddApprovers would let them influence the
    // result.
    result = engine->GetResult(explicitApprovers);
    if (result != 21) engine->AddApprovers(explicitApprovers, requisitionId, revision, 0, 0, userId, true);
    return simulationResult(implicitApprovers, explicitApprovers);
  });
}

// ---- Re-evaluation --------------------------------------------------------------------------

void RefetchApprovalRulesWH(int32_t requisitionId, const std::string& prefix, int32_t&, const std::string& userId,
                            int16_t& result, DictionaryPtr& simulation) {
  withTrap({"Stovial.HandleRequisitionState.RefetchApprovalRulesWH", {}, {}, false}, [&] {
    // BasketSimulationWH writes a 32-bit answer, while this method's result is 16 bits wide, hence
    // the local variable and the conversion through a Variant.
    int32_t answer = 22;
    bool reevaluation = true;
    simulation = BasketSimulationWH(userId, requisitionId, prefix, answer, reevaluation);
    result = Variant(answer).toInt16();
  });
}

void UpdateRefetchedApprovalRules(int32_t requisitionId, std::string& prefix, int16_t&, const std::string& namePart,
                                  const DictionaryPtr& simulation) {
  db::RecordsetPtr snapshot;
  const foundation::Trap trap{
      "Malvor.HandleRequisitionState.UpdateRefetchedApprovalRules", {}, [&] { foundation::closeAll(snapshot); }, false};
  withTrap(trap, [&] {
    // The disconnected copy has to be read before anything is changed.
    // setApprovalEntriesToRefetched overwrites states 23 and 24 in the table and
    // DeleteBasketApprovalEntries takes the rows away, yet getListOfMailReceiversOnRefetch still
    // needs both afterwards.
    snapshot = foundation::Sql_GetDisconnectedRecordset(
        std::string("SELECT ") + kApprovalEntryColumns + " FROM APPROVALENTRY WHERE REQUISITIONID = " +
            db::sqlFormat().Number(requisitionId) + " ORDER BY SEQUENCENUMBER DESC",
        nullptr);
    // A null simulation, or one without the explicit key, means that nobody has to approve. The
    // old entries are then still removed and nothing is inserted.
    ApproverDictionary approvers = simulation && simulation->Exists(Variant(kExplicitKey))
                                       ? simulation->Item(Variant(kExplicitKey)).as<Dictionary>()
                                       : newApproverDictionary();
    // Whoever already approved is not asked again: with A and B in the new set and a stored entry
    // of A in 22, only B remains.
    snapshot->SetFilter(Variant("APPROVALSTATUS = 22"));
    RemoveApprovedUsersFromDict(snapshot, approvers, requisitionId, true);
    // The new filter replaces the former one and puts the cursor, left at the end by the removal
    // above, on its first match. Testing Eof does not move it, so the mail step later starts from
    // that first row.
    snapshot->SetFilter(Variant("VISIBILITY = 1"));
    const bool visibleBefore = !snapshot->Eof();
    // Marking has to come before the deletion, so that the entries reach the history as 25 and
    // hidden instead of as still active.
    if (visibleBefore) setApprovalEntriesToRefetched(requisitionId);
    DeleteBasketApprovalEntries(requisitionId, prefix, records::eSendMail::ForNone);
    // Inserting has to follow the deletion, which would otherwise take the new entries away with
    // the old ones.
    if (approvers->Count() > 0) InsertApprovalEntriesBatchUpdateWH(approvers, requisitionId, prefix);
    std::vector<std::string> receivers;
    if (visibleBefore && getListOfMailReceiversOnRefetch(approvers, snapshot, receivers))
      SendMailOnRefetch(namePart, requisitionId, prefix, receivers);
    foundation::CloseRecordset(snapshot);
  });
}

void SendMailToParallelApproversWH(int32_t requisitionId, const std::string& namePart, const std::string& prefix,
                                   int32_t) {
  db::RecordsetPtr entries;
  const foundation::Trap trap{
      "Malvor.HandleRequisitionState.SendMailToParallelApproversWH", {}, [&] { foundation::closeAll(entries); }, false};
  withTrap(trap, [&] {
    // These are the conditions by which setApprovalEntriesToRefetched picks its rows, so this has
    // to run while the entries are still active. Once they are in 25 and hidden, nobody is found
    // and no mail goes out.
    entries = foundation::Sql_GetDisconnectedRecordset(
        "SELECT APPROVALID, USERID FROM APPROVALENTRY WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
            " AND (APPROVALSTATUS = 23 OR APPROVALSTATUS = 24) AND VISIBILITY = 1 AND PROGRESS = 1 ORDER BY APPROVALID",
        nullptr);
    for (; !entries->Eof(); entries->MoveNext()) {
      std::string user = Gen_NullToString(entries->Fields()["USERID"].Value());
      // The texts are fetched per entry because each approver reads them in their own language.
      // For basket 512 with prefix AB the body ends in "512-AB".
      DictionaryPtr texts =
          foundation::getMultipleI18N(user, Variant(VariantArray({Variant("SLBRE7524"), Variant("SLBRE7525")})));
      sendNotice(user, namePart, texts->Item(Variant("SLBRE7524")).toText(),
                 texts->Item(Variant("SLBRE7525")).toText() + " " + std::to_string(requisitionId) + "-" + prefix);
    }
    foundation::CloseRecordset(entries);
  });
}

void RemoveApprovedUsersFromDict(const db::RecordsetPtr& approved, ApproverDictionary& explicitApprovers,
                                 int32_t requisitionId, bool adHocCleanUp) {
  db::ConnectionPtr connection;
  const foundation::Trap trap{"Malvor.HandleRequisitionState.RemoveApprovedUsersFromDict",
                              {},
                              [&] { foundation::closeAll(connection); },
                              false};
  withTrap(trap, [&] {
    if (!explicitApprovers) return;
    const db::SqlFormat& sql = db::sqlFormat();
    std::string adHocApprovers;
    for (; !approved->Eof(); approved->MoveNext()) {
      std::string user = Gen_NullToString(approved->Fields()["USERID"].Value());
      // The key is looked up afresh for each row, since removals change the set. An approver who
      // is not in the new set is passed over, and their ad hoc rows stay as well.
      std::optional<Variant> key = keyOf(explicitApprovers, user);
      if (!key) continue;
      explicitApprovers->Remove(*key);
      if (adHocCleanUp && carriesAdHocMarker(user, Gen_NullToString(approved->Fields()["DESCRIPTION"].Value())))
        adHocApprovers += (adHocApprovers.empty() ? "" : ", ") + sql.Text(user);
    }
    // With no ad hoc approver the statement would end in "IN ()", which is not valid SQL. Leaving
    // here also avoids opening a connection for nothing.
    if (adHocApprovers.empty()) return;
    connection = foundation::getConnection();
    connection->Execute("DELETE FROM ADHOCAPPROVER WHERE REQUISITIONID = " + sql.Number(requisitionId) +
                        " AND APPROVERID IN (" + adHocApprovers + ")");
    foundation::Sql_CloseConnection(connection);
  });
}

void setApprovalEntriesToRefetched(int32_t requisitionId) {
  db::ConnectionPtr connection;
  const foundation::Trap trap{"Malvor.HandleRequisitionState.setApprovalEntriesToRefetched",
                              {},
                              [&] { foundation::closeAll(connection); },
                              false};
  withTrap(trap, [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    connection = foundation::getConnection();
    // State, visibility and date change in one statement. Entries already decided, such as those
    // in 22, do not match the condition and keep their values.
    connection->Execute("UPDATE APPROVALENTRY SET APPROVALSTATUS = 25, VISIBILITY = 0, ACTIONDATE = " +
                        sql.DateTime(sys::now()) + " WHERE REQUISITIONID = " + sql.Number(requisitionId) +
                        " AND (APPROVALSTATUS = 23 OR APPROVALSTATUS = 24) AND PROGRESS = 1 AND VISIBILITY = 1");
    foundation::Sql_CloseConnection(connection);
  });
}

bool getListOfMailReceiversOnRefetch(const ApproverDictionary& approvers, const db::RecordsetPtr& visibleBefore,
                                     std::vector<std::string>& receivers) {
  return withTrap({"Malvor.HandleRequisitionState.getListOfMailReceiversOnRefetch", {}, {}, false}, [&] {
    // The step the activation comes to next, whose approvers get its request mail instead.
    ApproverDictionary waiting = newApproverDictionary();
    // Entries in other states do not count towards the next step. When none is in 23, the lowest
    // sequence number is "" and firstStep is empty, so the approver of every superseded entry is
    // told.
    if (approvers)
      for (const auto& [key, item] : approvers->entries())
        if (Gen_NullToLong(ApproverEntry::fromVariant(item).status) == 23) waiting->Add(key, item);
    std::vector<std::string> firstStep = getApproversOfSeqFromDict(waiting, getLowestSeqOfRulesFromDict(waiting));
    for (; !visibleBefore->Eof(); visibleBefore->MoveNext()) {
      auto f = visibleBefore->Fields();
      int32_t status = Gen_NullToLong(f["APPROVALSTATUS"].Value());
      // The rows come from the copy made before the update, so they still show 23 or 24.
      // Superseded entries of A, B and A again, with B in the new first step, give A once. The
      // list is added to, not cleared: users already in it count as duplicates and make the answer
      // true.
      bool superseded = (status == 23 || status == 24) && Gen_NullToLong(f["PROGRESS"].Value()) != 0;
      std::string user = Gen_NullToString(f["USERID"].Value());
      if (!superseded || trimBlanks(user).empty() || containsUser(firstStep, user) || containsUser(receivers, user))
        continue;
      receivers.push_back(user);
    }
    return !receivers.empty();
  });
}

std::string getLowestSeqOfRulesFromDict(const ApproverDictionary& approvers) {
  return withTrap({"Malvor.HandleRequisitionState.getLowestSeqOfRulesFromDict", {}, {}, false}, [&] {
    // The optional tells "nothing seen yet" from an entry whose sequence number is empty. Such an
    // entry sorts first and must not be displaced by the next one. On a tie the first spelling
    // found is kept.
    std::optional<std::string> lowest;
    if (approvers)
      for (const auto& [key, item] : approvers->entries()) {
        std::string sequence = sequenceOf(item);
        if (!lowest || stepBefore(sequence, *lowest)) lowest = sequence;
      }
    return lowest.value_or("");
  });
}

std::vector<std::string> getApproversOfSeqFromDict(const ApproverDictionary& approvers,
                                                   const std::string& sequenceNumber) {
  return withTrap({"Malvor.HandleRequisitionState.getLowestSeqOfRulesFromDict", {}, {}, false}, [&] {
    // Ignoring case here agrees with stepBefore, so "i0" and "I0" are one step for both helpers.
    // Entries are not merged, so a step with two approvers returns two users.
    std::vector<std::string> users;
    if (approvers)
      for (const auto& [key, item] : approvers->entries())
        if (equalsNoCase(sequenceOf(item), sequenceNumber))
          users.push_back(Gen_NullToString(ApproverEntry::fromVariant(item).userId));
    return users;
  });
}

void SendMailOnRefetch(const std::string& namePart, int32_t requisitionId, const std::string& prefix,
                       const std::vector<std::string>& users) {
  withTrap({"Malvor.HandleRequisitionState.SendMailOnRefetch", {}, {}, false}, [&] {
    for (const std::string& user : users) {
      DictionaryPtr texts = foundation::getMultipleI18N(
          user, Variant(VariantArray({Variant("SLBRE7526"), Variant("SLBRE7527"), Variant("SLBRE7528")})));
      auto text = [&](const char* label) { return texts->Item(Variant(label)).toText(); };
      // The last text follows the basket label without a blank, so any separator has to be part of
      // SLBRE7528 itself: its text comes directly after "512-AB".
      sendNotice(user, namePart, text("SLBRE7526"),
                 text("SLBRE7527") + " " + std::to_string(requisitionId) + "-" + prefix + text("SLBRE7528"));
    }
  });
}

}  // namespace stovial::workflow

namespace stovial::records {

DictionaryPtr Requisition::SimulateBasketWH(std::string i_sUserID, int32_t i_lReqID, std::string i_sPrefix,
                                            Variant& i_vRequisitionState) {
  return inCall(*this, [&]() -> DictionaryPtr {
    // A normal simulation, not a re-evaluation: the product of every line is checked, whatever the
    // line's state.
    int32_t result = 22;
    bool reevaluation = false;
    DictionaryPtr simulation = workflow::BasketSimulationWH(i_sUserID, i_lReqID, i_sPrefix, result, reevaluation);
    // The state is handed back as a 16-bit integer here, while SimulateWithAdHoc returns a 32-bit
    // one. A caller that looks at the Variant's type sees the difference.
    i_vRequisitionState = Variant(Variant(result).toInt16());
    return simulation;
  });
}

DictionaryPtr Requisition::SimulateWithAdHoc(std::string i_sUserID, int32_t i_lReqID, Variant& o_iRequisitionState,
                                             int32_t i_lRevision) {
  return inCall(*this, [&]() -> DictionaryPtr {
    return foundation::withTrap({"Malvor.Requisition.SimulateWithAdHoc", {}, {}, false}, [&] {
      int32_t result = 22;
      // The state returned with this simulation reflects the stored explicit entries alone,
      // although the sets may also contain ad hoc approvers.
      DictionaryPtr simulation = workflow::simulateBasketWithAdHoc(i_sUserID, i_lReqID, result, i_lRevision);
      o_iRequisitionState = Variant(result);
      return simulation;
    });
  });
}

}  // namespace stovial::records
