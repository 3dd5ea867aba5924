/*
 * Converts command-line JSON to automation values through Poco's parser, and automation values to
 * JSON by hand. On the way in, the text first has its numbers adjusted, is then parsed, and the
 * resulting tree is converted recursively. On the way out, toJson recurses through arrays,
 * dictionaries and collections and builds the text directly. The two directions are not exact
 * inverses, as several types share one JSON form.
 */
#include "cli/json_values.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "platform/automation.h"
#include "platform/dictionary.h"
#include "platform/system.h"

namespace stovial::cli {

namespace {

std::string quote(const std::string& text) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out << "\\\"";
        break;
      case '\\':
        out << "\\\\";
        break;
      case '\n':
        out << "\\n";
        break;
      case '\r':
        out << "\\r";
        break;
      case '\t':
        out << "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out << buf;
        } else {
          out << c;
        }
    }
  }
  out << '"';
  return out.str();
}

// Deliberately loose: it finds where a run of number characters ends, not whether the run is a
// valid number.
bool numberPart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The JSON text as the parser can read it exactly. The parser takes integers beyond 64 bits
// modulo 2^64 and gives unsigned ones from 2^63 that no conversion accepts, so every integer
// beyond the signed 64-bit range gets a fraction and reads as a double, as other large
// numbers do. A number beyond the range of a double raises overflow.
std::string withReadableNumbers(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  size_t i = 0;
  while (i < json.size()) {
    char c = json[i];
    // Strings are copied whole, so digits inside them are never altered.
    if (c == '"') {
      size_t end = i + 1;
      while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
      // A missing closing quote or a final backslash can carry `end` past the text, so it is cut
      // back to the size.
      end = std::min(end + 1, json.size());
      out.append(json, i, end - i);
      i = end;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < json.size() && numberPart(json[end])) ++end;
      std::string number = json.substr(i, end - i);
      i = end;
      out += number;
      // Integers are tested here too: one with 400 digits becomes infinite and raises overflow.
      double value = std::strtod(number.c_str(), nullptr);
      if (std::isinf(value)) raiseRuntimeError(vberr::kOverflow, "the number " + number + " is out of range");
      // A number with a fraction or exponent needs no suffix.
      if (number.find_first_of(".eE") != std::string::npos) continue;
      int64_t integer = 0;
      auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), integer);
      // 9223372036854775807 still fits and stays as it is; 9223372036854775808 is out of range and
      // becomes 9223372036854775808.0.
      if (error == std::errc::result_out_of_range) out += ".0";
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

Variant toVariant(const Poco::Dynamic::Var& json) {
  if (json.isEmpty()) return Variant::null();
  if (json.type() == typeid(Poco::JSON::Array::Ptr)) {
    auto array = json.extract<Poco::JSON::Array::Ptr>();
    std::vector<Variant> items;
    for (size_t i = 0; i < array->size(); ++i) items.push_back(toVariant(array->get(static_cast<unsigned>(i))));
    return Variant(VariantArray(std::move(items)));
  }
  if (json.type() == typeid(Poco::JSON::Object::Ptr)) {
    auto object = json.extract<Poco::JSON::Object::Ptr>();
    // The "date" key alone decides; other keys in the same object are ignored.
    if (object->has("date")) {
      DateValue date;
      std::string text = object->getValue<std::string>("date");
      if (!sys::parseDate(text, date)) raiseRuntimeError(vberr::kTypeMismatch, "not a date: " + text);
      return Variant(date);
    }
    raiseRuntimeError(vberr::kTypeMismatch, "objects other than {\"date\": ...} are not arguments");
  }
  if (json.isBoolean()) return Variant(json.convert<bool>());
  if (json.isString()) return Variant(json.convert<std::string>());
  if (json.isInteger()) {
    auto value = json.convert<int64_t>();
    // 2147483647 stays an integer, while 2147483648 becomes a double. Beyond 2^53 a double cannot
    // hold every integer, so such values may be rounded.
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
      return Variant(static_cast<int32_t>(value));
    return Variant(static_cast<double>(value));
  }
  if (json.isNumeric()) return Variant(json.convert<double>());
  return Variant(json.convert<std::string>());
}

Arguments parseArguments(const std::string& jsonArray) {
  Poco::JSON::Parser parser;
  Poco::Dynamic::Var parsed;
  try {
    // The adjustment must come before the parse, because an integer the parser has already wrapped
    // cannot be recovered.
    parsed = parser.parse(withReadableNumbers(jsonArray));
  } catch (const Poco::Exception& e) {
    raiseRuntimeError(vberr::kTypeMismatch, "arguments are no JSON array: " + e.displayText());
  }
  // A lone value such as 5 or "x" is valid JSON but no argument list. The test also ensures that
  // `all` below holds an array.
  if (parsed.type() != typeid(Poco::JSON::Array::Ptr))
    raiseRuntimeError(vberr::kTypeMismatch, "arguments must be a JSON array");
  Variant all = toVariant(parsed);
  const auto& items = all.array().items();
  // The items are copied out because `all` ends with this function.
  return Arguments(items.begin(), items.end());
}

std::string toJson(const Variant& value) {
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing:
      return "null";
    case VarType::Boolean:
      return value.toBool() ? "true" : "false";
    case VarType::Byte:
    case VarType::Int16:
    case VarType::Int32:
      return std::to_string(value.toInt32());
    case VarType::Double: {
      std::ostringstream out;
      // Fifteen digits print 0.1 as 0.1, where seventeen would show 0.10000000000000001. A whole
      // double such as 3.0 prints as 3 and would read back as a 32-bit integer.
      out.precision(15);
      out << value.toDouble();
      return out.str();
    }
    case VarType::Date:
      return "{\"date\": " + quote(value.toText()) + "}";
    case VarType::Text:
      return quote(value.toText());
    case VarType::Array: {
      const VariantArray& array = value.array();
      std::string out = "[";
      // Two dimensions become an array of rows, walked by their own bounds, which need not start
      // at 0. Any other array is written as one flat list of its items.
      if (array.dimensions() == 2) {
        for (int32_t i = array.lowerBound(1); i <= array.upperBound(1); ++i) {
          if (i > array.lowerBound(1)) out += ", ";
          out += "[";
          for (int32_t j = array.lowerBound(2); j <= array.upperBound(2); ++j) {
            if (j > array.lowerBound(2)) out += ", ";
            out += toJson(array.at(i, j));
          }
          out += "]";
        }
      } else {
        for (size_t i = 0; i < array.items().size(); ++i) {
          if (i) out += ", ";
          out += toJson(array.items()[i]);
        }
      }
      return out + "]";
    }
    case VarType::Object: {
      auto object = value.toObject();
      // An object variant may hold no object, so this comes before the casts and the typeName
      // call.
      if (!object) return "null";
      if (auto dictionary = std::dynamic_pointer_cast<Dictionary>(object)) {
        std::string out = "{";
        bool first = true;
        for (const auto& [k, item] : dictionary->entries()) {
          if (!first) out += ", ";
          first = false;
          // JSON keys must be strings, so a key that is not text is written as JSON and then
          // quoted: the number 5 becomes "5", the same as the text key "5".
          out += quote(k.isText() ? k.toText() : toJson(k)) + ": " + toJson(item);
        }
        return out + "}";
      }
      if (auto collection = std::dynamic_pointer_cast<Collection>(object)) {
        std::string out = "[";
        for (size_t i = 0; i < collection->items().size(); ++i) {
          if (i) out += ", ";
          out += toJson(collection->items()[i]);
        }
        return out + "]";
      }
      return "{\"object\": " + quote(object->typeName()) + "}";
    }
  }
  return "null";
}

}  // namespace stovial::cli
