/*
 * Publishes the methods of Requisition by name, answers which interfaces it supports, and forwards
 * a few small reads to helper functions. The type library is built once and shared by all
 * instances, while the constructor's string setup runs for each object. The forwarding methods run
 * their helper inside inCall, so each public call enters and leaves through the same wrapper. A
 * new public operation needs both its definition and an entry in library() before callers can find
 * it there.
 */
#include "records/requisition.h"

#include "platform/text.h"
#include "records/common_utilities.h"
#include "records/requisition_utilities.h"
#include "workflow/handle_requisition_state.h"

namespace stovial::records {

// Runs for each new object, so the workflow strings are set up before any of its methods can be
// called.
Requisition::Requisition() { workflow::InitModuleStrings(); }

const TypeLibrary& Requisition::library() {
  // The lambda runs on the first call only, and C++ makes concurrent first callers wait for it.
  // The returned reference and the pointer from typeLibrary() stay valid until the program ends.
  static const TypeLibrary lib = [] {
    TypeLibrary l("Requisition", {kRequisitionIid, "_Requisition"});
    using C = Requisition;
    // Parameter names are matched by position, so each list must follow the order of the C++
    // declaration. Changing the declaration means changing the list here too.
    l.add(bindMethod("ApproveRequisitionsWH", &C::ApproveRequisitionsWH, {"i_sUserID", "i_vReqID"}));
    l.add(bindMethod("CreateHeaderWH", &C::CreateHeaderWH,
                     {"i_sUserID", "io_vFields", "io_vValues", "o_lReqId", "o_sPrefix"}));
    l.add(bindMethod("ApproveLinesWH", &C::ApproveLinesWH, {"i_sUserID", "i_lReqID"}));
    l.add(bindMethod("SimulateBasketWH", &C::SimulateBasketWH,
                     {"i_sUserID", "i_lReqID", "i_sPrefix", "i_vRequisitionState"}));
    l.add(bindMethod("GetBasketApprovalStatusAndHoldValue", &C::GetBasketApprovalStatusAndHoldValue,
                     {"i_sUserID", "i_lReqID", "o_vHoldRequisition"}));
    l.add(bindMethod("GetNonEmptyDatabaseLinksWH", &C::GetNonEmptyDatabaseLinksWH, {}));
    l.add(bindMethod("GetBasketDatabaseLinksWH", &C::GetBasketDatabaseLinksWH, {}));
    l.add(bindMethod("GetDBLinkLabelCode", &C::GetDBLinkLabelCode, {"iDBLink"}));
    l.add(bindMethod("getRequisitionerID", &C::getRequisitionerID, {"iReqId", "iReqPrefix"}));
    l.add(bindMethod("readRequisitionType", &C::readRequisitionType, {"iRequisitionId"}));
    l.add(bindMethod("CreateHeaderFromAspWH", &C::CreateHeaderFromAspWH, {"iUserID", "iFields", "iValues"}));
    l.add(bindMethod(
        "getBasketStatusWH", &C::getBasketStatusWH,
        {"i_arrRequisitionIDs", "i_eRequisitionStatus", "o_arrRequisitionSuccess", "o_arrRequisitionFailure"}));
    l.add(bindMethod("getCreateCurrentHeaderWH", &C::getCreateCurrentHeaderWH, {"iUserID", "ioReqId"}));
    l.add(bindMethod("getCurrentHeaderWH", &C::getCurrentHeaderWH, {"i_sUserID"}));
    l.add(bindMethod("GetStockLookUPWH", &C::GetStockLookUPWH, {"iPartNumber", "iUnitCode", "iWarehouseCode"}));
    l.add(bindMethod("ShowWarehouseDetailsWH", &C::ShowWarehouseDetailsWH,
                     {"iWarehouseOrderNumber", "iPositionNumber", "iUnitCode", "iTqsInstanceId"}));
    l.add(bindMethod("getRushOrNot", &C::getRushOrNot, {"iReqId", "iReqLineId"}));
    l.add(bindMethod("FetchUpdateBasketApprovalEntriesWH", &C::FetchUpdateBasketApprovalEntriesWH,
                     {"iFormStream", "iUserID", "i_ActionType"}));
    l.add(bindMethod("GetSMTPDropDirectory", &C::GetSMTPDropDirectory, {"SrvName"}));
    l.add(bindMethod("GetReqLineProperties", &C::GetReqLineProperties, {"iCommodityCode"}));
    l.add(bindMethod("getTandrelAddressID", &C::getTandrelAddressID, {"i_sUserID"}));
    l.add(bindMethod("getRequisitioners", &C::getRequisitioners, {}));
    l.add(bindMethod("deleteAttachmentsWH", &C::deleteAttachmentsWH,
                     {"i_sUser", "i_ReqID", "i_ReqPrefix", "i_LineNo", "i_arrFileIDs"}));
    l.add(bindMethod("UpdateAttachmentsWH", &C::UpdateAttachmentsWH, {"i_vIntAttachments", "i_vExtAttachments"}));
    l.add(bindMethod("UpdateTempRejectedLines", &C::UpdateTempRejectedLines,
                     {"i_sUserID", "i_lHeaderID", "i_vRejectedLines", "i_vUnRejectedLines"}));
    l.add(bindMethod("getApprovalChainForDisplay", &C::getApprovalChainForDisplay,
                     {"i_oImplicitApproverScrDict", "i_oExplicitApproverScrDict", "o_oFinalArray"}));
    l.add(bindMethod("SimulateWithAdHoc", &C::SimulateWithAdHoc,
                     {"i_sUserID", "i_lReqID", "o_iRequisitionState", "i_lRevision"}));
    // The method is overloaded, so the cast is needed to choose the form without a report; a plain
    // member pointer would be ambiguous. The name with its three p's is the published one and has
    // to match what callers use.
    l.add(bindMethod("SendAppprovalReminderWH",
                     static_cast<void (C::*)(std::optional<int32_t>)>(&C::SendAppprovalReminderWH), {"i_lReqID"}));
    l.add(bindMethod("ApproveRejectandOnHoldRequisitions", &C::ApproveRejectandOnHoldRequisitions,
                     {"iUserID", "i_vReqIds", "i_ActionType"}));
    return l;
  }();
  return lib;
}

// Adds the integrity interface to what the base class accepts, by identifier or by plain name and
// without regard to case. BeforeDelete and Exists are not in the type library, so this answer is
// how a caller learns that they are supported.
bool Requisition::queryInterface(std::string_view interfaceId) const {
  return Component::queryInterface(interfaceId) || equalsNoCase(interfaceId, suite::kReferentialIntegrityIid) ||
         equalsNoCase(interfaceId, "IReferentialIntegrity");
}

// The prefix is accepted but not used: the requisitioner is looked up by the id alone.
std::string Requisition::getRequisitionerID(int32_t iReqId, std::string) {
  return inCall(*this, [&]() -> std::string { return ReadRequisitionerID(iReqId); });
}

// The number read is cast to the enum without a range check, so callers may receive a value that
// MalvorType does not name.
MalvorType Requisition::readRequisitionType(int32_t& iRequisitionId) {
  return inCall(*this, [&]() -> MalvorType { return static_cast<MalvorType>(getRequisitionType(iRequisitionId)); });
}

bool Requisition::getRushOrNot(int32_t iReqId, int32_t iReqLineId) {
  return inCall(*this, [&]() -> bool { return ReadRushOrNot(iReqId, iReqLineId); });
}

DictionaryPtr Requisition::GetReqLineProperties(std::string iCommodityCode) {
  return inCall(*this, [&]() -> DictionaryPtr { return getRequisitionLineProperties(iCommodityCode); });
}

}  // namespace stovial::records
