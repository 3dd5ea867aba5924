// Operations whose behaviour this build does not have yet raise one clear error.
#pragma once

#include <string>

namespace stovial::records {

// Raises E_NOTIMPL naming the operation ("Stovial.RequisitionT.SendBasketsWH").
[[noreturn]] void raiseNotAvailable(const std::string& operation);

}  // namespace stovial::records
