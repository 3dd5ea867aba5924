/*
 * Publishes the configuration methods for late-bound calls through one table, built on first use
 * and shared by the implementations that inherit typeLibrary. The parameter names of each entry
 * stand in the order of the C++ parameters.
 */
#include "suite/interfaces/configuration.h"

namespace stovial::suite {

const TypeLibrary& configurationTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kConfigurationProgId);
    lib.add(bindMethod("SelectApplication", &IConfiguration::SelectApplication, {"Application", "Scope"}));
    lib.add(bindMethod("SelectScope", &IConfiguration::SelectScope, {"Scope"}));
    lib.add(bindMethod("GetValue", &IConfiguration::GetValue, {"Section", "Key"}));
    lib.add(bindMethod("GetSites", &IConfiguration::GetSites, {"Application"}));
    lib.add(bindMethod("LoadFile", &IConfiguration::LoadFile, {"Path"}));
    // The empty list stands for a method without parameters.
    lib.add(bindMethod("GetBaseFolder", &IConfiguration::GetBaseFolder, {}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IConfiguration::typeLibrary() const { return &configurationTypeLibrary(); }

}  // namespace stovial::suite
