// The approval page's form stream: the ticked boxes, their decoding and the basket keys they
// name, and the URL decoding on its own.
#include "fuzz/fuzz_support.h"
#include "workflow/approval_page.h"
#include "workflow/common_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using stovial::fuzz::refusedOrDone;
  const std::string form = stovial::fuzz::textOf(data, size);
  refusedOrDone([&] {
    for (const std::string& box : stovial::workflow::tickedBoxes(form))
      refusedOrDone([&] { stovial::workflow::pageKeyOf(box); });
  });
  refusedOrDone([&] { stovial::workflow::pageKeyOf(form); });
  refusedOrDone([&] {
    std::string text = form;
    stovial::workflow::URLDecode(text);
  });
  refusedOrDone([&] { stovial::workflow::URLCharDecode(form); });
  return 0;
}
