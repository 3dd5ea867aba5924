/*
 * Finds schema scripts by path, either in the folder named by the environment or among the
 * compiled-in files, and runs them on a database. The provider and sample functions only build the
 * path and leave the lookup to schemaText().
 */
#include "platform/db/schema.h"

#include <cstdlib>
#include <filesystem>

#include "platform/db/errors.h"
#include "platform/files.h"

namespace stovial::db {

namespace {

constexpr std::string_view kScriptExtension = ".sql";

// The replacing folder, or "" for the compiled-in scripts.
std::string overrideFolder() {
  // A variable that is set but empty counts as not set. It is read anew on each call.
  const char* folder = std::getenv(kSchemaFolderVariable);
  return folder && *folder ? folder : "";
}

[[noreturn]] void noScript(std::string_view path, const std::string& where) {
  raiseDbError(dberr::kUnspecified, kConnectionSource, "There is no schema script " + std::string(path) + where);
}

}  // namespace

std::string_view providerFolder(ProviderKind kind) { return kind == ProviderKind::SQLite ? "sqlite" : "postgresql"; }

// The folder replaces the compiled-in scripts as a whole: a file missing there raises and does not
// fall back to the compiled-in one.
std::string schemaText(std::string_view path) {
  std::string folder = overrideFolder();
  if (!folder.empty()) {
    std::string file = files::joinPath(folder, path);
    if (!files::FileExists(file)) noScript(path, " in " + folder + " (" + kSchemaFolderVariable + ")");
    return files::readFile(file);
  }
  for (const auto& embedded : compiledSchemaFiles())
    if (embedded.path == path) return std::string(embedded.text);
  noScript(path, " compiled in");
}

// SQLite and "requisition" give "sqlite/requisition.sql".
std::string providerScript(ProviderKind kind, std::string_view name) {
  return schemaText(std::string(providerFolder(kind)) + "/" + std::string(name) + std::string(kScriptExtension));
}

std::string sampleScript(std::string_view name) {
  return schemaText("sample/" + std::string(name) + std::string(kScriptExtension));
}

std::vector<std::string> providerScriptNames(ProviderKind kind) {
  std::string prefix = std::string(providerFolder(kind)) + "/";
  auto nameOf = [&](std::string_view file) -> std::string {
    // A file called just ".sql" would give an empty name, which here means that the file is no
    // script.
    if (file.size() <= kScriptExtension.size() || !file.ends_with(kScriptExtension)) return "";
    return std::string(file.substr(0, file.size() - kScriptExtension.size()));
  };
  std::vector<std::string> names;
  std::string folder = overrideFolder();
  if (!folder.empty()) {
    std::string scripts = files::joinPath(folder, prefix);
    // A replacing folder without a subfolder for this provider gives an empty list, not an error.
    if (std::filesystem::is_directory(files::toPath(scripts)))
      for (const auto& file : files::listFiles(scripts))
        if (auto name = nameOf(file); !name.empty()) names.push_back(name);
    return names;
  }
  for (const auto& embedded : compiledSchemaFiles()) {
    if (!embedded.path.starts_with(prefix)) continue;
    std::string_view file = embedded.path.substr(prefix.size());
    // Only files directly in the provider's folder count, as "sqlite/catalog.sql" for "catalog";
    // deeper ones are passed over.
    if (file.find('/') != std::string_view::npos) continue;
    if (auto name = nameOf(file); !name.empty()) names.push_back(name);
  }
  return names;
}

// The connection is opened for this call alone, so the script takes no part in a current
// transaction, and it closes on return or when the script raises.
void applySchema(const std::string& connectionString, const std::string& script) {
  auto provider = openProvider(connectionString, "", "", true);
  provider->runScript(script);
}

void applySchemaScript(const std::string& connectionString, std::string_view name) {
  applySchema(connectionString, providerScript(providerOf(connectionString), name));
}

}  // namespace stovial::db
