// The error record and its exception, automation objects, and late-bound dispatch by name over
// each class's static type library.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace stovial {

// The error record every failure carries across a procedure boundary.
struct ErrInfo {
  int32_t Number = 0;
  std::string Source;
  std::string Description;
  std::string HelpFile;
  int32_t HelpContext = 0;
};

class AutomationError : public std::exception {
 public:
  explicit AutomationError(ErrInfo info) : info_(std::move(info)) {}
  AutomationError(int32_t number, std::string source, std::string description)
      : info_{number, std::move(source), std::move(description), "", 0} {}

  const ErrInfo& info() const { return info_; }
  int32_t number() const { return info_.Number; }
  const std::string& source() const { return info_.Source; }
  const std::string& description() const { return info_.Description; }
  const char* what() const noexcept override { return info_.Description.c_str(); }

 private:
  ErrInfo info_;
};

// Raises a platform run-time error (source "Stovial", the platform's standard text).
[[noreturn]] void raiseRuntimeError(int32_t number, std::string_view detail = {});
// The platform's standard message of a run-time error number.
std::string runtimeErrorText(int32_t number);

// The error being handled on this thread: set inside a catch block, nothing outside.
// Any exception that is no AutomationError is reported with number 0x80004005 (unspecified).
std::optional<ErrInfo> pendingError();

// One error reported by a database provider (numbers negative, as providers report them).
struct ProviderError {
  std::string Description;
  int32_t Number = 0;
};

// Implemented by database connections: the provider errors of the last failing statement.
class ProviderErrorSource {
 public:
  virtual ~ProviderErrorSource() = default;
  virtual std::vector<ProviderError> providerErrors() const = 0;
};

// ---- Type library -------------------------------------------------------------------------

struct ParamInfo {
  std::string name;
  std::string type;  // "text", "32-bit", "16-bit", "double", "Boolean", "Variant", "Dictionary", ...
  bool byRef = false;
  bool optional = false;
};

class AutomationObject;
using Arguments = std::vector<Variant>;
using MethodHandler = std::function<Variant(AutomationObject&, Arguments&)>;

struct MethodInfo {
  std::string name;
  std::vector<ParamInfo> params;
  std::string resultType;  // "none" for a procedure
  MethodHandler handler;
  size_t requiredCount() const;
};

// The operations of one class in interface order, plus the interface identities it answers.
class TypeLibrary {
 public:
  TypeLibrary(std::string className, std::vector<std::string> interfaceIds = {});

  TypeLibrary& add(MethodInfo method);
  const std::vector<MethodInfo>& methods() const { return methods_; }
  const MethodInfo* find(std::string_view name) const;  // case-insensitive
  const std::string& className() const { return className_; }
  const std::vector<std::string>& interfaceIds() const { return interfaceIds_; }

  // One line per operation: "#  name(params) -> result".
  std::string describe() const;

 private:
  std::string className_;
  std::vector<std::string> interfaceIds_;
  std::vector<MethodInfo> methods_;
};

// Base of every object a Variant can hold: classes of the system, stand-ins, dictionaries.
class AutomationObject : public std::enable_shared_from_this<AutomationObject> {
 public:
  virtual ~AutomationObject() = default;

  // The class's type library, or nothing for objects that are not dispatchable.
  virtual const TypeLibrary* typeLibrary() const { return nullptr; }
  virtual std::string typeName() const;
  // The interface identities this object answers (its default interface and any others).
  virtual bool queryInterface(std::string_view interfaceId) const;

  // Late-bound call: by name (case-insensitive), arguments in order, by-reference values
  // written back into `args`. 438 for an unknown member, 450 for a wrong argument count.
  Variant invoke(std::string_view name, Arguments& args);
  Variant invoke(std::string_view name, Arguments&& args) { return invoke(name, args); }
};

// ---- Binding typed member functions into a type library ------------------------------------
//
// Parameters are read from the C++ signature: a plain value is passed by value, a non-const
// reference by reference (converted in, written back after the call), std::optional<T> and a
// `Variant` parameter flagged optional may be omitted.

template <class T>
struct ArgTraits;

template <>
struct ArgTraits<std::string> {
  static constexpr const char* name = "text";
  static std::string from(const Variant& v) { return v.toText(); }
  static Variant to(const std::string& s) { return Variant(s); }
};
template <>
struct ArgTraits<int32_t> {
  static constexpr const char* name = "32-bit";
  static int32_t from(const Variant& v) { return v.toInt32(); }
  static Variant to(int32_t i) { return Variant(i); }
};
template <>
struct ArgTraits<int16_t> {
  static constexpr const char* name = "16-bit";
  static int16_t from(const Variant& v) { return v.toInt16(); }
  static Variant to(int16_t i) { return Variant(i); }
};
template <>
struct ArgTraits<uint8_t> {
  static constexpr const char* name = "Byte";
  static uint8_t from(const Variant& v) { return v.toByte(); }
  static Variant to(uint8_t i) { return Variant(i); }
};
template <>
struct ArgTraits<double> {
  static constexpr const char* name = "double";
  static double from(const Variant& v) { return v.toDouble(); }
  static Variant to(double d) { return Variant(d); }
};
template <>
struct ArgTraits<bool> {
  static constexpr const char* name = "Boolean";
  static bool from(const Variant& v) { return v.toBool(); }
  static Variant to(bool b) { return Variant(b); }
};
template <>
struct ArgTraits<Variant> {
  static constexpr const char* name = "Variant";
  static Variant from(const Variant& v) { return v; }
  static Variant to(const Variant& v) { return v; }
};
template <class O>
requires std::is_base_of_v<AutomationObject, O>
struct ArgTraits<std::shared_ptr<O>> {
  static std::string typeName() { return O::kTypeName; }
  static std::shared_ptr<O> from(const Variant& v) {
    if (v.isNothing() || v.isEmpty() || v.isMissing()) return nullptr;
    auto o = v.as<O>();
    if (!o) raiseRuntimeError(vberr::kTypeMismatch);
    return o;
  }
  static Variant to(const std::shared_ptr<O>& o) { return Variant(o); }
};

// Enumerations declare ArgTraits through this helper.
template <class E, const char* Name>
struct EnumArgTraits {
  static constexpr const char* name = Name;
  static E from(const Variant& v) { return static_cast<E>(v.toInt32()); }
  static Variant to(E e) { return Variant(static_cast<int32_t>(e)); }
};

namespace detail {

template <class T>
std::string argTypeName() {
  if constexpr (requires { ArgTraits<T>::typeName(); })
    return ArgTraits<T>::typeName();
  else
    return ArgTraits<T>::name;
}

template <class P>
struct Param {
  using Value = std::remove_cvref_t<P>;
  static constexpr bool byRef = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};

// Holds one converted argument for the duration of a call and writes by-reference values back.
template <class P>
class ArgSlot {
  using Value = typename Param<P>::Value;

 public:
  ArgSlot(Arguments& args, size_t index) : args_(args), index_(index) {
    const Variant& v = index < args.size() ? args[index] : missingValue();
    if constexpr (IsOptional<Value>::value) {
      if (!v.isMissing()) value_ = ArgTraits<typename IsOptional<Value>::Inner>::from(v);
    } else if constexpr (std::is_same_v<Value, Variant>) {
      value_ = v;
    } else {
      value_ = ArgTraits<Value>::from(v);
    }
  }
  void writeBack() {
    if constexpr (Param<P>::byRef) {
      if (index_ >= args_.size()) return;
      if constexpr (IsOptional<Value>::value) {
        if (value_) args_[index_] = ArgTraits<typename IsOptional<Value>::Inner>::to(*value_);
      } else {
        args_[index_] = ArgTraits<Value>::to(value_);
      }
    }
  }
  Value& get() { return value_; }

 private:
  static const Variant& missingValue() {
    static const Variant m = Variant::missing();
    return m;
  }
  Arguments& args_;
  size_t index_;
  Value value_{};
};

template <class T>
std::string resultTypeName() {
  if constexpr (std::is_void_v<T>)
    return "none";
  else
    return argTypeName<std::remove_cvref_t<T>>();
}

template <class P>
ParamInfo paramInfo(const std::string& name, bool optionalFlag) {
  using Value = typename Param<P>::Value;
  ParamInfo info;
  info.name = name;
  info.byRef = Param<P>::byRef;
  if constexpr (IsOptional<Value>::value) {
    info.type = argTypeName<typename IsOptional<Value>::Inner>();
    info.optional = true;
  } else {
    info.type = argTypeName<Value>();
    info.optional = optionalFlag;
  }
  return info;
}

template <class C, class R, class... P, size_t... I>
Variant callBound(R (C::*fn)(P...), C& self, Arguments& args, std::index_sequence<I...>) {
  std::tuple<ArgSlot<P>...> slots{ArgSlot<P>(args, I)...};
  struct WriteBack {
    std::tuple<ArgSlot<P>...>& s;
    ~WriteBack() { (std::get<I>(s).writeBack(), ...); }
  } writeBack{slots};
  if constexpr (std::is_void_v<R>) {
    (self.*fn)(std::get<I>(slots).get()...);
    return Variant();
  } else {
    return ArgTraits<std::remove_cvref_t<R>>::to((self.*fn)(std::get<I>(slots).get()...));
  }
}

}  // namespace detail

// A method entry bound to a member function. `names` gives the parameter names in order;
// `firstOptional` the index of the first optional Variant parameter (or -1 for none).
template <class C, class R, class... P>
MethodInfo bindMethod(std::string name, R (C::*fn)(P...), std::vector<std::string> names, int firstOptional = -1) {
  if (names.size() != sizeof...(P)) throw std::logic_error("parameter names of " + name + " do not match");
  MethodInfo m;
  m.name = std::move(name);
  size_t i = 0;
  ((m.params.push_back(detail::paramInfo<P>(names[i], firstOptional >= 0 && static_cast<int>(i) >= firstOptional)),
    ++i),
   ...);
  m.resultType = detail::resultTypeName<R>();
  m.handler = [fn](AutomationObject& self, Arguments& args) -> Variant {
    auto* typed = dynamic_cast<C*>(&self);
    if (!typed) raiseRuntimeError(vberr::kMemberNotFound);
    return detail::callBound(fn, *typed, args, std::index_sequence_for<P...>{});
  };
  return m;
}

}  // namespace stovial
