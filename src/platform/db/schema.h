// The schema scripts shipped with the system (schema/<provider>/<name>.sql) and applying them.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/provider.h"

namespace stovial::db {

// The folder of a provider's scripts: $STOVIAL_SCHEMA_DIR/<provider> when that is set, else the
// source tree's schema folder.
std::string schemaFolder(ProviderKind kind);
// The path of script `name` ("requisition", "catalog", "suite") for the provider.
std::string schemaScript(ProviderKind kind, std::string_view name);

// Runs a script of statements on the database the connection string names, outside any host
// transaction; a missing SQLite file is created.
void applySchema(const std::string& connectionString, const std::string& script);
// Reads the file and applies it.
void applySchemaFile(const std::string& connectionString, const std::string& path);

}  // namespace stovial::db
