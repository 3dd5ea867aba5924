#include "workflow/handle_requisition_state.h"

#include "platform/thread_cache.h"

namespace stovial::workflow {

std::array<std::string, 3>& moduleTexts() {
  thread_local ThreadCache<std::array<std::string, 3>> texts;
  return *texts;
}

void InitModuleStrings() {
  for (auto& text : moduleTexts()) text.clear();
}

}  // namespace stovial::workflow
