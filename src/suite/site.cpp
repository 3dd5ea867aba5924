/*
 * Reads the two XML files of a site into plain objects that are searched in memory. Site::load
 * resolves paths and connection strings against the site folder while it reads, so its getters
 * return finished values. SiteConfigurationFile::load leaves values as written and reuses a
 * thread's earlier parse while the file text and the named environment variables are the same. The
 * password functions work on the salt and hash it delivers. Unreadable files, malformed XML and a
 * wrong root element all end in fail.
 */
#include "suite/site.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Node.h>
#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/SAX/XMLReader.h>
#include <Poco/SHA2Engine.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/automation.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "platform/variant.h"

namespace stovial::suite {

namespace {

[[noreturn]] void fail(const std::string& text) { throw AutomationError(kSiteError, kSiteErrorSource, text); }

// Far above any real configuration file; a larger one is taken for a mistake.
constexpr uint64_t kMaxFileBytes = 4 * 1024 * 1024;

using Poco::XML::Element;
using Poco::XML::Node;

// Raises a read error again under the site's own error code, with the path in the text.
std::string readConfiguration(const std::string& path) {
  try {
    return files::ReadTextFile(path, kMaxFileBytes);
  } catch (const AutomationError& e) {
    fail("Cannot read the configuration file " + path + ": " + e.description());
  }
}

// The returned AutoPtr owns the whole tree. The Element pointers handed out by children and child
// are borrowed from it, so the document must outlive them.
Poco::AutoPtr<Poco::XML::Document> parse(const std::string& path, const std::string& text) {
  try {
    Poco::XML::DOMParser parser;
    // With namespaces off, nodeName is the name as written in the file, which the comparisons in
    // this file rely on. The two features below keep the parser from loading external entities.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    return Poco::AutoPtr<Poco::XML::Document>(parser.parseString(text));
  } catch (const Poco::Exception& e) {
    fail("The configuration file " + path + " is not well-formed XML: " + e.displayText());
  }
}

Poco::AutoPtr<Poco::XML::Document> parse(const std::string& path) { return parse(path, readConfiguration(path)); }

// Looks at direct child elements only, in file order, so a section nested deeper is not mistaken
// for one of this parent. An empty name takes every element.
std::vector<Element*> children(const Node* parent, std::string_view name = {}) {
  std::vector<Element*> out;
  for (Node* n = parent->firstChild(); n; n = n->nextSibling()) {
    if (n->nodeType() != Node::ELEMENT_NODE) continue;
    auto* e = static_cast<Element*>(n);
    if (name.empty() || equalsNoCase(e->nodeName(), name)) out.push_back(e);
  }
  return out;
}

Element* child(const Node* parent, std::string_view name) {
  auto list = children(parent, name);
  return list.empty() ? nullptr : list.front();
}

// A missing attribute reads as an empty string and so counts as not set.
bool flagged(const Element* e, const char* attribute) {
  std::string v = lowerCase(trimBlanks(e->getAttribute(attribute)));
  return v == "true" || v == "yes" || v == "1";
}

// The value of a key element: its environment variable when named and set, else its text.
std::string keyValue(const Element* e) {
  std::string env = trimBlanks(e->getAttribute("env"));
  if (!env.empty()) {
    const char* value = std::getenv(env.c_str());
    if (value && *value) return value;
  }
  // The text is not trimmed, so blanks around a value such as a password are kept unless path
  // resolution trims them later.
  return e->innerText();
}

// Resolve supplies path() and connection(). Sections that share a name stay separate entries, in
// file order, which ConfigSections::value takes into account.
template <class Resolve>
ConfigSections readSections(const Node* parent, Resolve&& resolve) {
  ConfigSections sections;
  for (Element* s : children(parent, "section")) {
    ConfigSection section;
    section.name = s->getAttribute("name");
    for (Element* k : children(s, "key")) {
      std::string value = keyValue(k);
      // Runs after keyValue, so a relative path that comes from an environment variable is
      // resolved too.
      value = flagged(k, "path") ? resolve.path(value) : resolve.connection(value);
      section.keys.emplace_back(k->getAttribute("name"), std::move(value));
    }
    sections.add(std::move(section));
  }
  return sections;
}

// Accepts "/srv/x", "\\server\x" and "C:\x" on any platform; "data/suite.db" is relative. For a
// drive just the colon in second place is tested.
bool isAbsolute(std::string_view path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// Used for the site configuration file, so that a password is never altered because it looks like
// a path or connection string.
struct NoResolve {
  std::string path(std::string v) const { return v; }
  std::string connection(std::string v) const { return v; }
};

// The environment variables the keys of a configuration name, with their values now.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
// Must visit the same section and key elements as readSections. A variable left out here could
// change without the kept parse being dropped.
Environment environmentOf(const Node* parent) {
  Environment environment;
  for (Element* s : children(parent, "section"))
    for (Element* k : children(s, "key")) {
      std::string env = trimBlanks(k->getAttribute("env"));
      if (env.empty()) continue;
      const char* value = std::getenv(env.c_str());
      // An unset variable is kept apart from one set to an empty text.
      environment.emplace_back(env, value ? std::optional<std::string>(value) : std::nullopt);
    }
  return environment;
}

bool unchanged(const Environment& environment) {
  for (const auto& [name, value] : environment) {
    const char* now = std::getenv(name.c_str());
    // A variable that was set must still be set to the same text, and one that was unset must
    // still be unset. Going from unset to empty therefore counts as a change, which costs no more
    // than another parse.
    if (value ? (!now || *value != now) : now != nullptr) return false;
  }
  return true;
}

// Site configuration files this thread parsed, by path: taken again while the file reads the
// same and the variables its keys name have the same values.
struct ParsedFile {
  std::string text;
  Environment environment;
  SiteConfigurationFile file;
};

// Each thread has its own map, so load needs no lock; the reference must not be handed to another
// thread.
std::map<std::string, ParsedFile>& parsedFiles() {
  thread_local ThreadCache<std::map<std::string, ParsedFile>> parsed;
  return *parsed;
}

}  // namespace

// The search goes on past a section that lacks the key, so keys may be spread over several
// sections of one name. The first match in file order wins.
std::optional<std::string> ConfigSections::value(std::string_view section, std::string_view key) const {
  for (const auto& s : sections_) {
    if (!equalsNoCase(s.name, section)) continue;
    for (const auto& [name, value] : s.keys)
      if (equalsNoCase(name, key)) return value;
  }
  return std::nullopt;
}

// For a site in /srv/demo, "." gives /srv/demo, "./log" gives /srv/demo/log and "/tmp/x" stays as
// it is. Empty text stays empty, which load uses to tell that no base folder is set.
std::string Site::resolvePath(std::string_view path) const {
  std::string p = trimBlanks(path);
  if (p.empty() || isAbsolute(p)) return p;
  if (p == ".") return folder_;
  if (p.rfind("./", 0) == 0 || p.rfind(".\\", 0) == 0) p = p.substr(2);
  return files::joinPath(folder_, p);
}

std::string Site::resolveConnectionString(std::string_view connectionString) const {
  std::string s = trimBlanks(connectionString);
  // The prefix is matched without regard to case and written back in lower case:
  // "SQLite:data/suite.db" becomes "sqlite:/srv/demo/data/suite.db". A bare "sqlite:" has no path
  // to resolve and falls through.
  if (s.size() > 7 && equalsNoCase(s.substr(0, 7), "sqlite:")) return "sqlite:" + resolvePath(s.substr(7));
  return std::string(connectionString);  // any other value as it stands
}

std::shared_ptr<const Site> Site::load(const std::string& folder) {
  auto site = std::make_shared<Site>();
  std::string root = trimBlanks(folder);
  if (root.empty()) fail("No site folder is given");
  std::error_code ec;
  auto absolute = std::filesystem::absolute(files::toPath(root), ec);
  // folder_ has to be set before anything below is read, since resolvePath joins relative paths to
  // it. If no absolute path can be formed, the folder is used as given.
  site->folder_ = ec ? root : absolute.lexically_normal().string();
  while (site->folder_.size() > 1 && site->folder_.back() == '/') site->folder_.pop_back();

  std::string path = files::joinPath(site->folder_, kSiteFileName);
  auto document = parse(path);
  Element* top = document->documentElement();
  if (!top || !equalsNoCase(top->nodeName(), "site")) fail("The configuration file " + path + " has no <site> element");

  struct Resolver {
    const Site& site;
    std::string path(const std::string& v) const { return site.resolvePath(v); }
    std::string connection(const std::string& v) const { return site.resolveConnectionString(v); }
  } resolve{*site};

  if (Element* e = child(top, "basefolder")) site->baseFolder_ = site->resolvePath(e->innerText());
  // A missing or blank basefolder element means the site folder itself.
  if (site->baseFolder_.empty()) site->baseFolder_ = site->folder_;
  if (Element* e = child(top, "suitedatabase")) site->suiteDatabase_ = site->resolveConnectionString(e->innerText());
  if (Element* host = child(top, "host")) {
    for (Element* s : children(host, "setting")) {
      // Unlike section keys, host settings are resolved only when marked as a path; a connection
      // string here stays as written.
      std::string value = keyValue(s);
      if (flagged(s, "path")) value = site->resolvePath(value);
      site->hostSettings_.emplace_back(s->getAttribute("name"), std::move(value));
    }
  }
  for (Element* a : children(top, "application")) {
    ApplicationConfig app;
    app.name = a->getAttribute("name");
    app.sections = readSections(a, resolve);
    if (Element* sites = child(a, "sites")) {
      for (Element* s : children(sites, "site"))
        app.sites.push_back({s->getAttribute("name"), site->resolvePath(s->getAttribute("configdir"))});
    }
    site->applications_.push_back(std::move(app));
  }
  for (Element* s : children(top, "scope")) {
    int32_t id = 0;
    double number = 0;
    // An id that cannot be parsed leaves 0, so such a scope is filed under scope 0. A fraction is
    // cut off: 2.7 becomes 2.
    if (parseNumber(s->getAttribute("id"), number)) id = static_cast<int32_t>(number);
    site->scopes_.emplace_back(id, readSections(s, resolve));
  }
  return site;
}

// The pointer refers into this Site and is valid only as long as the Site exists; null means no
// such application.
const ApplicationConfig* Site::application(std::string_view name) const {
  for (const auto& a : applications_)
    if (equalsNoCase(a.name, name)) return &a;
  return nullptr;
}

const ConfigSections& Site::scope(int32_t id) const {
  // Static, so that the reference returned for an unknown id stays valid.
  static const ConfigSections none;
  // With two scopes of one id, the first in the file is returned and the second is not merged into
  // it.
  for (const auto& [scopeId, sections] : scopes_)
    if (scopeId == id) return sections;
  return none;
}

std::string Site::requisitionConnectionString() const {
  const ApplicationConfig* app = application("Tandrel");
  return app ? app->sections.value("CONNECTIONS", "TandrelConnection_ConnectionString").value_or("") : "";
}

std::string Site::catalogConnectionString() const {
  const ApplicationConfig* app = application("Orvhost");
  return app ? app->sections.value("CONNECTIONS", "FerrolConnection_ConnectionString").value_or("") : "";
}

SiteConfigurationFile SiteConfigurationFile::load(const std::string& path) {
  // The file is read on each call, and a kept entry saves just the XML parsing. An edit therefore
  // takes effect at the next load.
  std::string text = readConfiguration(path);
  auto& parsed = parsedFiles();
  // The key is the path as passed, so two spellings of one file are kept as two entries.
  auto kept = parsed.find(path);
  if (kept != parsed.end() && kept->second.text == text && unchanged(kept->second.environment))
    return kept->second.file;
  auto document = parse(path, text);
  Element* top = document->documentElement();
  if (!top || !equalsNoCase(top->nodeName(), "siteconfiguration"))
    fail("The site configuration file " + path + " has no <siteconfiguration> element");
  SiteConfigurationFile file;
  file.sections = readSections(top, NoResolve{});
  for (Element* a : children(top, "serviceaccount"))
    file.serviceAccounts.push_back(
        {a->getAttribute("name"), a->getAttribute("salt"), lowerCase(a->getAttribute("hash"))});
  // Reached only when everything above succeeded, so a failed load never replaces a kept entry.
  // The caller gets its own copy and cannot change the kept one.
  parsed[path] = ParsedFile{std::move(text), environmentOf(top), file};
  return file;
}

// Hashes the bytes of the salt text followed by the password; the salt is not decoded from
// hexadecimal first. The result is 64 lower-case hexadecimal digits, which is why load puts the
// file's hash in lower case. Changing the order or the format would invalidate every stored hash.
std::string hashPassword(std::string_view salt, std::string_view password) {
  Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
  engine.update(salt.data(), static_cast<unsigned>(salt.size()));
  engine.update(password.data(), static_cast<unsigned>(password.size()));
  return Poco::DigestEngine::digestToHex(engine.digest());
}

bool passwordMatches(const ServiceAccount& account, std::string_view password) {
  std::string actual = hashPassword(account.salt, password);
  const std::string& expected = account.passwordHash;
  // An empty or truncated hash in the file matches no password.
  if (actual.size() != expected.size()) return false;
  unsigned char difference = 0;
  // Collects the differing bits of all positions instead of stopping at the first one, so the time
  // taken does not tell how many leading digits agree.
  for (size_t i = 0; i < actual.size(); ++i) difference |= static_cast<unsigned char>(actual[i] ^ expected[i]);
  return difference == 0;
}

}  // namespace stovial::suite
