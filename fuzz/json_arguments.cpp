// The JSON arguments of `stovial call`: read into automation values and written back as JSON.
#include "cli/json_values.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string json = stovial::fuzz::textOf(data, size);
  stovial::fuzz::refusedOrDone([&] {
    stovial::Arguments arguments = stovial::cli::parseArguments(json);
    for (const stovial::Variant& argument : arguments) stovial::cli::toJson(argument);
    stovial::cli::toJson(stovial::Variant(stovial::VariantArray(arguments)));
  });
  return 0;
}
