// Orvane.Configuration: the suite's configuration component.
#pragma once

#include <string>

#include "platform/dictionary.h"
#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kConfigurationProgId = "Orvane.Configuration";

// A site of an application, as GetSites lists it.
class ISiteInfo : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "Site";
  std::string typeName() const override { return kTypeName; }
  virtual std::string ConfigDir() const = 0;
};

class IConfiguration : public Component {
 public:
  static constexpr const char* kTypeName = "Configuration";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // Later GetValue calls read that application's keys.
  virtual void SelectApplication(const std::string& application, int32_t scope) = 0;
  // Later GetValue calls read the suite-wide sections (scope 0: COMMONPARAMETERS, GLOBAL).
  virtual void SelectScope(int32_t scope) = 0;
  // The value of a key, or Empty when it is not set.
  virtual Variant GetValue(const std::string& section, const std::string& key) = 0;
  // The application's sites keyed by site name; each item an ISiteInfo.
  virtual DictionaryPtr GetSites(const std::string& application) = 0;
  // Makes a site configuration file's keys readable through GetValue.
  virtual void LoadFile(const std::string& path) = 0;
  // The installation's base folder.
  virtual std::string GetBaseFolder() = 0;
};

// The interface's own type library, under its ProgID, for late-bound calls through it.
const TypeLibrary& configurationTypeLibrary();

}  // namespace stovial::suite
