// Stovial.Requisition: inquiries, header creation, submission, the approval actions of the pages,
// simulation and the reminder sweep. Joins the caller's transaction when there is one.
//
// Where the operations are defined:
//   basket_headers.cpp     CreateHeaderWH, CreateHeaderFromAspWH, getCurrentHeaderWH,
//                          getCreateCurrentHeaderWH, SetFieldValuesForRequisitionHeaderWH
//   attachments.cpp        deleteAttachmentsWH, UpdateAttachmentsWH
//   inquiries.cpp          getBasketStatusWH, getTandrelAddressID, getRequisitioners
//   referential_integrity.cpp  BeforeDelete, Exists (IReferentialIntegrity)
//   requisition_links.cpp  GetNonEmptyDatabaseLinksWH, GetBasketDatabaseLinksWH, GetDBLinkLabelCode
//   workflow/approval_operations.cpp  GetBasketApprovalStatusAndHoldValue
//   workflow/approval_chain.cpp  getApprovalChainForDisplay
//   workflow/approval_page.cpp  FetchUpdateBasketApprovalEntriesWH,
//                          ApproveRejectandOnHoldRequisitions, UpdateTempRejectedLines
//   workflow/reply_mail.cpp  GetSMTPDropDirectory
//   workflow/submission.cpp  ApproveRequisitionsWH, ApproveLinesWH, SubmitHeaderForApprovalWH
//   workflow/simulation.cpp  SimulateBasketWH, SimulateWithAdHoc
//   workflow/approval_reminders.cpp  SendAppprovalReminderWH
//   fulfilment/erp_integration.cpp  GetStockLookUPWH, ShowWarehouseDetailsWH
//   requisition.cpp        all others: the type library
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"
#include "platform/host.h"
#include "records/enums.h"
#include "suite/interfaces/referential_integrity.h"

namespace stovial::records {

inline constexpr const char* kRequisitionProgId = "Stovial.Requisition";
inline constexpr const char* kRequisitionIid = "{9B2E4C62-3A7D-4E19-8C05-7F1D2A6B3E10}";

// What the reminder sweep did with each entry it selected, in order.
struct ReminderOutcome {
  enum class Kind { Sent, Skipped, Failed };  // Skipped: not due, or decided meanwhile
  int32_t approvalId = 0;
  std::string label;     // the entry's basket (basketLabel)
  std::string approver;  // who was reminded
  Kind kind = Kind::Skipped;
  std::string text;  // why it failed, on one line
};
struct ReminderReport {
  std::vector<ReminderOutcome> entries;
  std::string selectionFailure;  // why the entries could not be selected; "" when they were
  int32_t count(ReminderOutcome::Kind kind) const;
};

class Requisition : public Component, public suite::IReferentialIntegrity {
 public:
  static constexpr const char* kTypeName = "Requisition";
  Requisition();  // Class_Initialize
  static const TypeLibrary& library();
  const TypeLibrary* typeLibrary() const override { return &library(); }
  bool queryInterface(std::string_view interfaceId) const override;

  void ApproveRequisitionsWH(std::string i_sUserID, Variant& i_vReqID);
  int32_t CreateHeaderWH(std::string i_sUserID, Variant& io_vFields, Variant& io_vValues, int32_t& o_lReqId,
                         std::string& o_sPrefix);
  bool ApproveLinesWH(std::string i_sUserID, int32_t i_lReqID);
  DictionaryPtr SimulateBasketWH(std::string i_sUserID, int32_t i_lReqID, std::string i_sPrefix,
                                 Variant& i_vRequisitionState);
  int16_t GetBasketApprovalStatusAndHoldValue(std::string i_sUserID, int32_t i_lReqID, Variant& o_vHoldRequisition);
  CollectionPtr GetNonEmptyDatabaseLinksWH();
  CollectionPtr GetBasketDatabaseLinksWH();
  std::string GetDBLinkLabelCode(std::string iDBLink);
  std::string getRequisitionerID(int32_t iReqId, std::string iReqPrefix);
  MalvorType readRequisitionType(int32_t& iRequisitionId);
  int32_t CreateHeaderFromAspWH(std::string iUserID, Variant& iFields, Variant& iValues);
  void getBasketStatusWH(Variant i_arrRequisitionIDs, MalvorStateWH i_eRequisitionStatus,
                         Variant& o_arrRequisitionSuccess, Variant& o_arrRequisitionFailure);
  void getCreateCurrentHeaderWH(std::string& iUserID, int32_t& ioReqId);
  int32_t getCurrentHeaderWH(std::string& i_sUserID);
  DictionaryPtr GetStockLookUPWH(std::string iPartNumber, std::string iUnitCode, std::string iWarehouseCode);
  DictionaryPtr ShowWarehouseDetailsWH(std::string iWarehouseOrderNumber, int32_t iPositionNumber,
                                       std::string iUnitCode, int32_t iTqsInstanceId);
  bool getRushOrNot(int32_t iReqId, int32_t iReqLineId);
  void FetchUpdateBasketApprovalEntriesWH(std::string iFormStream, std::string iUserID, std::string i_ActionType);
  std::string GetSMTPDropDirectory(std::string& SrvName);
  DictionaryPtr GetReqLineProperties(std::string iCommodityCode);
  int32_t getTandrelAddressID(std::string& i_sUserID);
  std::string getRequisitioners();
  void deleteAttachmentsWH(std::string i_sUser, int32_t i_ReqID, std::string i_ReqPrefix, int32_t i_LineNo,
                           Variant i_arrFileIDs);
  void UpdateAttachmentsWH(Variant i_vIntAttachments, Variant i_vExtAttachments);
  void UpdateTempRejectedLines(std::string& i_sUserID, int32_t& i_lHeaderID, Variant& i_vRejectedLines,
                               Variant& i_vUnRejectedLines);
  void getApprovalChainForDisplay(DictionaryPtr i_oImplicitApproverScrDict, DictionaryPtr i_oExplicitApproverScrDict,
                                  Variant& o_oFinalArray);
  DictionaryPtr SimulateWithAdHoc(std::string i_sUserID, int32_t i_lReqID, Variant& o_iRequisitionState,
                                  int32_t i_lRevision);
  void SendAppprovalReminderWH(std::optional<int32_t> i_lReqID);
  // The same, telling what happened to each entry and whether the selection could be read.
  void SendAppprovalReminderWH(std::optional<int32_t> i_lReqID, ReminderReport& report);
  void ApproveRejectandOnHoldRequisitions(std::string iUserID, Variant i_vReqIds, std::string i_ActionType);

  // IReferentialIntegrity, reached only through that interface.
  bool BeforeDelete(std::string& iOrigin, Variant& iKeys, Variant& iValues) override;
  bool Exists(std::string& iOrigin, Variant& iKeys, Variant& iValues) override;

 private:
  db::RecordsetPtr SetFieldValuesForRequisitionHeaderWH(const std::string& userId, const Variant& names,
                                                        const Variant& values, int32_t& requisitionId,
                                                        std::string& prefix);
  int32_t SubmitHeaderForApprovalWH(const std::string& userId, const db::RecordsetPtr& header, int32_t fromState,
                                    int32_t toState);
  void EmptyPrivateMethod() {}
};

}  // namespace stovial::records
