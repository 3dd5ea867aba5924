// Component creation by ProgID in the caller's context.
#pragma once

#include <memory>
#include <string>

#include "platform/automation.h"

namespace stovial::foundation {

// A new instance of the component: through the object context when there is one (it joins the
// caller's transaction), plainly otherwise. Failures go through the sink.
std::shared_ptr<AutomationObject> gen_getComponent(const std::string& progId);

// gen_getComponent with the typed interface of the component (type mismatch 13 otherwise).
template <class T>
std::shared_ptr<T> gen_getComponentAs(const std::string& progId) {
  auto object = gen_getComponent(progId);
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) raiseRuntimeError(vberr::kTypeMismatch, progId);
  return typed;
}

}  // namespace stovial::foundation
