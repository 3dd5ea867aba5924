#include "platform/db/statements.h"

#include <cctype>

#include "platform/text.h"

namespace stovial::db {

namespace {

bool wordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool wordPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)); }

// One piece of SQL text: a run of blanks, a comment ("--" to the end of the line, or "/* */"),
// a quoted text or name ('', "", [] or ``, doubled quotes inside), a word, or any other single
// character. An unterminated comment or quote runs to the end of the text.
struct Piece {
  enum Kind { Blank, Comment, Quoted, Word, Other } kind;
  size_t begin;
  size_t end;
};

// The piece of `sql` that starts at `pos` (before its end).
Piece pieceAt(std::string_view sql, size_t pos) {
  size_t i = pos;
  char c = sql[i];
  auto piece = [&](Piece::Kind kind) { return Piece{kind, pos, i}; };
  if (blank(c)) {
    while (i < sql.size() && blank(sql[i])) ++i;
    return piece(Piece::Blank);
  }
  if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
    while (i < sql.size() && sql[i] != '\n') ++i;
    return piece(Piece::Comment);
  }
  if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
    size_t end = sql.find("*/", i + 2);
    i = end == std::string_view::npos ? sql.size() : end + 2;
    return piece(Piece::Comment);
  }
  if (c == '\'' || c == '"' || c == '[' || c == '`') {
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
    return piece(Piece::Quoted);
  }
  if (wordStart(c)) {
    while (i < sql.size() && wordPart(sql[i])) ++i;
    return piece(Piece::Word);
  }
  ++i;
  return piece(Piece::Other);
}

// Whether the text can hold one statement only: no semicolon, and no INSERT, UPDATE or DELETE
// but one that opens it.
bool plainlyOne(std::string_view sql) {
  if (sql.find(';') != std::string_view::npos) return false;
  size_t start = 0;
  while (start < sql.size() && blank(sql[start])) ++start;
  for (size_t i = 0; i + 6 <= sql.size(); ++i) {
    char c = static_cast<char>(sql[i] | 0x20), d = static_cast<char>(sql[i + 1] | 0x20);
    if (!(c == 'i' && d == 'n') && !(c == 'u' && d == 'p') && !(c == 'd' && d == 'e')) continue;
    std::string_view word = sql.substr(i, 6);
    if (i != start && (equalsNoCase(word, "INSERT") || equalsNoCase(word, "UPDATE") || equalsNoCase(word, "DELETE")))
      return false;
  }
  return true;
}

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// A token of the statement under way, as the splitter remembers it: a word or a single character
// as written (compared without case), or a quoted piece.
struct Token {
  std::string_view text;
  bool quoted = false;
  bool empty() const { return !quoted && text.empty(); }
  bool is(std::string_view word) const { return !quoted && equalsNoCase(text, word); }
};

// Words after which INSERT, UPDATE or DELETE belongs to the statement under way.
bool continues(const Token& previous) {
  return previous.is("FOR") || previous.is("ON") || previous.is("OF") || previous.is("DO") || previous.is("BEFORE") ||
         previous.is("AFTER") || previous.is("INSTEAD") || previous.is("OR") || previous.is(",") || previous.is("(");
}

// Statements whose bodies may hold INSERT, UPDATE or DELETE.
bool compound(const Token& first) {
  return first.is("WITH") || first.is("CREATE") || first.is("GRANT") || first.is("REVOKE") || first.is("ALTER") ||
         first.is("EXPLAIN");
}

}  // namespace

std::vector<std::string> splitStatements(std::string_view sql) {
  std::vector<std::string> statements;
  if (plainlyOne(sql)) {
    std::string s = trimmed(sql);
    if (!s.empty()) statements.push_back(std::move(s));
    return statements;
  }
  size_t start = 0;
  int depth = 0;
  Token first, previous;
  auto finish = [&](size_t end) {
    std::string s = trimmed(sql.substr(start, end - start));
    if (!s.empty()) statements.push_back(std::move(s));
    first = {};
    previous = {};
  };
  // The piece just read is the statement's latest token (and its first, when it opens it).
  auto follow = [&](Token token) {
    previous = token;
    if (first.empty()) first = previous;
  };
  for (size_t i = 0; i < sql.size();) {
    Piece piece = pieceAt(sql, i);
    i = piece.end;
    char c = sql[piece.begin];
    std::string_view text = sql.substr(piece.begin, piece.end - piece.begin);
    switch (piece.kind) {
      case Piece::Blank:
      case Piece::Comment:
        break;
      case Piece::Quoted:
        follow(Token{text, true});
        break;
      case Piece::Word: {
        bool begins = equalsNoCase(text, "INSERT") || equalsNoCase(text, "UPDATE") || equalsNoCase(text, "DELETE");
        if (begins && depth == 0 && !first.empty() && !compound(first) && !continues(previous)) {
          finish(piece.begin);
          start = piece.begin;
        }
        follow(Token{text});
        break;
      }
      case Piece::Other:
        if (c == ';' && depth == 0) {
          finish(piece.begin);
          start = piece.end;
          break;
        }
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        follow(Token{text});
        break;
    }
  }
  finish(sql.size());
  return statements;
}

std::string renameFunction(std::string_view sql, std::string_view name, std::string_view replacement) {
  if (!containsNoCase(sql, name)) return std::string(sql);
  std::string out;
  for (size_t i = 0; i < sql.size();) {
    Piece piece = pieceAt(sql, i);
    i = piece.end;
    std::string_view text = sql.substr(piece.begin, piece.end - piece.begin);
    if (piece.kind == Piece::Word && equalsNoCase(text, name)) {
      size_t next = i;
      while (next < sql.size() && blank(sql[next])) ++next;
      if (next < sql.size() && sql[next] == '(') {
        out += replacement;
        continue;
      }
    }
    out += text;
  }
  return out;
}

namespace {
// The statement's first word outside comments, in upper case ("" when there is none).
std::string firstWord(std::string_view statement) {
  for (size_t i = 0; i < statement.size();) {
    Piece piece = pieceAt(statement, i);
    i = piece.end;
    if (piece.kind == Piece::Word) return upperCase(statement.substr(piece.begin, piece.end - piece.begin));
  }
  return {};
}
}  // namespace

bool isQuery(std::string_view statement) {
  std::string word = firstWord(statement);
  return word == "SELECT" || word == "WITH";
}

bool isDataStatement(std::string_view statement) {
  std::string word = firstWord(statement);
  return word == "SELECT" || word == "WITH" || word == "INSERT" || word == "UPDATE" || word == "DELETE";
}

}  // namespace stovial::db
