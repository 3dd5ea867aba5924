// Shared pieces of the fuzz targets: each target feeds one input to the parsers it names and
// lets nothing but a crash, a sanitizer report or an exception other than AutomationError end
// the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/automation.h"

namespace stovial::fuzz {

// The input as text, bytes unchanged.
inline std::string textOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Runs `step`; an AutomationError is a refusal, the sound outcome for hostile input.
template <class Step>
bool refusedOrDone(Step&& step) {
  try {
    step();
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

}  // namespace stovial::fuzz
