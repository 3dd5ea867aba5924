// RequisitionT.WithdrawRequisitionsWH and RequisitionT.CancelRequisitionsWH: a list of baskets
// back to 21 (approval trail moved to the history) or to 28 (trail kept, approvers told).
//
// Each basket is handled in a unit of work of its own under the basket's lock. A basket is
// refused (unsuccessful list) when the user is not its requisitioner, its creator or a requisition
// administrator, when a line of it was sent or closed (25, 26), when an open send attempt holds
// one of its lines, or when its header is sent, closed or cancelled (25, 26, 28): a withdrawn sent
// basket could be sent twice, a cancelled one would keep its ERP order. A basket whose unit fails
// is refused too, with an operator log entry; nothing of it outlives the rolled-back unit.
#include <set>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/lib_userlib.h"
#include "fulfilment/send_attempts.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/dictionary.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "suite/interfaces/error_log.h"
#include "suite/interfaces/membership.h"
#include "workflow/approval_entries.h"
#include "workflow/header_transitions.h"
#include "workflow/warehouse_utilities.h"

namespace stovial::records {

using foundation::Gen_NullToString;
using foundation::withTrap;

namespace {

constexpr int32_t kCreated = static_cast<int32_t>(MalvorStateWH::CreatedWH);
constexpr int32_t kSent = static_cast<int32_t>(MalvorStateWH::sendWH);
constexpr int32_t kClosed = static_cast<int32_t>(MalvorStateWH::ClosedWH);
constexpr int32_t kCancelled = static_cast<int32_t>(MalvorStateWH::CancelledWH);

// What a list operation knows of a basket before its unit.
struct ListedBasket {
  int32_t id = 0;
  std::string label;  // "-" alone after the id when there is no such basket
  bool found = false;
};

// The requested ids, each once, in the caller's order. An id that is not a 32-bit integer fails
// the call before anything changes.
std::vector<int32_t> distinctIds(const Variant& ids) {
  const VariantArray& list = ids.array();
  std::vector<int32_t> out;
  std::set<int32_t> seen;
  for (int32_t i = list.lowerBound(); i <= list.upperBound(); ++i) {
    int32_t id = list.at(i).toInt32();
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

ListedBasket listedBasket(int32_t requisitionId) {
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID = " +
          db::sqlFormat().Number(requisitionId),
      nullptr);
  ListedBasket basket{requisitionId, basketListLabel(requisitionId, Variant::null()), !rs->Eof()};
  if (basket.found) basket.label = basketListLabel(requisitionId, rs->Fields()["REQUISITIONERPREFIX"].Value());
  foundation::CloseRecordset(rs);
  return basket;
}

// Whether the basket may be withdrawn or cancelled by the user, read under the basket's lock: a
// basket refused for its owner, for its state or for an open send attempt is left as it is.
bool mayWithdrawOrCancel(const std::string& userId, bool administrator, db::Recordset& header) {
  auto f = header.Fields();
  const int32_t requisitionId = f["REQUISITIONID"].Value().toInt32();
  if (!administrator && !sameUserId(Gen_NullToString(f["USERID"].Value()), userId) &&
      !sameUserId(trimBlanks(Gen_NullToString(f["REQCREATEDBY"].Value())), trimBlanks(userId)))
    return false;
  const int32_t state = foundation::Gen_NullToLong(f["HEADERSTATUS"].Value());
  if (state == kSent || state == kClosed || state == kCancelled) return false;
  const std::string sentLines =
      RetrieveField("SELECT COUNT(*) AS SENTLINES FROM REQUISITIONLINE WHERE REQUISITIONID = " +
                        db::sqlFormat().Number(requisitionId) + " AND LINESTATUS IN (" + db::sqlFormat().Number(kSent) +
                        ", " + db::sqlFormat().Number(kClosed) + ")",
                    "SENTLINES");
  if (Variant(sentLines).toInt32() > 0) return false;
  return fulfilment::openAttempts(requisitionId).empty();
}

// The basket's header, every column, updatable on `connection`.
db::RecordsetPtr openHeader(int32_t requisitionId, const db::ConnectionPtr& connection) {
  return foundation::Sql_GetUpdateableRecordset(
      "SELECT * FROM REQUISITIONHEADER WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId), connection,
      db::ado::adLockOptimistic);
}

// The basket's user error-log entries of source 2, under every label its prefix was written with.
void removeErrorLogEntries(int32_t requisitionId) {
  foundation::gen_getComponentAs<suite::IErrorLog>(suite::kErrorLogProgId)
      ->RemoveEntries(2, db::sqlFormat().KeyText(std::to_string(requisitionId) + "-") + "%");
}

// Runs the list: the requisition right once, then each basket in a unit of its own. `change`
// does the basket's work under its lock on the header row read there; false refuses it.
void changeList(const std::string& userId, const Variant& ids, const char* source, Variant& succeeded, Variant& failed,
                const std::function<bool(const std::string& user, const db::RecordsetPtr& header)>& change) {
  if (ids.array().upperBound() < 0) return;
  std::vector<int32_t> requested = distinctIds(ids);
  std::string prefix;
  UserAuthorized(userId, 0, prefix, 0, "UpdateHeader");
  const bool administrator = foundation::UL_CreateUO(userId)->RequisitionAdminRight();
  DictionaryPtr success = Dictionary::create(), failure = Dictionary::create();
  for (int32_t id : requested) {
    ListedBasket basket = listedBasket(id);
    if (!basket.found) {
      failure->Add(Variant(basket.label), Variant(""));
      continue;
    }
    bool done = false;
    std::string why;
    try {
      const bool committed = runInNewTransaction([&] {
        lockBasket(id);
        db::ConnectionPtr connection = foundation::getConnection();
        db::RecordsetPtr header = foundation::Sql_GetDisconnectedRecordset(
            "SELECT " + headerColumnList() +
                " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + db::sqlFormat().Number(id),
            connection);
        foundation::Sql_CloseConnection(connection);
        done = !header->Eof() && mayWithdrawOrCancel(userId, administrator, *header) && change(userId, header);
        foundation::CloseRecordset(header);
      });
      if (!committed) {
        done = false;
        why = "its unit of work voted abort";
      }
    } catch (const AutomationError& e) {
      done = false;
      why = oneLine(e.description());
    }
    if (!why.empty()) reportToOperator(source, "Basket " + basket.label + " was left as it was: " + why);
    (done ? success : failure)->Add(Variant(basket.label), Variant(""));
  }
  succeeded = Variant(success->Keys());
  failed = Variant(failure->Keys());
}

}  // namespace

bool RequisitionT::WithdrawWH(const std::string& userId, const db::RecordsetPtr& header) {
  const int32_t id = header->Fields()["REQUISITIONID"].Value().toInt32();
  const std::string givenPrefix = Gen_NullToString(header->Fields()["REQUISITIONERPREFIX"].Value());
  db::ConnectionPtr connection = foundation::getConnection();
  db::RecordsetPtr fresh = openHeader(id, connection);
  auto f = fresh->Fields();
  workflow::UpdateHeaderAndLineStatusWH(id, Gen_NullToString(f["REQUISITIONERPREFIX"].Value()), userId,
                                        foundation::Gen_NullToLong(f["HEADERSTATUS"].Value()), kCreated, fresh);
  foundation::closeAll(fresh, connection);
  workflow::DeleteBasketApprovalEntries(id, givenPrefix, eSendMail::ForWithdraw);
  Variant noApprover = Variant::missing();
  DeleteAdHocApprover(id, Variant::missing(), noApprover);
  InsertRequisitionLog(id, static_cast<int16_t>(kCreated), Variant::missing(), Variant::missing(), true);
  removeErrorLogEntries(id);
  // Line numbers are given again: no rejected-line mark may outlive the approval trail.
  workflow::DeleteEntryFromTempRejectedLineTable(id);
  foundation::MTS_SetComplete();
  return true;
}

bool RequisitionT::CancelWH(const std::string& userId, int32_t requisitionId, const std::string& prefix) {
  db::ConnectionPtr connection;
  db::RecordsetPtr header;
  const foundation::Trap trap{
      "Stovial.RequisitionT.CancelWH", {}, [&] { foundation::closeAll(header, connection); }, true};
  return withTrap(trap, [&] {
    connection = foundation::getConnection();
    header = openHeader(requisitionId, connection);
    workflow::UpdateHeaderAndLineStatusWH(requisitionId, prefix, userId,
                                          foundation::Gen_NullToLong(header->Fields()["HEADERSTATUS"].Value()),
                                          kCancelled, header);
    std::string user = userId, basketPrefix = prefix;
    int32_t id = requisitionId, nonCurrent = 4;
    workflow::SetHeaderStateWH(user, id, basketPrefix, nonCurrent);
    removeErrorLogEntries(requisitionId);
    workflow::DeleteEntryFromTempRejectedLineTable(requisitionId);
    foundation::closeAll(header, connection);
    foundation::MTS_SetComplete();
    return true;
  });
}

void RequisitionT::WithdrawRequisitionsWH(std::string i_sUserID, Variant i_vReqID, Variant& o_arrSuccessfulReqns,
                                          Variant& o_arrUnsuccessfulReqns) {
  return inCall(*this, [&] {
    const char* const label = "Stovial.RequisitionT.WithdrawRequisitionsWH";
    withTrap({label, {}, {}, true}, [&] {
      changeList(i_sUserID, i_vReqID, label, o_arrSuccessfulReqns, o_arrUnsuccessfulReqns,
                 [&](const std::string& user, const db::RecordsetPtr& header) { return WithdrawWH(user, header); });
      foundation::MTS_SetComplete();
    });
  });
}

void RequisitionT::CancelRequisitionsWH(std::string i_sUserID, Variant i_vReqID, Variant& o_arrSuccessfulReqns,
                                        Variant& o_arrUnsuccessfulReqns) {
  return inCall(*this, [&] {
    const char* const label = "Stovial.RequisitionT.CancelRequisitionsWH";
    withTrap({label, {}, {}, true}, [&] {
      changeList(i_sUserID, i_vReqID, label, o_arrSuccessfulReqns, o_arrUnsuccessfulReqns,
                 [&](const std::string& user, const db::RecordsetPtr& header) {
        auto f = header->Fields();
        return CancelWH(user, f["REQUISITIONID"].Value().toInt32(), Gen_NullToString(f["REQUISITIONERPREFIX"].Value()));
      });
      foundation::MTS_SetComplete();
    });
  });
}

}  // namespace stovial::records
