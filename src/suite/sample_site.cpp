/*
 * Creates a runnable site folder from nothing. createSampleSite settles the absolute folder, makes
 * the subfolders, fills the databases from schema scripts and templates, and writes the two
 * configuration files last. The databases are opened through resolved connection strings, while
 * site.xml receives the unresolved ones. Errors found here are thrown by fail; those of the
 * platform calls pass through as they are.
 */
#include "suite/sample_site.h"

#include <filesystem>
#include <system_error>

#include "platform/automation.h"
#include "platform/db/provider.h"
#include "platform/db/schema.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "platform/xml.h"
#include "suite/site.h"

namespace stovial::suite {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSource = "Stovial.SampleSite";
// Inside this unnamed namespace the name hides the kSiteError of site.h (0x80040460), so fail
// raises 0x80040461. In createSampleSite, outside the unnamed namespace, the bare name would be
// ambiguous.
constexpr int32_t kSiteError = static_cast<int32_t>(0x80040461);
constexpr const char* kServiceAccount = "svc-requisition";
constexpr const char* kDirectoryRoot = "o=example";

[[noreturn]] void fail(const std::string& text) { throw AutomationError(kSiteError, kSource, text); }

// For text placed between the quotes of an SQL literal: a folder /srv/o'neil becomes /srv/o''neil.
// The surrounding quotes are not added here.
std::string sqlTextContent(std::string_view text) { return replaceAll(text, "'", "''"); }

// Fills the placeholders of the named sample script and runs the result on the given database. The
// connection string must already be resolved, because nothing here knows the site folder as a base
// for it.
void applyTemplate(const std::string& connectionString, const std::string& name, const std::string& siteFolder) {
  std::string script = db::sampleScript(name);
  script = replaceAll(script, "{{SITE}}", sqlTextContent(siteFolder));
  script = replaceAll(script, "{{TODAY}}", sys::formatDateOnly(sys::today()));
  script = replaceAll(script, "{{YESTERDAY}}", sys::formatDateOnly(DateValue{sys::today().days - 1}));
  db::applySchema(connectionString, script);
}

// Both connection strings go in as the caller gives them, with a relative path for SQLite, so that
// the site can be moved; Site::load resolves them again. They are escaped because a connection
// string may hold characters such as & or <.
std::string siteXml(const std::string& requisition, const std::string& catalog) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Configuration of the site. Relative paths resolve against this folder; "sqlite:" connection
     strings with a relative path too. -->
<site>
  <basefolder>attachments</basefolder>
  <suitedatabase>sqlite:data/suite.db</suitedatabase>
  <host>
    <setting name="log.file" path="true">log/stovial.log</setting>
    <setting name="mail.pickup" path="true">mail/pickup</setting>
    <setting name="mail.drop.main" path="true">mail/drop</setting>
    <setting name="user">fatima</setting>
    <setting name="organisation">example</setting>
  </host>
  <application name="Tandrel">
    <section name="CONNECTIONS">
      <key name="TandrelConnection_ConnectionString">)" +
         xml::escape(requisition) + R"(</key>
    </section>
    <section name="GLOBAL">
      <key name="TandrelAppEmail">requisitions@example.com</key>
    </section>
    <sites>
      <site name="main" configdir="sites/main"/>
    </sites>
  </application>
  <application name="Orvhost">
    <section name="CONNECTIONS">
      <key name="FerrolConnection_ConnectionString">)" +
         xml::escape(catalog) + R"(</key>
    </section>
  </application>
  <scope id="0">
    <section name="COMMONPARAMETERS">
      <key name="SSLMODE">NONE</key>
      <key name="DEFAULTLANGUAGE">1033</key>
      <key name="UNSPSCIMPLEMENTED">Yes</key>
    </section>
    <section name="GLOBAL">
      <key name="SECUREHOSTNAME">requisitions.example.com</key>
      <key name="NONSECUREHOSTNAME">localhost:8080</key>
      <key name="APPLICATIONDIRECTORY">requisitions</key>
    </section>
  </scope>
</site>
)";
}

// Writes the password twice: as the MemScriptCode key and, salted and hashed, in the
// serviceaccount element. The environment variable replaces just the key when the file is loaded,
// so a different password there needs a matching salt and hash here. The salt is hashed as the
// very text that is stored, since passwordMatches later uses the attribute unchanged.
std::string siteConfigurationXml(const std::string& password) {
  std::string salt = lowerCase(sys::newGuidHex());
  // Gives "svc-requisition,o=example", the name and the directory root joined by a comma.
  std::string account = std::string(kServiceAccount) + "," + kDirectoryRoot;
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Membership settings of the site. The service password may come from the environment
     variable named by env instead of this file. -->
<siteconfiguration>
  <section name="MEMBERSHIP">
    <key name="MemScriptUser">)" +
         std::string(kServiceAccount) + R"(</key>
    <key name="MemScriptCode" env=")" +
         kMembershipPasswordVariable + R"(">)" + xml::escape(password) + R"(</key>
    <key name="LDAPRoot">)" +
         kDirectoryRoot + R"(</key>
  </section>
  <!-- The account the membership directory accepts: salted SHA-256 of its password. -->
  <serviceaccount name=")" +
         xml::escape(account) + R"(" salt=")" + salt + R"(" hash=")" + hashPassword(salt, password) + R"("/>
</siteconfiguration>
)";
}

}  // namespace

std::string createSampleSite(const std::string& folder, const SampleSiteOptions& options) {
  if (trimBlanks(folder).empty()) fail("No site folder is given");
  std::error_code ec;
  // With /srv as the current folder, "demo/../site/" becomes "/srv/site/". Normalising keeps the
  // trailing slash, so the loop below drops it, but leaves a lone "/" alone.
  fs::path root = fs::absolute(files::toPath(folder), ec).lexically_normal();
  if (ec) fail("Cannot use the site folder " + folder + ": " + ec.message());
  std::string site = root.string();
  while (site.size() > 1 && site.back() == '/') site.pop_back();
  // Checked before anything is created, so a refused folder is left untouched.
  if (files::FileExists(files::joinPath(site, kSiteFileName))) fail("The folder " + site + " already holds a site");

  for (const char* sub :
       {"data", "sites/main", "mail/pickup", "mail/drop", "export", "attachments", "log", "publisher"})
    files::createFolders(files::joinPath(site, sub));

  bool postgres = !trimBlanks(options.postgres).empty();
  std::string requisition = postgres ? trimBlanks(options.postgres) : "sqlite:data/requisition.db";
  std::string catalog = postgres ? trimBlanks(options.postgres) : "sqlite:data/catalog.db";
  // "sqlite:" has seven characters, so for a site in /srv/demo "sqlite:data/catalog.db" becomes
  // "sqlite:/srv/demo/data/catalog.db". Any other string, such as one for PostgreSQL, is returned
  // unchanged.
  auto resolve = [&](const std::string& cs) {
    return cs.rfind("sqlite:", 0) == 0 ? "sqlite:" + files::joinPath(site, cs.substr(7)) : cs;
  };
  // The suite database stays a SQLite file of the site even when a PostgreSQL string is given.
  std::string suite = resolve("sqlite:data/suite.db");

  // For each database the schema scripts run before the templates. With PostgreSQL, requisition
  // and catalog are the same string, so both sets of scripts land in one database.
  db::applySchemaScript(resolve(requisition), "requisition");
  applyTemplate(resolve(requisition), "requisition", site);
  applyTemplate(resolve(requisition), "texts", site);
  db::applySchemaScript(resolve(catalog), "catalog");
  db::applySchemaScript(resolve(catalog), "suite_catalog");
  applyTemplate(resolve(catalog), "catalog", site);
  db::applySchemaScript(suite, "suite");
  applyTemplate(suite, "suite", site);

  // A generated password is not returned to the caller; it has to be read from the site
  // configuration file.
  std::string password = options.membershipPassword.empty() ? lowerCase(sys::newGuidHex() + sys::newGuidHex())
                                                            : options.membershipPassword;
  std::string configuration = files::joinPath(site, std::string("sites/main/") + kSiteConfigurationFileName);
  files::writeFileAtomically(configuration, siteConfigurationXml(password));
  fs::permissions(files::toPath(configuration), fs::perms::owner_read | fs::perms::owner_write, ec);
  // Written last because this file is what the check above looks for: a run that fails earlier
  // leaves no folder that passes for a finished site.
  files::writeFileAtomically(files::joinPath(site, kSiteFileName), siteXml(requisition, catalog));
  return site;
}

}  // namespace stovial::suite
