#include <gtest/gtest.h>

#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/transfer_approval_entries.h"
#include "support/test_host.h"
#include "workflow/handle_requisition_state.h"

namespace stovial::records {
namespace {

std::vector<std::string> operationNames(const TypeLibrary& library) {
  std::vector<std::string> names;
  for (const auto& m : library.methods()) names.push_back(m.name);
  return names;
}

TEST(AutomationClasses, OperationsInInterfaceOrder) {
  EXPECT_EQ(operationNames(RequisitionT::library()), (std::vector<std::string>{"SendBasketsWH",
                                                                               "IReferentialIntegrity_BeforeDelete",
                                                                               "IReferentialIntegrity_Exists",
                                                                               "UpdateBasketApprovalEntryWH",
                                                                               "TransferBasket",
                                                                               "DeleteAttachment",
                                                                               "CreateHeaderWH",
                                                                               "UpdateHeaderWH",
                                                                               "CreateLineWH",
                                                                               "UpdateLineWH",
                                                                               "UpdateHoldBasketWH",
                                                                               "AddToRequisitionWH",
                                                                               "AddToSpecificRequisitionWH",
                                                                               "CopyRequisitionWH",
                                                                               "DeleteHeaderWH",
                                                                               "DeleteLineRangeWH",
                                                                               "DeleteLineWH",
                                                                               "DeleteRequisitionsWH",
                                                                               "SetLineStateWH",
                                                                               "CloseRequisitionsWH",
                                                                               "checkmails",
                                                                               "UpdateLineAddress",
                                                                               "CreateRequisitionHeaderWH",
                                                                               "CallHandleHeaderTransitionWH",
                                                                               "WithdrawRequisitionsWH",
                                                                               "CancelRequisitionsWH",
                                                                               "DeleteAdHocApprover",
                                                                               "AddAdHocApprover",
                                                                               "addApproversToList",
                                                                               "run"}));
  EXPECT_EQ(operationNames(Requisition::library()), (std::vector<std::string>{"ApproveRequisitionsWH",
                                                                              "CreateHeaderWH",
                                                                              "ApproveLinesWH",
                                                                              "SimulateBasketWH",
                                                                              "GetBasketApprovalStatusAndHoldValue",
                                                                              "GetNonEmptyDatabaseLinksWH",
                                                                              "GetBasketDatabaseLinksWH",
                                                                              "GetDBLinkLabelCode",
                                                                              "getRequisitionerID",
                                                                              "readRequisitionType",
                                                                              "CreateHeaderFromAspWH",
                                                                              "getBasketStatusWH",
                                                                              "getCreateCurrentHeaderWH",
                                                                              "getCurrentHeaderWH",
                                                                              "GetStockLookUPWH",
                                                                              "ShowWarehouseDetailsWH",
                                                                              "getRushOrNot",
                                                                              "FetchUpdateBasketApprovalEntriesWH",
                                                                              "GetSMTPDropDirectory",
                                                                              "GetReqLineProperties",
                                                                              "getTandrelAddressID",
                                                                              "getRequisitioners",
                                                                              "deleteAttachmentsWH",
                                                                              "UpdateAttachmentsWH",
                                                                              "UpdateTempRejectedLines",
                                                                              "getApprovalChainForDisplay",
                                                                              "SimulateWithAdHoc",
                                                                              "SendAppprovalReminderWH",
                                                                              "ApproveRejectandOnHoldRequisitions"}));
  EXPECT_EQ(operationNames(TransferApprovalEntries::library()), std::vector<std::string>{"run"});
}

TEST(AutomationClasses, ParametersAsTabled) {
  const MethodInfo* add = RequisitionT::library().find("AddToSpecificRequisitionWH");
  ASSERT_TRUE(add);
  ASSERT_EQ(add->params.size(), 9u);
  for (const auto& p : add->params) EXPECT_TRUE(p.byRef) << p.name;
  EXPECT_FALSE(add->params[4].optional);
  EXPECT_EQ(add->params[4].type, "double");
  EXPECT_TRUE(add->params[5].optional);
  EXPECT_EQ(add->resultType, "Dictionary");

  const MethodInfo* entry = RequisitionT::library().find("UpdateBasketApprovalEntryWH");
  EXPECT_EQ(entry->params[4].type, "approval status");
  EXPECT_EQ(entry->resultType, "MalvorStateWH");
  EXPECT_EQ(RequisitionT::library().find("CreateRequisitionHeaderWH")->params[0].type, "Recordset");

  const MethodInfo* reminder = Requisition::library().find("SendAppprovalReminderWH");
  EXPECT_EQ(reminder->params[0].type, "32-bit");
  EXPECT_TRUE(reminder->params[0].optional);
  EXPECT_EQ(Requisition::library().find("GetBasketApprovalStatusAndHoldValue")->resultType, "16-bit");
  EXPECT_EQ(Requisition::library().find("readRequisitionType")->resultType, "MalvorType");
}

class ClassesInHost : public ::testing::Test {
 protected:
  testing::TestHost host_;
};

TEST_F(ClassesInHost, InterfaceIdentities) {
  auto t = CreateObject(kRequisitionTProgId);
  EXPECT_TRUE(t->queryInterface(kRequisitionTIid));
  EXPECT_TRUE(t->queryInterface(kRequisitionTIid10));  // version 1.0 alias
  EXPECT_TRUE(t->queryInterface(suite::kReferentialIntegrityIid));
  auto r = CreateObject(kRequisitionProgId);
  EXPECT_TRUE(r->queryInterface(kRequisitionIid));
  EXPECT_TRUE(r->queryInterface(suite::kReferentialIntegrityIid));
  EXPECT_FALSE(r->queryInterface(kRequisitionTIid));
  EXPECT_TRUE(std::dynamic_pointer_cast<suite::IReferentialIntegrity>(r));
  // Requisition answers IReferentialIntegrity only through that interface.
  EXPECT_FALSE(Requisition::library().find("IReferentialIntegrity_Exists"));
  EXPECT_TRUE(suite::referentialIntegrityTypeLibrary().find("Exists"));
}

TEST_F(ClassesInHost, TransactionAttributes) {
  auto& registry = host_.host().registry();
  EXPECT_EQ(registry.find(kRequisitionTProgId)->attribute, TransactionAttribute::Requires);
  EXPECT_EQ(registry.find(kRequisitionProgId)->attribute, TransactionAttribute::Supports);
  EXPECT_EQ(registry.find(kTransferApprovalEntriesProgId)->attribute, TransactionAttribute::Requires);
}

TEST_F(ClassesInHost, CreatingARequisitionClearsTheModuleTexts) {
  workflow::moduleTexts() = {"a", "b", "c"};
  CreateObject(kRequisitionProgId);
  for (const auto& text : workflow::moduleTexts()) EXPECT_EQ(text, "");
  workflow::moduleTexts() = {"a", "b", "c"};
  CreateObject(kRequisitionTProgId);  // RequisitionT runs nothing at creation
  EXPECT_EQ(workflow::moduleTexts()[0], "a");
}

TEST(PublicEnumerations, Values) {
  EXPECT_EQ(static_cast<uint32_t>(eRequisitionNotFound), 0x800403E8u);
  EXPECT_EQ(static_cast<uint32_t>(eUserNotAuthorized), 0x800403F1u);
  EXPECT_EQ(static_cast<uint32_t>(eStateTransitionNotAllowed), 0x800403F3u);
  EXPECT_EQ(static_cast<uint32_t>(eNoProperTQSLinkedWH), 0x800403F9u);
  EXPECT_EQ(static_cast<uint32_t>(eNoPurchaseOfficeFound), 0x800403FAu);
  EXPECT_EQ(static_cast<int>(MalvorHeaderState::NonCurrentRequisition), 4);
  EXPECT_EQ(static_cast<int>(MalvorStateWH::CreatedWH), 21);
  EXPECT_EQ(static_cast<int>(MalvorStateWH::sendWH), 25);
  EXPECT_EQ(static_cast<int>(MalvorStateWH::CancelledWH), 28);
  EXPECT_EQ(static_cast<int>(MalvorType::WarehouseRequisition), 1);
  EXPECT_EQ(static_cast<int>(SimulationStatus::Simulate_ToConsolidate), 5);
  EXPECT_EQ(static_cast<int>(eSendMail::ForWithdraw), 3);
  EXPECT_EQ(static_cast<int>(eApprovalEntryActionType::Cancelled), 2);
}

}  // namespace
}  // namespace stovial::records
