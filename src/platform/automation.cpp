#include "platform/automation.h"

#include <sstream>

namespace stovial {

std::string runtimeErrorText(int32_t number) {
  switch (number) {
    case vberr::kInvalidProcedureCall:
      return "Invalid procedure call or argument";
    case vberr::kOverflow:
      return "Overflow";
    case vberr::kSubscriptOutOfRange:
      return "Subscript out of range";
    case vberr::kTypeMismatch:
      return "Type mismatch";
    case vberr::kInvalidUseOfNull:
      return "Invalid use of Null";
    case 429:
      return "ActiveX component can't create object";
    case vberr::kObjectRequired:
      return "Object required";
    case vberr::kMemberNotFound:
      return "Object doesn't support this property or method";
    case vberr::kWrongArgumentCount:
      return "Wrong number of arguments or invalid property assignment";
    case vberr::kDuplicateKey:
      return "This key is already associated with an element of this collection";
    case vberr::kKeyNotFound:
      return "Element not found";
    case 3001:
      return "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another";
    default:
      return "Application-defined or object-defined error";
  }
}

void raiseRuntimeError(int32_t number, std::string_view detail) {
  std::string text = runtimeErrorText(number);
  if (!detail.empty()) text += ": " + std::string(detail);
  throw AutomationError(number, "Stovial", text);
}

std::optional<ErrInfo> pendingError() {
  std::exception_ptr current = std::current_exception();
  if (!current) return std::nullopt;
  try {
    std::rethrow_exception(current);
  } catch (const AutomationError& e) {
    return e.info();
  } catch (const std::exception& e) {
    return ErrInfo{static_cast<int32_t>(0x80004005), "Stovial", e.what(), "", 0};
  } catch (...) {
    return ErrInfo{static_cast<int32_t>(0x80004005), "Stovial", "Unknown error", "", 0};
  }
}

size_t MethodInfo::requiredCount() const {
  size_t n = 0;
  for (const auto& p : params)
    if (!p.optional) ++n;
  return n;
}

TypeLibrary::TypeLibrary(std::string className, std::vector<std::string> interfaceIds)
    : className_(std::move(className)), interfaceIds_(std::move(interfaceIds)) {}

TypeLibrary& TypeLibrary::add(MethodInfo method) {
  methods_.push_back(std::move(method));
  return *this;
}

const MethodInfo* TypeLibrary::find(std::string_view name) const {
  for (const auto& m : methods_)
    if (equalsNoCase(m.name, name)) return &m;
  return nullptr;
}

std::string TypeLibrary::describe() const {
  std::ostringstream out;
  for (const auto& m : methods_) {
    out << "#  " << m.name << "(";
    for (size_t i = 0; i < m.params.size(); ++i) {
      const auto& p = m.params[i];
      if (i) out << ", ";
      out << p.name << ": " << p.type;
      if (p.byRef) out << ", by ref";
      if (p.optional) out << ", optional";
    }
    out << ") -> " << m.resultType << "\n";
  }
  return out.str();
}

std::string AutomationObject::typeName() const {
  const TypeLibrary* lib = typeLibrary();
  return lib ? lib->className() : "Object";
}

bool AutomationObject::queryInterface(std::string_view interfaceId) const {
  const TypeLibrary* lib = typeLibrary();
  if (!lib) return false;
  for (const auto& id : lib->interfaceIds())
    if (equalsNoCase(id, interfaceId)) return true;
  return false;
}

Variant AutomationObject::invoke(std::string_view name, Arguments& args) {
  const TypeLibrary* lib = typeLibrary();
  const MethodInfo* method = lib ? lib->find(name) : nullptr;
  if (!method) raiseRuntimeError(vberr::kMemberNotFound, name);
  // Trailing omitted arguments may be left out entirely; explicit Missing fills a gap.
  if (args.size() > method->params.size() || args.size() < method->requiredCount())
    raiseRuntimeError(vberr::kWrongArgumentCount, name);
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].isMissing() && !method->params[i].optional) raiseRuntimeError(vberr::kWrongArgumentCount, name);
  return method->handler(*this, args);
}

}  // namespace stovial
