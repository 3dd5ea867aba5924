// Stovial.RequisitionT: the changing operations on baskets and approval entries, the reply-mail
// check and the scheduled send. Requires a transaction.
//
// Where the operations are defined:
//   basket_headers.cpp  CreateHeaderWH, CreateRequisitionHeaderWH
//   basket_lines.cpp    CreateLineWH, AddToRequisitionWH, AddToSpecificRequisitionWH and their
//                       private steps (CreateLineAndPropsWH, FillDefaultValuesWH, setCatalogInfoWH,
//                       setUserBPInfoWH)
//   basket_updates.cpp  UpdateHeaderWH, UpdateLineWH, UpdateLineAddress
//   workflow/approval_operations.cpp  SetLineStateWH, UpdateBasketApprovalEntryWH,
//                       CheckUpdateBasketApprovalEntriesWH, UpdateHoldBasketWH
//   workflow/submission.cpp  CallHandleHeaderTransitionWH, UpdateStateTransitionForSubmitWH
//   fulfilment/scheduled_send.cpp  run and SendBasketsWH (the scheduled send)
//   workflow/close_requisitions.cpp  CloseRequisitionsWH
//   workflow/warehouse_utilities.cpp  TransferBasket
//   workflow/ad_hoc_approvers.cpp  addApproversToList, AddAdHocApprover, DeleteAdHocApprover
//   workflow/reply_mail.cpp  checkmails and its private steps (ProcessMail, GetMailUniqueID,
//                       GetMailUserID, GetMailLabelLine)
//   workflow/approval_page.cpp  URLCharDecode
//   workflow/withdraw_cancel.cpp  WithdrawRequisitionsWH, CancelRequisitionsWH, WithdrawWH, CancelWH
//   basket_deletion.cpp DeleteLineRangeWH, DeleteLineWH, DeleteHeaderWH, DeleteRequisitionsWH
//   basket_copy.cpp     CopyRequisitionWH
//   attachments.cpp     DeleteAttachment
//   referential_integrity.cpp  BeforeDelete, Exists (IReferentialIntegrity)
//   requisition_t.cpp   all others: the type library
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"
#include "platform/host.h"
#include "records/enums.h"
#include "suite/interfaces/approval_status.h"
#include "suite/interfaces/referential_integrity.h"

namespace stovial::records {

inline constexpr const char* kRequisitionTProgId = "Stovial.RequisitionT";
inline constexpr const char* kRequisitionTIid = "{9B2E4C61-3A7D-4E19-8C05-7F1D2A6B3E11}";    // version 1.1
inline constexpr const char* kRequisitionTIid10 = "{9B2E4C61-3A7D-4E19-8C05-7F1D2A6B3E10}";  // version 1.0

// What the scheduled send did with each basket it took, in order.
struct BasketSendOutcome {
  enum class Kind { Sent, HeldBack, Failed, Skipped };
  int32_t requisitionId = 0;
  std::string label;  // BasketLabel
  Kind kind = Kind::Sent;
  int32_t documents = 0;  // sets sent (documents written or published, ERP orders)
  std::string text;       // why held back, failed or skipped
};
struct SendReport {
  bool anotherSendRunning = false;            // the run found the run lock taken and did nothing
  std::vector<std::string> unnamedDocuments;  // documents of the export folder a send left unnamed
  std::vector<BasketSendOutcome> baskets;
  int32_t failures() const;
};

// What the reply-mail check did with each message of the drop folder, in order.
struct MailCheckOutcome {
  enum class Kind { Decided, Answered, Ignored, Skipped, SetAside };
  std::string message;  // its file name in the drop folder
  Kind kind = Kind::Skipped;
  std::string sender;    // the From header, decoded ("" when it could not be read)
  std::string label;     // Decided: the BasketLabel
  int32_t state = 0;     // Decided: the basket's state after the decision
  std::string text;      // why it was answered, ignored, skipped or set aside
  std::string setAside;  // SetAside: where the message lies now
};
struct MailCheckReport {
  std::vector<MailCheckOutcome> messages;
  bool finished = false;     // every message listed was handled: the call did not stop early
  int32_t failures() const;  // the messages set aside
};

class RequisitionT : public Component, public suite::IReferentialIntegrity {
 public:
  static constexpr const char* kTypeName = "RequisitionT";
  static const TypeLibrary& library();
  const TypeLibrary* typeLibrary() const override { return &library(); }
  bool queryInterface(std::string_view interfaceId) const override;

  void SendBasketsWH(Variant i_vReqIds);
  // The same, telling what happened to each basket (the failures are raised all the same).
  void SendBasketsWH(const Variant& i_vReqIds, SendReport& report);
  bool IReferentialIntegrity_BeforeDelete(std::string& iOrigin, Variant& iKeys, Variant& iValues);
  bool IReferentialIntegrity_Exists(std::string& iOrigin, Variant& iKeys, Variant& iValues);
  MalvorStateWH UpdateBasketApprovalEntryWH(int32_t iReqId, std::string iPrefix, int32_t& iApprovalID,
                                            std::string& iUserID, suite::ApprovalStatus iStatus,
                                            std::string iDescription);
  void TransferBasket(std::string i_sUserID, int32_t i_lReqID, std::string i_sSubstitute);
  bool DeleteAttachment(std::string iUserID, int32_t iReqId, std::string iPrefix, int32_t iLine, int32_t iID);
  int32_t CreateHeaderWH(std::string iUserID, Variant& iFields, Variant& iValues, int32_t& oReqId,
                         std::string& oPrefix);
  bool UpdateHeaderWH(std::string iUserID, int32_t iReqId, std::string iReqPrefix, Variant& iFields, Variant& iValues);
  DictionaryPtr CreateLineWH(std::string iUserID, Variant iReqFields, Variant iReqValues, int32_t iReqId,
                             std::string iReqPrefix);
  bool UpdateLineWH(std::string iUserID, int32_t iReqId, std::string iReqPrefix, int32_t iLineId, Variant& iFields,
                    Variant& iValues);
  void UpdateHoldBasketWH(bool i_bHoldRequistion, int32_t i_lReqID, std::string i_sUserID);
  DictionaryPtr AddToRequisitionWH(std::string iUserID, int32_t iProductID, double iQuantity, Variant iPropIDs,
                                   Variant iReqValues, Variant iMandatories, Variant iPropNames);
  DictionaryPtr AddToSpecificRequisitionWH(std::string& iUserID, int32_t& iReqId, std::string& iReqPrefix,
                                           int32_t& iProductID, double& iQuantity, Variant& iPropIDs,
                                           Variant& iReqValues, Variant& iMandatories, Variant& iPropNames);
  int32_t CopyRequisitionWH(std::string i_sUserID, int32_t i_lSrcReqID, std::string i_sSrcReqPrefix,
                            int32_t i_lSrcLineFrom, int32_t i_lSrcLineTo, int32_t& io_lTarReqID, bool i_bCopyHeader,
                            Variant& io_vError);
  bool DeleteHeaderWH(std::string iUserID, int32_t iReqId, std::string iPrefix);
  bool DeleteLineRangeWH(std::string iUserID, int32_t iReqId, std::string iPrefix, int32_t iLineFrom, int32_t iLineTo);
  bool DeleteLineWH(std::string iUserID, int32_t iReqId, std::string iPrefix, int32_t iLineNumber);
  void DeleteRequisitionsWH(std::string i_sUserID, Variant i_arrRequisitionIDs, Variant& o_arrSuccessfullReqn,
                            Variant& o_arrFailureReqns);
  void SetLineStateWH(std::string i_sUserID, int32_t i_iReqId, std::string i_sReqPrefix, int32_t i_iLineId,
                      MalvorStateWH& i_ToState);
  int32_t CloseRequisitionsWH(std::string& iWOBeforeDate, std::string& iUserID, Variant& i_vReqSuccessful);
  void checkmails(std::string& SrvName);
  // The same, telling what happened to each message (the failures are raised all the same).
  void checkmails(const std::string& SrvName, MailCheckReport& report);
  bool UpdateLineAddress(int32_t i_lReqID);
  int32_t CreateRequisitionHeaderWH(Variant& io_oRecordSet, std::string i_sUserID);
  MalvorStateWH CallHandleHeaderTransitionWH(std::string i_sUserID, Variant& io_sRSHeader, MalvorStateWH& io_eFromState,
                                             MalvorStateWH& io_eToState, suite::ApprovalStatus io_eApprovalResult,
                                             std::string i_sOffice, DictionaryPtr& io_oDictActualImpUser,
                                             DictionaryPtr& io_oDictExplicitRequirementUser);
  void WithdrawRequisitionsWH(std::string i_sUserID, Variant i_vReqID, Variant& o_arrSuccessfulReqns,
                              Variant& o_arrUnsuccessfulReqns);
  void CancelRequisitionsWH(std::string i_sUserID, Variant i_vReqID, Variant& o_arrSuccessfulReqns,
                            Variant& o_arrUnsuccessfulReqns);
  bool DeleteAdHocApprover(int32_t i_lReqID, Variant i_lRevision, Variant& i_vApproverID);
  bool AddAdHocApprover(Variant& i_aFields, Variant& i_aValues);
  void addApproversToList(int32_t i_lReqID, int32_t i_lRevision, std::string i_sPrefix, std::string i_sUserID);
  void run();
  void run(SendReport& report);

  // IReferentialIntegrity: the same code as the two public operations above.
  bool BeforeDelete(std::string& iOrigin, Variant& iKeys, Variant& iValues) override;
  bool Exists(std::string& iOrigin, Variant& iKeys, Variant& iValues) override;

 private:
  DictionaryPtr CreateLineAndPropsWH(const std::string& userId, const Variant& names, const Variant& values,
                                     int32_t requisitionId, const std::string& prefix, const Variant& propertyIds,
                                     const Variant& propertyValues, const Variant& mandatories,
                                     const Variant& propertyNames);
  void FillDefaultValuesWH(db::Recordset& row, const std::string& userId, int32_t& requisitionId, int32_t productId,
                           double quantity, DateValue dateRequired);
  void setCatalogInfoWH(int32_t productId, db::Recordset& row);
  void setUserBPInfoWH(db::Recordset& row, const std::string& userId);
  MalvorStateWH CheckUpdateBasketApprovalEntriesWH(int32_t requisitionId, std::string prefix, std::string userId,
                                                   const std::string& description, const std::string& sequenceNumber,
                                                   int32_t status);
  void UpdateStateTransitionForSubmitWH(int32_t requisitionId, const std::string& prefix, const std::string& userId,
                                        int32_t& fromState, int32_t& toState, int32_t submittedState,
                                        DictionaryPtr& implicitApprovers, DictionaryPtr& explicitApprovers,
                                        const db::RecordsetPtr& header);
  // One reply mail, in the unit of work of its message: decides the approval entry its
  // identification line names, or answers `replyAddress` (which holds "@") from `answerSender`.
  void ProcessMail(const std::string& replyAddress, const std::string& subject, const std::string& body,
                   const std::string& answerSender, MailCheckOutcome& outcome);
  std::string GetMailUniqueID(const std::string& body);
  std::string GetMailUserID(const std::string& body);
  std::string GetMailLabelLine(const std::string& body, const std::string& userId);
  std::string URLCharDecode(const std::string& text);
  // One basket of a withdraw or cancel list, in the list's unit of that basket.
  bool WithdrawWH(const std::string& userId, const db::RecordsetPtr& header);
  bool CancelWH(const std::string& userId, int32_t requisitionId, const std::string& prefix);
  void EmptyPrivateMethod() {}
};

}  // namespace stovial::records
