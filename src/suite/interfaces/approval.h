// Wendric.Approval: the approval-rule engine. Approver sets are dictionaries from approver user
// id to an eight-element array: status (21, 22, 23), entry e-mail flag, user id, approval id,
// description, detailed description, sequence number, approval type.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"
#include "platform/host.h"
#include "suite/interfaces/approval_status.h"

namespace stovial::suite {

inline constexpr const char* kApprovalProgId = "Wendric.Approval";

// Indices of an approver entry.
namespace approver {
constexpr int32_t kStatus = 0;
constexpr int32_t kEntryEmail = 1;
constexpr int32_t kUserId = 2;
constexpr int32_t kApprovalId = 3;
constexpr int32_t kDescription = 4;
constexpr int32_t kDetailedDescription = 5;
constexpr int32_t kSequenceNumber = 6;
constexpr int32_t kApprovalType = 7;
}  // namespace approver

class IApproval : public Component {
 public:
  static constexpr const char* kTypeName = "Approval";
  // The approver set `approvers` (may be nothing) with the approvers of every rule of the
  // document type (5 header, 6 line) that matches the office, the commodity and the flexible
  // property values (a collection keyed by link name).
  virtual DictionaryPtr EvaluateRules(CollectionPtr& values, const std::string& office, int32_t documentType,
                                      const Variant& commodityCode, DictionaryPtr& approvers, bool& lastDocument) = 0;
  // 21 when any entry is 21, else 23 when any is 23, else 22 (also for an empty set).
  virtual int32_t GetResult(DictionaryPtr& approvers) = 0;
  // Adds the ad hoc approvers of a revision (ADHOCAPPROVER) to the set in place.
  virtual void AddApprovers(DictionaryPtr& approvers, int32_t requisitionId, int32_t revision, int32_t reserved1,
                            int32_t reserved2, const std::string& userId, bool merge) = 0;
};

}  // namespace stovial::suite
