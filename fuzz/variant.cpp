// Automation values: a value of each type made from the input, then every conversion and
// comparison on it.
#include "platform/variant.h"

#include <cstring>

#include "fuzz/fuzz_support.h"

namespace {

using stovial::Variant;

// At most sizeof(T) bytes are copied into a zeroed value, so short input leaves the remaining
// bytes at zero: no bytes at all give 0. memcpy is used because the input need not be aligned for
// T.
template <class T>
T bytesAs(const uint8_t* data, size_t size) {
  T value{};
  std::memcpy(&value, data, std::min(size, sizeof value));
  return value;
}

// The value the input describes: its first byte picks the type, the rest gives the value.
Variant valueOf(const uint8_t* data, size_t size) {
  // Without a first byte there is no type to pick, and data[0] must not be read.
  if (size == 0) return Variant();
  const uint8_t* rest = data + 1;
  const size_t restSize = size - 1;
  // The remainder runs from 0 to 8: a first byte of 16 gives 7, an array holding one text, and 17
  // gives 8, plain text through the default.
  switch (data[0] % 9) {
    case 0:
      return Variant::null();
    case 1:
      return Variant(restSize > 0 && rest[0] % 2 == 1);
    case 2:
      return Variant(bytesAs<uint8_t>(rest, restSize));
    case 3:
      return Variant(bytesAs<int16_t>(rest, restSize));
    case 4:
      return Variant(bytesAs<int32_t>(rest, restSize));
    case 5:
      return Variant(bytesAs<double>(rest, restSize));
    case 6:
      return Variant(stovial::DateValue{bytesAs<double>(rest, restSize)});
    case 7:
      return Variant(stovial::VariantArray({Variant(stovial::fuzz::textOf(rest, restSize))}));
    default:
      return Variant(stovial::fuzz::textOf(rest, restSize));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using stovial::fuzz::refusedOrDone;
  const Variant value = valueOf(data, size);
  const Variant text(stovial::fuzz::textOf(data, size));
  // The second value is the whole input as text, type byte included, so the text conversions run
  // whatever type was picked.
  for (const Variant* v : {&value, &text}) {
    v->isNumeric();
    v->isNumericText();
    v->typeName();
    // Each conversion is wrapped on its own, so a refusal by one does not skip those after it.
    refusedOrDone([&] { v->toBool(); });
    refusedOrDone([&] { v->toByte(); });
    refusedOrDone([&] { v->toInt16(); });
    refusedOrDone([&] { v->toInt32(); });
    refusedOrDone([&] { v->toDouble(); });
    refusedOrDone([&] { Variant(v->toDate()).toText(); });
    refusedOrDone([&] { Variant(v->toText()).toDouble(); });
    refusedOrDone([&] { v->array().upperBound(); });
  }
  refusedOrDone([&] { value.equals(text); });
  refusedOrDone([&] { value.equals(text, true); });
  refusedOrDone([&] { text.equals(value, true); });
  return 0;
}
