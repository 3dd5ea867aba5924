// State handling of baskets: approval sequencing and approver decisions.
#pragma once

#include <array>
#include <string>

namespace stovial::workflow {

// The module's three texts; cleared when a Requisition object is created, read by nothing.
std::array<std::string, 3>& moduleTexts();
void InitModuleStrings();

}  // namespace stovial::workflow
