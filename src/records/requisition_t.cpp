/*
 * Publishes the methods of RequisitionT by name and answers which interfaces it supports. The type
 * library is built once, on first use, and shared by all instances; two entries have a parameter
 * type corrected before they are added. The integrity checks can be reached in two ways, through
 * the interface itself or through public methods with a prefixed name, and both end in the same
 * BeforeDelete and Exists. Operations that also have a reporting overload are published only in
 * the form without the report.
 */
#include "records/requisition_t.h"

#include "platform/text.h"

namespace stovial::records {

namespace {
const std::string kPrefix = "Stovial.RequisitionT.";
}  // namespace

const TypeLibrary& RequisitionT::library() {
  // Later calls return the same object, so entries added inside the lambda are the complete list
  // for the life of the program.
  static const TypeLibrary lib = [] {
    // Lists the identifiers of versions 1.1 and 1.0 together, so a caller that knows either one is
    // matched to this library. Removing the older one would cut off callers that still ask for it.
    TypeLibrary l("RequisitionT", {kRequisitionTIid, kRequisitionTIid10, "_RequisitionT"});
    using C = RequisitionT;
    // The cast selects the overload that takes the ids by value. The one with a SendReport is for
    // C++ callers and is not published.
    l.add(bindMethod("SendBasketsWH", static_cast<void (C::*)(Variant)>(&C::SendBasketsWH), {"i_vReqIds"}));
    // Published under the prefixed name, which is also the method Requisition calls when it
    // forwards its own integrity checks.
    l.add(bindMethod("IReferentialIntegrity_BeforeDelete", &C::IReferentialIntegrity_BeforeDelete,
                     {"iOrigin", "iKeys", "iValues"}));
    l.add(
        bindMethod("IReferentialIntegrity_Exists", &C::IReferentialIntegrity_Exists, {"iOrigin", "iKeys", "iValues"}));
    l.add(bindMethod("UpdateBasketApprovalEntryWH", &C::UpdateBasketApprovalEntryWH,
                     {"iReqId", "iPrefix", "iApprovalID", "iUserID", "iStatus", "iDescription"}));
    l.add(bindMethod("TransferBasket", &C::TransferBasket, {"i_sUserID", "i_lReqID", "i_sSubstitute"}));
    l.add(bindMethod("DeleteAttachment", &C::DeleteAttachment, {"iUserID", "iReqId", "iPrefix", "iLine", "iID"}));
    l.add(bindMethod("CreateHeaderWH", &C::CreateHeaderWH, {"iUserID", "iFields", "iValues", "oReqId", "oPrefix"}));
    l.add(bindMethod("UpdateHeaderWH", &C::UpdateHeaderWH, {"iUserID", "iReqId", "iReqPrefix", "iFields", "iValues"}));
    l.add(
        bindMethod("CreateLineWH", &C::CreateLineWH, {"iUserID", "iReqFields", "iReqValues", "iReqId", "iReqPrefix"}));
    l.add(bindMethod("UpdateLineWH", &C::UpdateLineWH,
                     {"iUserID", "iReqId", "iReqPrefix", "iLineId", "iFields", "iValues"}));
    l.add(bindMethod("UpdateHoldBasketWH", &C::UpdateHoldBasketWH, {"i_bHoldRequistion", "i_lReqID", "i_sUserID"}));
    l.add(bindMethod("AddToRequisitionWH", &C::AddToRequisitionWH,
                     {"iUserID", "iProductID", "iQuantity", "iPropIDs", "iReqValues", "iMandatories", "iPropNames"},
                     3));
    l.add(bindMethod("AddToSpecificRequisitionWH", &C::AddToSpecificRequisitionWH,
                     {"iUserID", "iReqId", "iReqPrefix", "iProductID", "iQuantity", "iPropIDs", "iReqValues",
                      "iMandatories", "iPropNames"},
                     5));
    l.add(bindMethod("CopyRequisitionWH", &C::CopyRequisitionWH,
                     {"i_sUserID", "i_lSrcReqID", "i_sSrcReqPrefix", "i_lSrcLineFrom", "i_lSrcLineTo", "io_lTarReqID",
                      "i_bCopyHeader", "io_vError"},
                     7));
    l.add(bindMethod("DeleteHeaderWH", &C::DeleteHeaderWH, {"iUserID", "iReqId", "iPrefix"}));
    l.add(bindMethod("DeleteLineRangeWH", &C::DeleteLineRangeWH,
                     {"iUserID", "iReqId", "iPrefix", "iLineFrom", "iLineTo"}));
    l.add(bindMethod("DeleteLineWH", &C::DeleteLineWH, {"iUserID", "iReqId", "iPrefix", "iLineNumber"}));
    l.add(bindMethod("DeleteRequisitionsWH", &C::DeleteRequisitionsWH,
                     {"i_sUserID", "i_arrRequisitionIDs", "o_arrSuccessfullReqn", "o_arrFailureReqns"}));
    l.add(bindMethod("SetLineStateWH", &C::SetLineStateWH,
                     {"i_sUserID", "i_iReqId", "i_sReqPrefix", "i_iLineId", "i_ToState"}));
    l.add(bindMethod("CloseRequisitionsWH", &C::CloseRequisitionsWH, {"iWOBeforeDate", "iUserID", "i_vReqSuccessful"},
                     2));
    // Overloaded as well: the published form takes a non-const string reference, while the
    // reporting form takes a const one.
    l.add(bindMethod("checkmails", static_cast<void (C::*)(std::string&)>(&C::checkmails), {"SrvName"}));
    l.add(bindMethod("UpdateLineAddress", &C::UpdateLineAddress, {"i_lReqID"}));
    // Kept in a local variable first, because the entry has to be changed before it goes into the
    // library.
    MethodInfo createRequisitionHeader =
        bindMethod("CreateRequisitionHeaderWH", &C::CreateRequisitionHeaderWH, {"io_oRecordSet", "i_sUserID"});
    // The C++ parameter is a Variant, which does not tell callers that a recordset is expected, so
    // the published type is set by hand. Index 0 is io_oRecordSet; if the parameters are
    // reordered, this index must move with it.
    createRequisitionHeader.params[0].type = "Recordset";
    l.add(std::move(createRequisitionHeader));
    MethodInfo callHandleHeaderTransition =
        bindMethod("CallHandleHeaderTransitionWH", &C::CallHandleHeaderTransitionWH,
                   {"i_sUserID", "io_sRSHeader", "io_eFromState", "io_eToState", "io_eApprovalResult", "i_sOffice",
                    "io_oDictActualImpUser", "io_oDictExplicitRequirementUser"});
    // Index 1 is io_sRSHeader, the second parameter after the user id, and again a Variant that
    // carries a recordset.
    callHandleHeaderTransition.params[1].type = "Recordset";
    l.add(std::move(callHandleHeaderTransition));
    l.add(bindMethod("WithdrawRequisitionsWH", &C::WithdrawRequisitionsWH,
                     {"i_sUserID", "i_vReqID", "o_arrSuccessfulReqns", "o_arrUnsuccessfulReqns"}));
    l.add(bindMethod("CancelRequisitionsWH", &C::CancelRequisitionsWH,
                     {"i_sUserID", "i_vReqID", "o_arrSuccessfulReqns", "o_arrUnsuccessfulReqns"}));
    l.add(bindMethod("DeleteAdHocApprover", &C::DeleteAdHocApprover, {"i_lReqID", "i_lRevision", "i_vApproverID"}, 1));
    l.add(bindMethod("AddAdHocApprover", &C::AddAdHocApprover, {"i_aFields", "i_aValues"}));
    l.add(bindMethod("addApproversToList", &C::addApproversToList,
                     {"i_lReqID", "i_lRevision", "i_sPrefix", "i_sUserID"}));
    // The cast picks the overload without arguments, so a scheduler calling by name needs to pass
    // nothing.
    l.add(bindMethod("run", static_cast<void (C::*)()>(&C::run), {}));
    return l;
  }();
  return lib;
}

// Accepts the integrity interface by identifier or plain name, ignoring case, after the base class
// has had its turn.
bool RequisitionT::queryInterface(std::string_view interfaceId) const {
  return Component::queryInterface(interfaceId) || equalsNoCase(interfaceId, suite::kReferentialIntegrityIid) ||
         equalsNoCase(interfaceId, "IReferentialIntegrity");
}

// Needs no inCall of its own, because BeforeDelete already wraps its work in one.
bool RequisitionT::IReferentialIntegrity_BeforeDelete(std::string& iOrigin, Variant& iKeys, Variant& iValues) {
  return BeforeDelete(iOrigin, iKeys, iValues);
}

// Passes the caller's arrays on by reference and returns the result of Exists unchanged: true
// means that a basket line, a header or a document rule still uses one of the keys.
bool RequisitionT::IReferentialIntegrity_Exists(std::string& iOrigin, Variant& iKeys, Variant& iValues) {
  return Exists(iOrigin, iKeys, iValues);
}

}  // namespace stovial::records
