// The public enumerations of the component's type library.
#pragma once

#include <cstdint>

#include "platform/automation.h"

namespace stovial::records {

enum MalvorErrors : int32_t {
  eRequisitionNotFound = static_cast<int32_t>(0x800403E8),
  eNoRequisitionHeader = static_cast<int32_t>(0x800403E9),
  eNoInsertRequisitionHeader = static_cast<int32_t>(0x800403EA),
  eNoInsertRequisitionLine = static_cast<int32_t>(0x800403EB),
  eNoValidRequisitioner = static_cast<int32_t>(0x800403EC),
  eNoValidProductCatalogEntry = static_cast<int32_t>(0x800403ED),
  eNoRequisitionPropertiesCreated = static_cast<int32_t>(0x800403EE),
  eCatalogDoesNotExist = static_cast<int32_t>(0x800403EF),
  eInvalidParameter = static_cast<int32_t>(0x800403F0),
  eUserNotAuthorized = static_cast<int32_t>(0x800403F1),
  eOnlyRequisitionerCanUpdate = static_cast<int32_t>(0x800403F2),
  eStateTransitionNotAllowed = static_cast<int32_t>(0x800403F3),
  eUnknownState = static_cast<int32_t>(0x800403F4),
  eUnknownLabel = static_cast<int32_t>(0x800403F5),
  eReceiptNotFound = static_cast<int32_t>(0x800403F6),
  eXMLError = static_cast<int32_t>(0x800403F7),
  eNoTQSIDForPurchaseOffice = static_cast<int32_t>(0x800403F8),
  eNoProperTQSLinkedWH = static_cast<int32_t>(0x800403F9),
  eNoPurchaseOfficeFound = static_cast<int32_t>(0x800403FA),
};

// Error numbers of the scheduled jobs and units of work, outside the public enumeration; one list,
// so that no two failures share a number.
inline constexpr int32_t kSendBasketsFailed = static_cast<int32_t>(0x80040481);      // baskets of a send failed
inline constexpr int32_t kAnotherSendRunning = static_cast<int32_t>(0x80040482);     // the send lock stayed taken
inline constexpr int32_t kReplyMessageAborted = static_cast<int32_t>(0x80040483);    // a reply's unit voted abort
inline constexpr int32_t kBasketChangeAborted = static_cast<int32_t>(0x80040484);    // a page action's unit voted abort
inline constexpr int32_t kTransferEntriesFailed = static_cast<int32_t>(0x80040485);  // hand-overs of a transfer failed
inline constexpr int32_t kReminderFailed = static_cast<int32_t>(0x80040486);         // a reminder's unit voted abort

// Values of REQUISITIONHEADER.STATUS.
enum class MalvorHeaderState : int32_t {
  OpenRequisition = 1,
  ClosedRequisition = 2,
  CurrentRequisition = 3,
  NonCurrentRequisition = 4,
};

// States of headers, lines and log rows.
enum class MalvorStateWH : int32_t {
  CreatedWH = 21,
  BeingApprovedWH = 22,
  ApprovedWH = 23,
  RejectedWH = 24,
  sendWH = 25,
  ClosedWH = 26,
  UndefinedWH = 27,
  CancelledWH = 28,
};

// REQUISITIONTYPE.
enum class MalvorType : int32_t {
  PurchaseRequisition = 0,
  WarehouseRequisition = 1,
};

// Keys of a simulation result.
enum class SimulationStatus : int32_t {
  Simulate_BuyerAssistance = 1,
  Simulate_ImplicitApproval = 2,
  Simulate_ExplicitRequirementApproval = 3,
  Simulate_ExplicitBuyerApproval = 4,
  Simulate_ToConsolidate = 5,
};

// Which notice the deletion of approval entries mails.
enum class eSendMail : int32_t {
  ForNone = 0,
  ForDelete = 1,
  ForCancel = 2,
  ForWithdraw = 3,
};

enum class eApprovalEntryActionType : int32_t {
  None = 0,
  Withdrawn = 1,
  Cancelled = 2,
};

inline constexpr char kMalvorStateWHName[] = "MalvorStateWH";
inline constexpr char kMalvorTypeName[] = "MalvorType";

}  // namespace stovial::records

namespace stovial {
template <>
struct ArgTraits<records::MalvorStateWH> : EnumArgTraits<records::MalvorStateWH, records::kMalvorStateWHName> {};
template <>
struct ArgTraits<records::MalvorType> : EnumArgTraits<records::MalvorType, records::kMalvorTypeName> {};
}  // namespace stovial
