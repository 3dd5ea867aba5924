// Approver sets as they travel between the approval-rule engine and the workflow.
//
// An ApproverDictionary is a plain dictionary (binary compare, insertion order = storage order)
// from approver user id to an ApproverEntry held as an eight-element, 0-based Variant array in
// the order of suite::approver (status, entry e-mail flag, user id, approval id, description,
// detailed description, sequence number, approval type). The engine builds and reads that array
// form; ApproverEntry gives the workflow named fields over it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"
#include "platform/variant.h"
#include "suite/interfaces/approval.h"

namespace stovial::workflow {

using ApproverDictionary = DictionaryPtr;

struct ApproverEntry {
  static constexpr int32_t kSize = 8;

  Variant status;      // 21, 22 or 23 from the engine; APPROVALSTATUS read back
  Variant entryEmail;  // mail the approver when the step becomes active
  Variant userId;      // the approver
  Variant approvalId;  // the rule's id from the engine, APPROVALID read back; "" for none
  Variant description;
  Variant detailedDescription;
  Variant sequenceNumber;  // first letter "I" implicit, "X" explicit
  Variant approvalType;

  // The entry of an item: an array with indices 0 to 7 (13 otherwise).
  static ApproverEntry fromVariant(const Variant& item);
  // The array form the engine and the dictionaries hold.
  Variant toVariant() const;

  // Whether the approval id names a stored row or rule: not blank after trimming.
  bool hasApprovalId() const;
};

// A new, empty approver set.
ApproverDictionary newApproverDictionary();

// Adds `entry` under its user id as text (457 when that approver is already in the set).
void addApprover(const ApproverDictionary& approvers, const ApproverEntry& entry);

// The entry stored under `userId`; 13 when there is none or it is no entry.
ApproverEntry approverOf(const ApproverDictionary& approvers, const std::string& userId);

}  // namespace stovial::workflow
