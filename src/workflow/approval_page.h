// The approval list's form stream and basket keys, read before any basket changes
// (Requisition.FetchUpdateBasketApprovalEntriesWH and ApproveRejectandOnHoldRequisitions in
// approval_page.cpp). Pure: no host, no database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stovial::workflow {

// The separator of a basket key's parts.
inline constexpr const char* kKeySeparator = "mtaal";

// One ticked basket: requisition id, prefix as posted, approval id.
struct PageKey {
  int32_t requisitionId = 0;
  std::string prefix;
  int32_t approvalId = 0;
};

// A key text: exactly three parts (9 otherwise), the first and the last 32-bit integers (13 or 6
// otherwise).
PageKey pageKeyOf(const std::string& key);

// The key of each ticked box of a form stream, in form order: the form is split into fields at
// "&" and each field into name and value at its first "=", and both are decoded on their own
// (URLDecode), so no decoded text can make or hide a field. A box is a field whose name begins
// with "chk" and whose value is "on"; its key is the name without its first 8 characters ("chk"
// and the first "mtaal"). A field that does not decode fails as URLDecode does.
std::vector<std::string> tickedBoxes(const std::string& form);

}  // namespace stovial::workflow
