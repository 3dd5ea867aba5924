// Orvane.Configuration: reads the site's site.xml and the site configuration files.
#include "suite/interfaces/configuration.h"

#include <optional>

#include "platform/automation.h"
#include "suite/stand_ins.h"

namespace stovial::suite {

namespace {

// Answers configuration lookups by section and key from whichever source was selected last.
// SelectApplication, SelectScope and LoadFile record a mode together with its name, number or
// loaded file, and GetValue reads through that mode, so one of the three has to come first for a
// value to be found. GetSites and GetBaseFolder go straight to the site and neither use nor change
// the selection. The host registry creates instances through a factory that hands each one the
// same site.
class SiteInfo : public ISiteInfo {
 public:
  explicit SiteInfo(std::string configDir) : configDir_(std::move(configDir)) {}
  std::string ConfigDir() const override { return configDir_; }
  std::string typeName() const override { return kTypeName; }

 private:
  std::string configDir_;
};

// The instance keeps what was selected last: an application, a scope or a loaded file.
class Configuration : public IConfiguration {
 public:
  explicit Configuration(SitePtr site) : site_(std::move(site)) {}

  // The name is kept unchecked, so an unknown application shows up only later, as empty results
  // from GetValue. The second argument is ignored.
  void SelectApplication(const std::string& application, int32_t) override {
    CallScope scope(*this);
    mode_ = Mode::Application;
    application_ = application;
  }

  void SelectScope(int32_t scope) override {
    CallScope call(*this);
    mode_ = Mode::Scope;
    scope_ = scope;
  }

  Variant GetValue(const std::string& section, const std::string& key) override {
    CallScope scope(*this);
    std::optional<std::string> value;
    switch (mode_) {
      case Mode::None:
        break;
      case Mode::Application:
        if (const ApplicationConfig* app = site_->application(application_)) value = app->sections.value(section, key);
        break;
      case Mode::Scope:
        value = site_->scope(scope_).value(section, key);
        break;
      case Mode::File:
        value = file_.sections.value(section, key);
        break;
    }
    // An empty Variant stands for all misses alike: nothing selected, an application the site does
    // not know, or no value under the section and key.
    return value ? Variant(*value) : Variant();
  }

  DictionaryPtr GetSites(const std::string& application) override {
    CallScope scope(*this);
    auto sites = Dictionary::create();
    if (const ApplicationConfig* app = site_->application(application)) {
      for (const auto& s : app->sites) {
        // The first site of a name wins; a later one with the same name is skipped before Add sees
        // the duplicate.
        if (sites->Exists(Variant(s.name))) continue;
        sites->Add(Variant(s.name), Variant(std::make_shared<SiteInfo>(s.configDir)));
      }
    }
    return sites;
  }

  void LoadFile(const std::string& path) override {
    CallScope scope(*this);
    // Loading comes before the mode switch, so a load that throws leaves the earlier selection in
    // force.
    file_ = SiteConfigurationFile::load(path);
    mode_ = Mode::File;
  }

  std::string GetBaseFolder() override {
    CallScope scope(*this);
    return site_->baseFolder();
  }

  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib(kConfigurationProgId);
      lib.add(bindMethod("SelectApplication", &IConfiguration::SelectApplication, {"Application", "Scope"}));
      lib.add(bindMethod("SelectScope", &IConfiguration::SelectScope, {"Scope"}));
      lib.add(bindMethod("GetValue", &IConfiguration::GetValue, {"Section", "Key"}));
      lib.add(bindMethod("GetSites", &IConfiguration::GetSites, {"Application"}));
      lib.add(bindMethod("LoadFile", &IConfiguration::LoadFile, {"Path"}));
      lib.add(bindMethod("GetBaseFolder", &IConfiguration::GetBaseFolder, {}));
      return lib;
    }();
    return &library;
  }
  std::string typeName() const override { return kTypeName; }

 private:
  // Fields of the modes not in force keep their old values; GetValue reads only the one mode_
  // names.
  enum class Mode { None, Application, Scope, File };
  SitePtr site_;
  Mode mode_ = Mode::None;
  std::string application_;
  int32_t scope_ = 0;
  SiteConfigurationFile file_;
};

}  // namespace

void registerConfiguration(Host& host, SitePtr site) {
  host.registry().add(kConfigurationProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<Configuration>(site); });
}

}  // namespace stovial::suite
