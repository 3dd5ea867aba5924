// Reading SQL text past its quotes and comments: statements, function calls, the first word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stovial::db {

// The statements of an SQL text, trimmed, empty ones left out. A statement ends at ";" and, as
// SQL Server batches allow, where an INSERT, UPDATE or DELETE begins after a complete statement
// with no separator between them. Quoted texts, quoted names and comments are never split.
std::vector<std::string> splitStatements(std::string_view sql);

// The text with every call of function `name` (a word, any case, followed by "(") renamed to
// `replacement`; quoted texts, quoted names and comments are left alone.
std::string renameFunction(std::string_view sql, std::string_view name, std::string_view replacement);

// True when the statement's first word outside comments is SELECT or WITH.
bool isQuery(std::string_view statement);
// True when it is SELECT, WITH, INSERT, UPDATE or DELETE (no transaction control, setting or DDL).
bool isDataStatement(std::string_view statement);

}  // namespace stovial::db
