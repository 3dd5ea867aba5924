#include "platform/db/schema.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/db/errors.h"

namespace stovial::db {

std::string schemaFolder(ProviderKind kind) {
  const char* override = std::getenv("STOVIAL_SCHEMA_DIR");
  std::string root = override && *override ? override : std::string(STOVIAL_SOURCE_DIR) + "/schema";
  return root + (kind == ProviderKind::SQLite ? "/sqlite" : "/postgresql");
}

std::string schemaScript(ProviderKind kind, std::string_view name) {
  return schemaFolder(kind) + "/" + std::string(name) + ".sql";
}

void applySchema(const std::string& connectionString, const std::string& script) {
  auto provider = openProvider(connectionString, "", "", true);
  provider->runScript(script);
}

void applySchemaFile(const std::string& connectionString, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) raiseDbError(dberr::kUnspecified, kConnectionSource, "Cannot read the schema script " + path);
  std::ostringstream text;
  text << in.rdbuf();
  applySchema(connectionString, text.str());
}

}  // namespace stovial::db
