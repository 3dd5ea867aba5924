// The approval list's actions of Requisition: the ticked baskets of a posted form or a key list,
// approved, rejected or held through RequisitionT, and the lines an approver marks rejected.
//
// Each basket's action takes the basket's lock and acts only on the approver's open entry
// (isOpenEntry), all in the caller's transaction or, outside any, in a unit of work of its own:
// the check and the changes cannot be parted by another decision, and baskets handled before a
// failing one keep their changes, as they would in transactions of their own.
#include "workflow/approval_page.h"

#include <functional>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_utilities.h"
#include "workflow/common_utilities.h"
#include "workflow/requisition_utilities.h"

namespace stovial::workflow {

namespace {

// The parts of `text` between the occurrences of `separator`; one part for a text without it.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t found; (found = text.find(separator, at)) != std::string::npos; at = found + separator.size())
    parts.push_back(text.substr(at, found - at));
  parts.push_back(text.substr(at));
  return parts;
}

}  // namespace

PageKey pageKeyOf(const std::string& key) {
  std::vector<std::string> parts = split(key, kKeySeparator);
  if (parts.size() != 3)
    raiseRuntimeError(vberr::kSubscriptOutOfRange,
                      "the basket key \"" + key + "\" has " + std::to_string(parts.size()) + " parts, not 3");
  return {Variant(parts[0]).toInt32(), parts[1], Variant(parts[2]).toInt32()};
}

std::vector<std::string> tickedBoxes(const std::string& form) {
  std::vector<std::string> keys;
  if (form.empty()) return keys;
  for (const std::string& field : split(form, "&")) {
    size_t equals = field.find('=');
    std::string name = field.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : field.substr(equals + 1);
    URLDecode(name);
    URLDecode(value);
    if (name.rfind("chk", 0) == 0 && value == "on") keys.push_back(charMid(name, 9));
  }
  return keys;
}

}  // namespace stovial::workflow

namespace stovial::records {

using foundation::withTrap;

namespace {

enum class PageAction { Approve, Reject, Hold, None };

using workflow::kKeySeparator;
using workflow::PageKey;
using workflow::pageKeyOf;
using workflow::split;
using workflow::tickedBoxes;

// Runs one basket's action in the caller's transaction, or outside any in a unit of its own.
void inBasketTransaction(const PageKey& key, const std::function<void()>& work) {
  if (currentTransaction()) return work();
  if (!runInNewTransaction(work))
    throw AutomationError(records::kBasketChangeAborted, "Stovial.Requisition",
                          "The change of basket " + std::to_string(key.requisitionId) + " voted abort");
}

// The calls of one basket's action on a RequisitionT created inside its transaction; typed, or
// by member name when `lateBound`.
void applyAction(PageAction action, const PageKey& key, const std::string& userId, bool lateBound) {
  if (action == PageAction::None) return;
  inBasketTransaction(key, [&] {
    lockBasket(key.requisitionId);
    auto writer = foundation::gen_getComponentAs<RequisitionT>(kRequisitionTProgId);
    if (action == PageAction::Hold) {
      if (lateBound)
        writer->invoke("UpdateHoldBasketWH", {Variant(true), Variant(key.requisitionId), Variant(userId)});
      else
        writer->UpdateHoldBasketWH(true, key.requisitionId, userId);
      return;
    }
    // A decided, hidden or stale entry gets nothing: no ad hoc approvers for it either.
    if (!workflow::isOpenEntry(key.requisitionId, key.prefix, key.approvalId, userId)) return;
    int32_t status = action == PageAction::Approve ? 22 : 21;
    int32_t approvalId = key.approvalId;
    std::string approver = userId;
    if (lateBound) {
      if (action == PageAction::Approve)
        writer->invoke("addApproversToList",
                       {Variant(key.requisitionId), Variant(0), Variant(trimBlanks(key.prefix)), Variant(userId)});
      writer->invoke("UpdateBasketApprovalEntryWH",
                     {Variant(key.requisitionId), Variant(key.prefix), Variant(approvalId), Variant(approver),
                      Variant(status), Variant(std::string())});
    } else {
      if (action == PageAction::Approve)
        writer->addApproversToList(key.requisitionId, 0, trimBlanks(key.prefix), userId);
      writer->UpdateBasketApprovalEntryWH(key.requisitionId, key.prefix, approvalId, approver,
                                          static_cast<suite::ApprovalStatus>(status), "");
    }
  });
}

}  // namespace

void Requisition::FetchUpdateBasketApprovalEntriesWH(std::string iFormStream, std::string iUserID,
                                                     std::string i_ActionType) {
  return inCall(*this, [&] {
    withTrap({"Stovial.Requisition.FetchUpdateBasketApprovalEntriesWH", {}, {}, true}, [&] {
      std::vector<std::string> boxes = tickedBoxes(iFormStream);
      if (boxes.empty()) return;
      PageAction action = i_ActionType == "approve"  ? PageAction::Approve
                          : i_ActionType == "reject" ? PageAction::Reject
                                                     : PageAction::Hold;
      // Every key is read before the first basket changes: a malformed form changes nothing.
      std::vector<PageKey> keys;
      for (const std::string& box : boxes) keys.push_back(pageKeyOf(box));
      for (const PageKey& key : keys) applyAction(action, key, iUserID, false);
    });
  });
}

void Requisition::ApproveRejectandOnHoldRequisitions(std::string iUserID, Variant i_vReqIds, std::string i_ActionType) {
  return inCall(*this, [&] {
    withTrap({"Malvor.Requisition.FetchUpdateLineApprovalEntries", {}, {}, true}, [&] {
      PageAction action = i_ActionType == "Approve"  ? PageAction::Approve
                          : i_ActionType == "Reject" ? PageAction::Reject
                          : i_ActionType == "OnHold" ? PageAction::Hold
                                                     : PageAction::None;
      if (action == PageAction::None) return;
      const VariantArray& list = i_vReqIds.array();
      // Every key is read before the first basket changes; a hold reads the id alone.
      std::vector<PageKey> keys;
      for (int32_t i = 0; i <= list.upperBound(); ++i) {
        std::string key = list.at(i).toText();
        if (action == PageAction::Hold)
          keys.push_back({Variant(split(key, kKeySeparator)[0]).toInt32(), "", 0});
        else
          keys.push_back(pageKeyOf(key));
      }
      for (const PageKey& key : keys) applyAction(action, key, iUserID, true);
    });
  });
}

void Requisition::UpdateTempRejectedLines(std::string& i_sUserID, int32_t& i_lHeaderID, Variant& i_vRejectedLines,
                                          Variant&) {
  return inCall(*this, [&] {
    db::ConnectionPtr connection;
    withTrap({"Malvor.Requisition.UpdateTempRejectedLine", {}, [&] { foundation::closeAll(connection); }, false}, [&] {
      lockBasket(i_lHeaderID);
      const db::SqlFormat& sql = db::sqlFormat();
      const std::string user = sql.Text(i_sUserID), id = sql.Number(i_lHeaderID);
      // The whole batch is built before it runs once: a line that is no 16-bit number fails
      // before any mark is deleted.
      std::string statements = " Delete From TEMPREJECTEDLINE  Where USERID = " + user + " And REQUISITIONID = " + id;
      if (i_vRejectedLines.isArray() && i_vRejectedLines.array().size() > 0) {
        const VariantArray& lines = i_vRejectedLines.array();
        for (int32_t i = 0; i <= lines.upperBound(); ++i)
          statements += " Insert into TEMPREJECTEDLINE  (USERID, REQUISITIONID, REQUISITIONLINENUMBER)  Values ( " +
                        user + " ," + id + " ," + std::to_string(lines.at(i).toInt16()) + ")";
      }
      connection = foundation::getConnection();
      connection->Execute(statements, nullptr, -1);
      foundation::Sql_CloseConnection(connection);
    });
  });
}

std::string RequisitionT::URLCharDecode(const std::string& text) {
  return withTrap({"Stovial.RequisitionT.URLCharDecode", {}, {}, false}, [&] { return workflow::URLCharDecode(text); });
}

}  // namespace stovial::records
