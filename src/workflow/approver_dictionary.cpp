/*
 * Converts approver entries between named fields and their array form, and files and finds them by
 * user id. addApprover stores what toVariant builds and approverOf reads it back through
 * fromVariant, so the two conversions must keep the same slot for the same field. A set holds the
 * array and not the entry, so assigning a field of an entry read back leaves the set as it was.
 */
#include "workflow/approver_dictionary.h"

#include "platform/automation.h"
#include "platform/text.h"

namespace stovial::workflow {

namespace a = suite::approver;

ApproverEntry ApproverEntry::fromVariant(const Variant& item) {
  if (!item.isArray()) raiseRuntimeError(vberr::kTypeMismatch, "an approver entry is an array");
  const VariantArray& values = item.array();
  // Checked before any slot is read, so the indices used below exist; an eight-element array that
  // starts at 1 is refused too.
  if (values.dimensions() != 1 || values.lowerBound() != 0 || values.upperBound() != kSize - 1)
    raiseRuntimeError(vberr::kTypeMismatch, "an approver entry has the indices 0 to 7");
  ApproverEntry entry;
  entry.status = values.at(a::kStatus);
  entry.entryEmail = values.at(a::kEntryEmail);
  entry.userId = values.at(a::kUserId);
  entry.approvalId = values.at(a::kApprovalId);
  entry.description = values.at(a::kDescription);
  entry.detailedDescription = values.at(a::kDetailedDescription);
  entry.sequenceNumber = values.at(a::kSequenceNumber);
  entry.approvalType = values.at(a::kApprovalType);
  return entry;
}

Variant ApproverEntry::toVariant() const {
  VariantArray values = VariantArray::withBounds(0, kSize - 1);
  values.at(a::kStatus) = status;
  values.at(a::kEntryEmail) = entryEmail;
  values.at(a::kUserId) = userId;
  values.at(a::kApprovalId) = approvalId;
  values.at(a::kDescription) = description;
  values.at(a::kDetailedDescription) = detailedDescription;
  values.at(a::kSequenceNumber) = sequenceNumber;
  values.at(a::kApprovalType) = approvalType;
  return Variant(std::move(values));
}

bool ApproverEntry::hasApprovalId() const {
  // The unset forms are ruled out before toText, so only a real value is trimmed and measured.
  if (approvalId.isNull() || approvalId.isEmpty() || approvalId.isMissing()) return false;
  return !trimBlanks(approvalId.toText()).empty();
}

ApproverDictionary newApproverDictionary() { return Dictionary::create(CompareMode::Binary); }

void addApprover(const ApproverDictionary& approvers, const ApproverEntry& entry) {
  if (!approvers) raiseRuntimeError(vberr::kObjectRequired);
  // A null user id is filed under the empty text, so two entries with null ids meet the same key.
  approvers->Add(Variant(entry.userId.isNull() ? std::string() : entry.userId.toText()), entry.toVariant());
}

ApproverEntry approverOf(const ApproverDictionary& approvers, const std::string& userId) {
  if (!approvers) raiseRuntimeError(vberr::kObjectRequired);
  return ApproverEntry::fromVariant(approvers->Item(Variant(userId)));
}

}  // namespace stovial::workflow
