#include "platform/db/statements.h"

#include <cctype>

#include "platform/text.h"
#include "platform/variant.h"

namespace stovial::db {

namespace {

bool wordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool wordPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Words after which INSERT, UPDATE or DELETE belongs to the statement under way.
bool continues(const std::string& previous) {
  return previous == "FOR" || previous == "ON" || previous == "OF" || previous == "DO" || previous == "BEFORE" ||
         previous == "AFTER" || previous == "INSTEAD" || previous == "OR" || previous == "," || previous == "(";
}

// Statements whose bodies may hold INSERT, UPDATE or DELETE.
bool compound(const std::string& first) {
  return first == "WITH" || first == "CREATE" || first == "GRANT" || first == "REVOKE" || first == "ALTER" ||
         first == "EXPLAIN";
}

}  // namespace

std::vector<std::string> splitStatements(std::string_view sql) {
  std::vector<std::string> statements;
  size_t start = 0, i = 0;
  int depth = 0;
  std::string first, previous;
  auto finish = [&](size_t end) {
    std::string s = trimmed(sql.substr(start, end - start));
    if (!s.empty()) statements.push_back(std::move(s));
    first.clear();
    previous.clear();
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '[' || c == '`') {
      char close = c == '[' ? ']' : c;
      ++i;
      while (i < sql.size()) {
        if (sql[i] == close) {
          if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      previous = "'";
      if (first.empty()) first = "'";
    } else if (c == ';' && depth == 0) {
      finish(i);
      start = ++i;
    } else if (wordStart(c)) {
      size_t b = i;
      while (i < sql.size() && wordPart(sql[i])) ++i;
      std::string word = upperCase(sql.substr(b, i - b));
      bool begins = word == "INSERT" || word == "UPDATE" || word == "DELETE";
      if (begins && depth == 0 && !first.empty() && !compound(first) && !continues(previous)) {
        finish(b);
        start = b;
      }
      if (first.empty()) first = word;
      previous = word;
    } else {
      if (c == '(') ++depth;
      if (c == ')' && depth > 0) --depth;
      previous = std::string(1, c);
      if (first.empty()) first = previous;
      ++i;
    }
  }
  finish(sql.size());
  return statements;
}

std::string renameFunction(std::string_view sql, std::string_view name, std::string_view replacement) {
  std::string out;
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    size_t b = i;
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '[' || c == '`') {
      char close = c == '[' ? ']' : c;
      for (++i; i < sql.size(); ++i) {
        if (sql[i] != close) continue;
        if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
          ++i;
          continue;
        }
        ++i;
        break;
      }
    } else if (wordStart(c)) {
      while (i < sql.size() && wordPart(sql[i])) ++i;
      size_t next = i;
      while (next < sql.size() && std::isspace(static_cast<unsigned char>(sql[next]))) ++next;
      if (next < sql.size() && sql[next] == '(' && equalsNoCase(sql.substr(b, i - b), name)) {
        out += replacement;
        continue;
      }
    } else {
      ++i;
    }
    out += sql.substr(b, i - b);
  }
  return out;
}

bool isQuery(std::string_view statement) {
  size_t i = 0;
  while (i < statement.size() && !wordStart(statement[i])) ++i;
  size_t b = i;
  while (i < statement.size() && wordPart(statement[i])) ++i;
  std::string word = upperCase(statement.substr(b, i - b));
  return word == "SELECT" || word == "WITH";
}

}  // namespace stovial::db
