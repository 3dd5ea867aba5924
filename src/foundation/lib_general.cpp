#include "foundation/lib_general.h"

#include "foundation/lib_error_handling.h"
#include "platform/host.h"

namespace stovial::foundation {

std::shared_ptr<AutomationObject> gen_getComponent(const std::string& progId) {
  return withTrap({"Lib_General.gen_getComponent",
                   [&] { return Information("Failed to create a component with PROGID '" + progId + "'"); },
                   {},
                   false},
                  [&] {
    if (auto context = GetObjectContext()) return context->CreateInstance(progId);
    return CreateObject(progId);
  });
}

}  // namespace stovial::foundation
