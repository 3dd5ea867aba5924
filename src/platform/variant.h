// Automation values: the variant type every operation and stand-in speaks, with the host
// platform's conversion rules and run-time error numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stovial {

class AutomationObject;
class VariantArray;

// Run-time error numbers of the platform that callers and tests rely on.
namespace vberr {
constexpr int32_t kOverflow = 6;
constexpr int32_t kSubscriptOutOfRange = 9;
constexpr int32_t kTypeMismatch = 13;
constexpr int32_t kInvalidProcedureCall = 5;
constexpr int32_t kInvalidUseOfNull = 94;
constexpr int32_t kObjectRequired = 424;
constexpr int32_t kMemberNotFound = 438;
constexpr int32_t kWrongArgumentCount = 450;
constexpr int32_t kDuplicateKey = 457;
constexpr int32_t kKeyNotFound = 32811;  // dictionary Remove of a missing key
}  // namespace vberr

enum class VarType { Empty, Null, Missing, Boolean, Byte, Int16, Int32, Double, Date, Text, Array, Object };

// A date: days since 1899-12-30, the time of day as the fraction.
struct DateValue {
  double days = 0;
  bool operator==(const DateValue&) const = default;
};

class Variant {
 public:
  struct EmptyTag {
    bool operator==(const EmptyTag&) const = default;
  };
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  struct MissingTag {
    bool operator==(const MissingTag&) const = default;
  };

  Variant() = default;
  Variant(bool b) : value_(b) {}
  Variant(uint8_t b) : value_(b) {}
  Variant(int16_t i) : value_(i) {}
  Variant(int32_t i) : value_(i) {}
  Variant(double d) : value_(d) {}
  Variant(DateValue d) : value_(d) {}
  Variant(std::string s) : value_(std::move(s)) {}
  Variant(const char* s) : value_(std::string(s)) {}
  Variant(std::string_view s) : value_(std::string(s)) {}
  Variant(std::shared_ptr<AutomationObject> o) : value_(std::move(o)) {}
  Variant(VariantArray a);
  template <class T>
  requires std::is_base_of_v<AutomationObject, T> Variant(std::shared_ptr<T> o)
      : value_(std::shared_ptr<AutomationObject>(std::move(o))) {}

  static Variant null() {
    Variant v;
    v.value_ = NullTag{};
    return v;
  }
  static Variant missing() {
    Variant v;
    v.value_ = MissingTag{};
    return v;
  }
  static Variant nothing() { return Variant(std::shared_ptr<AutomationObject>()); }
  static Variant date(double days) { return Variant(DateValue{days}); }

  VarType type() const { return static_cast<VarType>(value_.index()); }
  bool isEmpty() const { return type() == VarType::Empty; }
  bool isNull() const { return type() == VarType::Null; }
  bool isMissing() const { return type() == VarType::Missing; }
  bool isArray() const { return type() == VarType::Array; }
  bool isObject() const { return type() == VarType::Object; }
  bool isText() const { return type() == VarType::Text; }
  bool isDate() const { return type() == VarType::Date; }
  bool isNumeric() const;      // Boolean, Byte, Int16, Int32, Double, Date, Empty
  bool isNothing() const;      // an object variant holding no object
  bool isNumericText() const;  // IsNumeric: a number, or a text that reads as one

  // Conversions (CBool, CByte, CInt, CLng, CDbl, CDate, CStr). Raise AutomationError.
  bool toBool() const;
  uint8_t toByte() const;
  int16_t toInt16() const;
  int32_t toInt32() const;
  double toDouble() const;
  DateValue toDate() const;
  std::string toText() const;
  std::shared_ptr<AutomationObject> toObject() const;  // 424 unless an object (Nothing allowed)
  template <class T>
  std::shared_ptr<T> as() const {
    return std::dynamic_pointer_cast<T>(toObject());
  }

  const VariantArray& array() const;  // 13 unless an array
  VariantArray& array();              // copy on write: arrays are values

  // Equality as the platform's `=` on two variants (numbers by value, texts exactly or
  // without regard to case). Null on either side compares unequal.
  bool equals(const Variant& other, bool textCompare = false) const;

  // Name of the held type as the platform's TypeName gives it.
  std::string typeName() const;

 private:
  std::variant<EmptyTag, NullTag, MissingTag, bool, uint8_t, int16_t, int32_t, double, DateValue, std::string,
               std::shared_ptr<VariantArray>, std::shared_ptr<AutomationObject>>
      value_;
};

// Arrays with bounds per dimension (one-dimensional in most places, two in a few grids). An
// upper bound stays below the largest 32-bit number, so that a loop `i <= upperBound()` ends:
// bounds that would reach it are an overflow (6).
class VariantArray {
 public:
  struct Bounds {
    int32_t lower = 0;
    int32_t count = 0;
    int32_t upper() const { return lower + count - 1; }
  };

  VariantArray() : bounds_{{0, 0}} {}
  explicit VariantArray(std::vector<Variant> items, int32_t lower = 0);
  explicit VariantArray(std::vector<Bounds> bounds);
  // An array dimensioned lower..upper (upper = lower - 1 gives an empty one).
  static VariantArray withBounds(int32_t lower, int32_t upper);

  int dimensions() const { return static_cast<int>(bounds_.size()); }
  int32_t lowerBound(int dimension = 1) const;
  int32_t upperBound(int dimension = 1) const;
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  Variant& at(int32_t index);  // one-dimensional; 9 when out of range
  const Variant& at(int32_t index) const;
  Variant& at(int32_t i, int32_t j);  // two-dimensional
  const Variant& at(int32_t i, int32_t j) const;

  // ReDim Preserve of the last (only) dimension.
  void resizePreserve(int32_t newUpper);
  void push_back(Variant v);  // grows a one-dimensional array by one

  const std::vector<Variant>& items() const { return items_; }
  std::vector<Variant>& items() { return items_; }

 private:
  size_t offset(int32_t i) const;
  size_t offset(int32_t i, int32_t j) const;

  std::vector<Bounds> bounds_;
  std::vector<Variant> items_;
};

}  // namespace stovial
