// The schema scripts shipped with the system and applying them: schema/<provider>/<name>.sql,
// the DDL of each provider ("sqlite", "postgresql"), and schema/sample/<name>.sql, the reference
// data of the sample site. They are compiled into the program; when STOVIAL_SCHEMA_DIR names a
// folder of the same shape, its files are read instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/provider.h"

namespace stovial::db {

// The environment variable naming a schema folder that replaces the compiled-in scripts.
inline constexpr const char* kSchemaFolderVariable = "STOVIAL_SCHEMA_DIR";

// One file of the schema folder.
struct EmbeddedFile {
  std::string_view path;  // relative to the folder, with "/": "sqlite/requisition.sql"
  std::string_view text;
};

// The schema folder's .sql files as the build found them, sorted by path.
const std::vector<EmbeddedFile>& compiledSchemaFiles();

// The folder of the scripts' subfolders: "sqlite", "postgresql".
std::string_view providerFolder(ProviderKind kind);

// The text of `path` ("sqlite/requisition.sql"): from $STOVIAL_SCHEMA_DIR when that is set,
// else compiled in. Raises when there is no such script.
std::string schemaText(std::string_view path);
// The DDL script `name` ("requisition", "catalog", "suite", "suite_catalog") of the provider.
std::string providerScript(ProviderKind kind, std::string_view name);
// The reference data script `name` of the sample site ("requisition", "texts", ...).
std::string sampleScript(std::string_view name);
// The names of the provider's DDL scripts, sorted.
std::vector<std::string> providerScriptNames(ProviderKind kind);

// Runs a script of statements on the database the connection string names, outside any host
// transaction; a missing SQLite file is created.
void applySchema(const std::string& connectionString, const std::string& script);
// Applies the DDL script `name` of the connection string's provider.
void applySchemaScript(const std::string& connectionString, std::string_view name);

}  // namespace stovial::db
