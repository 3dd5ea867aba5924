// JSON texts to automation values and back, for the command line.
#pragma once

#include <Poco/Dynamic/Var.h>

#include <string>

#include "platform/automation.h"

namespace stovial::cli {

// Numbers become 32-bit integers when they fit, else doubles; {"date": "..."} becomes a date.
Variant toVariant(const Poco::Dynamic::Var& json);
Arguments parseArguments(const std::string& jsonArray);

// Empty and Null as null, dates as {"date": "..."}, dictionaries as objects, collections and
// arrays as arrays, other objects as {"object": type name}.
std::string toJson(const Variant& value);

}  // namespace stovial::cli
