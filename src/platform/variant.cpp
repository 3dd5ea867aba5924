#include "platform/variant.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/automation.h"
#include "platform/system.h"
#include "platform/text.h"

namespace stovial {

namespace {

// Round half to even, as the platform's integer conversions do.
double roundHalfEven(double d) {
  // Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  double r = std::nearbyint(d);  // default rounding mode is to nearest, ties to even
  return r;
}

template <class T>
T checkedIntegral(double d) {
  // NaN needs its own test, since both range comparisons below are false for it and the cast would
  // be undefined.
  if (std::isnan(d)) raiseRuntimeError(vberr::kOverflow);
  // Rounding precedes the range check, so the rounded value decides: for a 16-bit result 32767.4
  // fits as 32767, while 32767.5 becomes 32768 and overflows.
  double r = roundHalfEven(d);
  if (r < static_cast<double>(std::numeric_limits<T>::min()) || r > static_cast<double>(std::numeric_limits<T>::max()))
    raiseRuntimeError(vberr::kOverflow);
  return static_cast<T>(r);
}

// Dates the platform can hold: 100-01-01 to 9999-12-31 23:59:59.
constexpr double kMinDate = -657434.0;
// An exclusive limit, the day after the last one, so that every time on 9999-12-31 still fits.
constexpr double kMaxDate = 2958466.0;

// NaN and infinity fail these comparisons as well, so callers need no separate test for them.
bool holdsDate(double days) { return days >= kMinDate && days < kMaxDate; }

// Conversions of an object variant: Nothing has no value (424), an object has no default value (13).
[[noreturn]] void raiseObjectConversion(bool nothing) {
  raiseRuntimeError(nothing ? vberr::kObjectRequired : vberr::kTypeMismatch);
}

}  // namespace

// ---- Variant -------------------------------------------------------------------------------

Variant::Variant(VariantArray a) : value_(std::make_shared<VariantArray>(std::move(a))) {}

// Looks at the stored type alone: a text is not numeric here even if it reads as a number, and
// Empty is. isNumericText is the test that parses texts.
bool Variant::isNumeric() const {
  switch (type()) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Double:
    case VarType::Date:
      return true;
    default:
      return false;
  }
}

bool Variant::isNothing() const {
  // Nothing is stored as an object variant with a null pointer, which keeps it apart from Empty
  // and Null.
  return type() == VarType::Object && !std::get<std::shared_ptr<AutomationObject>>(value_);
}

bool Variant::isNumericText() const {
  if (type() == VarType::Text) {
    double d;
    return parseNumber(std::get<std::string>(value_), d);
  }
  return isNumeric() && type() != VarType::Date;
}

bool Variant::toBool() const {
  switch (type()) {
    case VarType::Empty:
      return false;
    case VarType::Null:
      raiseRuntimeError(vberr::kInvalidUseOfNull);
    case VarType::Boolean:
      return std::get<bool>(value_);
    case VarType::Text: {
      const auto& s = std::get<std::string>(value_);
      // The words are tried before the number, in either letter case. "0" gives false and "-1"
      // true; an empty text is neither word nor number and raises a type mismatch.
      std::string t = trimBlanks(s);
      if (equalsNoCase(t, "True")) return true;
      if (equalsNoCase(t, "False")) return false;
      double d;
      if (parseNumber(t, d)) return d != 0;
      raiseRuntimeError(vberr::kTypeMismatch);
    }
    case VarType::Object:
      raiseObjectConversion(isNothing());
    case VarType::Array:
    case VarType::Missing:
      raiseRuntimeError(vberr::kTypeMismatch);
    default:
      // The remaining types are numbers and dates, so a date is false only at day number 0.
      return toDouble() != 0;
  }
}

uint8_t Variant::toByte() const {
  // True is all bits set: 255 as a byte.
  if (type() == VarType::Boolean) return std::get<bool>(value_) ? 255 : 0;
  return checkedIntegral<uint8_t>(toDouble());
}
int16_t Variant::toInt16() const {
  if (type() == VarType::Int16) return std::get<int16_t>(value_);
  // Texts take this way too, so "2.5" gives 2.
  return checkedIntegral<int16_t>(toDouble());
}
int32_t Variant::toInt32() const {
  if (type() == VarType::Int32) return std::get<int32_t>(value_);
  return checkedIntegral<int32_t>(toDouble());
}

double Variant::toDouble() const {
  switch (type()) {
    case VarType::Empty:
      return 0;
    case VarType::Null:
      raiseRuntimeError(vberr::kInvalidUseOfNull);
    case VarType::Boolean:
      // True is -1 as a number, which is why equals finds True and -1 equal.
      return std::get<bool>(value_) ? -1 : 0;
    case VarType::Byte:
      return std::get<uint8_t>(value_);
    case VarType::Int16:
      return std::get<int16_t>(value_);
    case VarType::Int32:
      return std::get<int32_t>(value_);
    case VarType::Double:
      return std::get<double>(value_);
    case VarType::Date:
      return std::get<DateValue>(value_).days;
    case VarType::Text: {
      // A date text is no number (IsNumeric agrees); CDate reads it.
      double d;
      if (!parseNumber(std::get<std::string>(value_), d)) raiseRuntimeError(vberr::kTypeMismatch);
      // parseNumber reports success for a text beyond the range of double, with infinity as the
      // value.
      if (!std::isfinite(d)) raiseRuntimeError(vberr::kOverflow);
      return d;
    }
    case VarType::Object:
      raiseObjectConversion(isNothing());
    default:
      raiseRuntimeError(vberr::kTypeMismatch);
  }
}

// A text is tried as a date first and as a day number second, so "1.5" means 1899-12-31 12:00.
// Numbers and number texts are checked against the platform's range, but a value that already is a
// date is returned as it stands; toText checks that one itself.
DateValue Variant::toDate() const {
  double days = 0;
  switch (type()) {
    case VarType::Null:
      raiseRuntimeError(vberr::kInvalidUseOfNull);
    case VarType::Date:
      return std::get<DateValue>(value_);
    case VarType::Text: {
      DateValue dv;
      if (sys::parseDate(std::get<std::string>(value_), dv)) return dv;
      if (!parseNumber(std::get<std::string>(value_), days)) raiseRuntimeError(vberr::kTypeMismatch);
      break;
    }
    case VarType::Boolean:
    case VarType::Empty:
    case VarType::Byte:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Double:
      days = toDouble();
      break;
    case VarType::Object:
      raiseObjectConversion(isNothing());
    default:
      raiseRuntimeError(vberr::kTypeMismatch);
  }
  if (!holdsDate(days)) raiseRuntimeError(vberr::kOverflow);
  return DateValue{days};
}

std::string Variant::toText() const {
  switch (type()) {
    case VarType::Empty:
      return "";
    case VarType::Null:
      raiseRuntimeError(vberr::kInvalidUseOfNull);
    case VarType::Boolean:
      return std::get<bool>(value_) ? "True" : "False";
    case VarType::Byte:
      return std::to_string(std::get<uint8_t>(value_));
    case VarType::Int16:
      return std::to_string(std::get<int16_t>(value_));
    case VarType::Int32:
      return std::to_string(std::get<int32_t>(value_));
    case VarType::Double:
      return formatDouble(std::get<double>(value_));
    case VarType::Date: {
      // A date value made from a number the platform cannot hold as a date has no text.
      DateValue date = std::get<DateValue>(value_);
      if (!holdsDate(date.days)) raiseRuntimeError(vberr::kOverflow);
      return sys::formatDate(date);
    }
    case VarType::Text:
      return std::get<std::string>(value_);
    case VarType::Missing:
      raiseRuntimeError(vberr::kTypeMismatch);
    case VarType::Array:
      raiseRuntimeError(vberr::kTypeMismatch);
    case VarType::Object:
      raiseObjectConversion(isNothing());  // default members are not modelled
  }
  raiseRuntimeError(vberr::kTypeMismatch);
}

std::shared_ptr<AutomationObject> Variant::toObject() const {
  if (type() != VarType::Object) raiseRuntimeError(vberr::kObjectRequired);
  // Nothing passes this test and comes back as a null pointer, so callers must check before they
  // use the object.
  return std::get<std::shared_ptr<AutomationObject>>(value_);
}

const VariantArray& Variant::array() const {
  if (type() != VarType::Array) raiseRuntimeError(vberr::kTypeMismatch);
  return *std::get<std::shared_ptr<VariantArray>>(value_);
}

// The non-const overload is the one for writing and may copy the whole array, so use the const one
// for reading.
VariantArray& Variant::array() {
  if (type() != VarType::Array) raiseRuntimeError(vberr::kTypeMismatch);
  auto& p = std::get<std::shared_ptr<VariantArray>>(value_);
  // Another owner still refers to this array; cloning it first keeps the coming change out of that
  // owner's value.
  if (p.use_count() > 1) p = std::make_shared<VariantArray>(*p);
  return *p;
}

// The order of the tests matters. Null equals nothing, not even Null. Objects are settled before
// arrays, so an object compared with an array is false, while an array compared with a number
// raises a type mismatch. Two objects are equal only if they are the same instance, and Nothing
// equals Nothing.
bool Variant::equals(const Variant& other, bool textCompare) const {
  if (isNull() || other.isNull()) return false;
  if (isObject() || other.isObject()) {
    if (!isObject() || !other.isObject()) return false;
    return toObject() == other.toObject();
  }
  if (isArray() || other.isArray() || isMissing() || other.isMissing()) raiseRuntimeError(vberr::kTypeMismatch);
  bool leftText = isText(), rightText = other.isText();
  if (leftText && rightText) {
    const auto& a = std::get<std::string>(value_);
    const auto& b = std::get<std::string>(other.value_);
    // The text comparison folds ASCII letters only; otherwise the bytes must be identical.
    return textCompare ? equalsNoCase(a, b) : a == b;
  }
  if (leftText || rightText) {
    // Empty equals the empty text; a number never equals a text variant.
    const Variant& text = leftText ? *this : other;
    const Variant& nonText = leftText ? other : *this;
    // The number 0 and the text "0" are therefore unequal, while Empty equals "" here and 0 below.
    if (nonText.isEmpty()) return text.toText().empty();
    return false;
  }
  // Mixed types meet as double: Empty equals False, and a date equals its day number.
  return toDouble() == other.toDouble();
}

std::string Variant::typeName() const {
  switch (type()) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Missing:
      return "Error";
    case VarType::Boolean:
      return "Boolean";
    case VarType::Byte:
      return "Byte";
    case VarType::Int16:
      return "Integer";
    case VarType::Int32:
      return "Long";
    case VarType::Double:
      return "Double";
    case VarType::Date:
      return "Date";
    case VarType::Text:
      return "String";
    case VarType::Array:
      return "Variant()";
    case VarType::Object: {
      auto o = std::get<std::shared_ptr<AutomationObject>>(value_);
      // A live object reports the name of its own class, so the result isn't limited to the names
      // in this switch.
      return o ? o->typeName() : "Nothing";
    }
  }
  return "Unknown";
}

// ---- VariantArray --------------------------------------------------------------------------

namespace {

// A dimension of `count` elements from `lower`; its upper bound stays below the largest 32-bit
// number, so that every loop up to it ends (6 when it would not, 9 for a negative count).
VariantArray::Bounds checkedBounds(int64_t lower, int64_t count) {
  if (count < 0) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  // The sum is made in 64 bits and can't wrap. With lower bound 1, a count of 2147483646 is
  // accepted, and one more would put the upper bound on the largest 32-bit number.
  if (count > std::numeric_limits<int32_t>::max() || lower + count - 1 >= std::numeric_limits<int32_t>::max())
    raiseRuntimeError(vberr::kOverflow);
  return {static_cast<int32_t>(lower), static_cast<int32_t>(count)};
}

}  // namespace

// The size is read before the move empties items. Members are initialised in the order of their
// declaration, so bounds_ has to stay declared ahead of items_.
VariantArray::VariantArray(std::vector<Variant> items, int32_t lower)
    : bounds_{checkedBounds(lower, static_cast<int64_t>(items.size()))}, items_(std::move(items)) {}

VariantArray::VariantArray(std::vector<Bounds> bounds) : bounds_(std::move(bounds)) {
  size_t n = 1;
  for (auto& b : bounds_) {
    // Bounds given by a caller pass the same check as computed ones before their count enters the
    // element total.
    b = checkedBounds(b.lower, b.count);
    n *= static_cast<size_t>(b.count);
  }
  // No bounds at all becomes one empty dimension, so that bounds_[0] exists for the methods that
  // read it.
  if (bounds_.empty()) bounds_.push_back({0, 0}), n = 0;
  items_.resize(n);
}

VariantArray VariantArray::withBounds(int32_t lower, int32_t upper) {
  // Widened to 64 bits before subtracting, so distant bounds can't overflow. An upper bound one
  // below the lower gives an empty array, and a smaller one raises.
  Bounds bounds = checkedBounds(lower, static_cast<int64_t>(upper) - lower + 1);
  return VariantArray(std::vector<Bounds>{bounds});
}

int32_t VariantArray::lowerBound(int dimension) const {
  // Dimensions are numbered from 1, unlike the vector behind them.
  if (dimension < 1 || dimension > dimensions()) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  return bounds_[dimension - 1].lower;
}

int32_t VariantArray::upperBound(int dimension) const {
  if (dimension < 1 || dimension > dimensions()) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  return bounds_[dimension - 1].upper();
}

size_t VariantArray::offset(int32_t i) const {
  // The number of indexes must match the number of dimensions, so one index into a two-dimensional
  // array raises instead of addressing the flat storage.
  if (dimensions() != 1) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  const auto& b = bounds_[0];
  if (i < b.lower || i > b.upper()) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  return static_cast<size_t>(i - b.lower);
}

size_t VariantArray::offset(int32_t i, int32_t j) const {
  if (dimensions() != 2) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  const auto& b0 = bounds_[0];
  const auto& b1 = bounds_[1];
  if (i < b0.lower || i > b0.upper() || j < b1.lower || j > b1.upper()) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  // Rows lie one after another, and the second index runs fastest. With bounds 1 to 2 and 0 to 2,
  // element (2, 1) is at 1 * 3 + 1 = 4.
  return static_cast<size_t>(i - b0.lower) * static_cast<size_t>(b1.count) + static_cast<size_t>(j - b1.lower);
}

// The reference points into the vector, so resizePreserve or push_back may leave it dangling.
Variant& VariantArray::at(int32_t i) { return items_[offset(i)]; }
const Variant& VariantArray::at(int32_t i) const { return items_[offset(i)]; }
Variant& VariantArray::at(int32_t i, int32_t j) { return items_[offset(i, j)]; }
const Variant& VariantArray::at(int32_t i, int32_t j) const { return items_[offset(i, j)]; }

void VariantArray::resizePreserve(int32_t newUpper) {
  if (dimensions() == 1) {
    // In one dimension elements keep their offset, so resizing the vector is enough: it cuts off
    // the end or appends default values.
    bounds_[0] = checkedBounds(bounds_[0].lower, static_cast<int64_t>(newUpper) - bounds_[0].lower + 1);
    items_.resize(static_cast<size_t>(bounds_[0].count));
    return;
  }
  // Last dimension of a two-dimensional array: rows keep their place.
  if (dimensions() != 2) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  Bounds last = checkedBounds(bounds_[1].lower, static_cast<int64_t>(newUpper) - bounds_[1].lower + 1);
  // The length of a row is a factor in offset, so a new length moves the elements: growing from 2
  // to 3 columns takes the start of the second row from 2 to 3. The copy keeps the old bounds for
  // reading while at() already writes by the new ones.
  auto old = *this;
  bounds_[1] = last;
  items_.assign(static_cast<size_t>(bounds_[0].count) * static_cast<size_t>(bounds_[1].count), Variant());
  // Copies only the columns both shapes have; added columns keep the default value from assign.
  for (int32_t i = bounds_[0].lower; i <= bounds_[0].upper(); ++i)
    for (int32_t j = bounds_[1].lower; j <= std::min(newUpper, old.bounds_[1].upper()); ++j) at(i, j) = old.at(i, j);
}

void VariantArray::push_back(Variant v) {
  if (dimensions() != 1) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  // Checked before anything changes, so an array that can't grow keeps its elements and bounds in
  // step.
  Bounds grown = checkedBounds(bounds_[0].lower, static_cast<int64_t>(items_.size()) + 1);
  items_.push_back(std::move(v));
  bounds_[0] = grown;
}

}  // namespace stovial
