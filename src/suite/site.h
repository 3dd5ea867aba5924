// A site: the folder of one installation and its configuration file DIR/site.xml, which the
// stand-ins read. Relative paths in the file resolve against the site folder, so a site can be
// moved as a whole.
//
//   <site>
//     <basefolder>.</basefolder>                       GetBaseFolder
//     <suitedatabase>sqlite:data/suite.db</suitedatabase>  tables of the stand-ins
//     <host>
//       <setting name="mail.pickup" path="true">mail/pickup</setting>  host settings (also
//       mail.drop.SERVER: the drop folder of a server's SMTP service, log.file, user: the
//       current membership user, organisation: the identifier in the warehouse-order
//       document's namespaces)
//     </host>
//     <application name="Tandrel">
//       <section name="CONNECTIONS">
//         <key name="TandrelConnection_ConnectionString">sqlite:data/requisition.db</key>
//       </section>
//       <sites><site name="main" configdir="sites/main"/></sites>
//     </application>
//     <scope id="0"><section name="COMMONPARAMETERS">...</section></scope>
//   </site>
//
// A key value that is a "sqlite:" connection string with a relative path, and any value marked
// path="true", is resolved against the site folder. A key with env="NAME" takes the value of
// that environment variable when it is set and not empty (for secrets kept out of the file).
// Names of applications, sections and keys compare without regard to case.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stovial::suite {

inline constexpr const char* kSiteFileName = "site.xml";
inline constexpr const char* kSiteConfigurationFileName = "siteconfiguration.xml";
// The error a site raises when it cannot be read, and its source.
inline constexpr int32_t kSiteError = static_cast<int32_t>(0x80040460);
inline constexpr const char* kSiteErrorSource = "Orvane.Configuration";

struct ConfigSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

// Sections with their keys, as one application, scope or file holds them.
class ConfigSections {
 public:
  void add(ConfigSection section) { sections_.push_back(std::move(section)); }
  // The key's value, or nothing when the section or the key is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  const std::vector<ConfigSection>& sections() const { return sections_; }

 private:
  std::vector<ConfigSection> sections_;
};

struct SiteEntry {
  std::string name;
  std::string configDir;  // absolute
};

struct ApplicationConfig {
  std::string name;
  ConfigSections sections;
  std::vector<SiteEntry> sites;  // in file order
};

// The membership service account a site configuration file accepts: the account name (with
// its directory root) and a salted SHA-256 of its password.
struct ServiceAccount {
  std::string name;
  std::string salt;
  std::string passwordHash;  // lower-case hexadecimal
};

class Site {
 public:
  // Reads `folder`/site.xml. Raises with the file's path when it is missing or malformed.
  static std::shared_ptr<const Site> load(const std::string& folder);

  const std::string& folder() const { return folder_; }
  const ApplicationConfig* application(std::string_view name) const;
  // The sections of a scope (0: COMMONPARAMETERS, GLOBAL); empty for an unknown scope.
  const ConfigSections& scope(int32_t id) const;
  const std::string& baseFolder() const { return baseFolder_; }
  const std::string& suiteDatabase() const { return suiteDatabase_; }
  const std::vector<std::pair<std::string, std::string>>& hostSettings() const { return hostSettings_; }

  // The connection strings of the requisition and the catalog database ("" when not set).
  std::string requisitionConnectionString() const;
  std::string catalogConnectionString() const;

  // A path text resolved against the site folder (absolute paths stay as they are).
  std::string resolvePath(std::string_view path) const;
  // A connection string with a relative "sqlite:" path resolved against the site folder.
  std::string resolveConnectionString(std::string_view connectionString) const;

 private:
  std::string folder_;
  std::vector<ApplicationConfig> applications_;
  std::vector<std::pair<int32_t, ConfigSections>> scopes_;
  std::string baseFolder_;
  std::string suiteDatabase_;
  std::vector<std::pair<std::string, std::string>> hostSettings_;
};

using SitePtr = std::shared_ptr<const Site>;

// A site configuration file (siteconfiguration.xml): its sections (MEMBERSHIP with
// MemScriptUser, MemScriptCode, LDAPRoot) and the service accounts the membership directory
// accepts for the site:
//
//   <siteconfiguration>
//     <section name="MEMBERSHIP">
//       <key name="MemScriptCode" env="STOVIAL_MEMBERSHIP_CODE">...</key>
//     </section>
//     <serviceaccount name="svc,o=example" salt="..." hash="..."/>
//   </siteconfiguration>
struct SiteConfigurationFile {
  ConfigSections sections;
  std::vector<ServiceAccount> serviceAccounts;

  // Reads a file; the path may use "\" as separator. Raises when it is missing or malformed.
  static SiteConfigurationFile load(const std::string& path);
};

// The salted hash of a password as ServiceAccount keeps it.
std::string hashPassword(std::string_view salt, std::string_view password);
// Whether `password` is the account's password (compared in constant time).
bool passwordMatches(const ServiceAccount& account, std::string_view password);

}  // namespace stovial::suite
