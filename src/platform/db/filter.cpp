/*
 * Turns a criteria text into a tree of comparisons once, then tests rows against that tree. Parser
 * looks one token ahead: advance() fills token_, and orExpression, andExpression and term consume
 * it by recursive descent. Field names become indexes into the field list given to parse, so the
 * values passed to matches must follow the same order. Criteria that cannot be read raise
 * kInvalidArgument while parsing, whereas a value that cannot be compared merely makes its
 * comparison false while matching.
 */
#include "platform/db/filter.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/automation.h"
#include "platform/db/errors.h"
#include "platform/system.h"
#include "platform/text.h"

namespace stovial::db {

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

struct Literal {
  enum class Type { Number, Text, Date } type = Type::Number;
  // Serves numbers and dates alike; for a date it holds the day count.
  double number = 0;
  std::string text;  // upper-cased for comparison
};

enum class TokenType { End, Word, Number, Text, Date, Operator, Open, Close };

struct Token {
  TokenType type = TokenType::End;
  std::string text;
  // Zero-based offset of the token's first character; fail() adds 1 for the message.
  size_t position = 0;
};

}  // namespace

// A comparison, or the AND or OR of two or more nodes: a chain of conditions is one node, so
// only parentheses make the tree deeper.
struct Filter::Node {
  enum class Type { Compare, And, Or } type = Type::Compare;
  // The members from here to literal matter only for Compare nodes; And and Or nodes use operands
  // alone.
  size_t field = 0;
  ColumnKind kind = ColumnKind::Unknown;
  Op op = Op::Eq;
  Literal literal;
  std::vector<std::shared_ptr<const Node>> operands;
};

namespace {

using NodePtr = std::shared_ptr<const Filter::Node>;

// Parentheses nested deeper than this are refused, so no criteria text can exhaust the stack.
constexpr int kMaxNesting = 64;

// Holds a view of the text and a reference to the fields, so both must outlive the parser. The
// nodes it builds copy what they need and do not depend on it.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<FieldInfo>& fields) : text_(text), fields_(fields) { advance(); }

  NodePtr parse() {
    NodePtr node = orExpression();
    // Catches leftovers such as the b in "a = 1 b = 2", where the expression ends before the text
    // does.
    if (token_.type != TokenType::End) fail("unexpected '" + token_.text + "'");
    return node;
  }

 private:
  // AND binds tighter because each operand here is a whole andExpression: "a = 1 OR b = 2 AND c =
  // 3" gives an Or of the first comparison and an And of the other two.
  NodePtr orExpression() {
    std::vector<NodePtr> operands{andExpression()};
    while (isKeyword("OR")) {
      advance();
      operands.push_back(andExpression());
    }
    return combine(Filter::Node::Type::Or, std::move(operands));
  }

  NodePtr andExpression() {
    std::vector<NodePtr> operands{term()};
    while (isKeyword("AND")) {
      advance();
      operands.push_back(term());
    }
    return combine(Filter::Node::Type::And, std::move(operands));
  }

  NodePtr term() {
    if (token_.type == TokenType::Open) {
      // Tested before counting up, so 64 open parentheses are accepted and the 65th is refused.
      if (depth_ == kMaxNesting) fail("parentheses nested more than " + std::to_string(kMaxNesting) + " deep");
      ++depth_;
      advance();
      NodePtr inner = orExpression();
      if (token_.type != TokenType::Close) fail("a closing parenthesis expected");
      advance();
      --depth_;
      return inner;
    }
    // A field really named And or Or has to be written in brackets, which isKeyword does not take
    // for a keyword.
    if (token_.type != TokenType::Word || isKeyword("AND") || isKeyword("OR")) fail("a field name expected");
    auto node = std::make_shared<Filter::Node>();
    // Name, operator and literal are each read before the advance() that follows them, since
    // advance() replaces token_.
    node->field = fieldIndex(token_.text);
    node->kind = fields_[node->field].kind;
    advance();
    if (token_.type != TokenType::Operator) fail("a comparison operator expected");
    // The tokenizer produces just these six operators, so the last branch can only be ">=".
    node->op = token_.text == "="    ? Op::Eq
               : token_.text == "<>" ? Op::Ne
               : token_.text == "<"  ? Op::Lt
               : token_.text == ">"  ? Op::Gt
               : token_.text == "<=" ? Op::Le
                                     : Op::Ge;
    advance();
    node->literal = literalFor(node->kind, fields_[node->field].name);
    advance();
    return node;
  }

  // Reads the current token without moving past it; term() advances afterwards.
  Literal literalFor(ColumnKind kind, const std::string& field) {
    Literal lit;
    switch (token_.type) {
      case TokenType::Number:
        lit.type = Literal::Type::Number;
        // The result needs no check, as advance() already refused number tokens that parseNumber
        // cannot read.
        parseNumber(token_.text, lit.number);
        break;
      case TokenType::Text:
        lit.type = Literal::Type::Text;
        lit.text = token_.text;
        break;
      case TokenType::Date: {
        DateValue d;
        if (!sys::parseDate(token_.text, d)) fail("'" + token_.text + "' is no date");
        lit.type = Literal::Type::Date;
        lit.number = d.days;
        break;
      }
      // An unquoted word ends up here, so two fields cannot be compared and a flag is tested with
      // 'True' or 1, not with a bare True.
      default:
        fail("a value expected");
    }
    // Texts are read as the field's kind once, here.
    if (lit.type == Literal::Type::Text) {
      switch (kind) {
        case ColumnKind::Integer:
        case ColumnKind::Double:
          if (!parseNumber(lit.text, lit.number)) fail("'" + lit.text + "' is no number for field " + field);
          lit.type = Literal::Type::Number;
          break;
        // 'True' and 'False' become 1 and 0, the same values compare() gives a flag field.
        case ColumnKind::Flag:
          if (equalsNoCase(lit.text, "True"))
            lit.number = 1;
          else if (equalsNoCase(lit.text, "False"))
            lit.number = 0;
          else if (!parseNumber(lit.text, lit.number))
            fail("'" + lit.text + "' is no flag value for field " + field);
          lit.type = Literal::Type::Number;
          break;
        case ColumnKind::Date:
        case ColumnKind::DateTime: {
          DateValue d;
          if (!sys::parseDate(lit.text, d)) fail("'" + lit.text + "' is no date for field " + field);
          lit.type = Literal::Type::Date;
          lit.number = d.days;
          break;
        }
        // For the remaining kinds the literal stays text, and compare() converts the row's value
        // to text instead.
        default:
          break;
      }
    }
    // Refused while parsing rather than failing silently on each row. Only #...# literals can get
    // here with these kinds, because quoted texts were turned into numbers above.
    if (lit.type == Literal::Type::Date &&
        (kind == ColumnKind::Integer || kind == ColumnKind::Double || kind == ColumnKind::Flag))
      fail("a date cannot be compared with field " + field);
    // compare() upper-cases the row's value too, which makes text comparison case-insensitive;
    // doing the literal here saves repeating it for each row.
    if (lit.type == Literal::Type::Text) lit.text = upperCase(lit.text);
    return lit;
  }

  size_t fieldIndex(const std::string& name) {
    // With duplicate names the first field wins.
    for (size_t i = 0; i < fields_.size(); ++i)
      if (equalsNoCase(fields_[i].name, name)) return i;
    fail("there is no field named " + name);
  }

  // The one operand itself, else the AND or OR of them all.
  static NodePtr combine(Filter::Node::Type type, std::vector<NodePtr> operands) {
    // Keeps redundant levels out of the tree: "((a = 1))" yields the bare comparison.
    if (operands.size() == 1) return operands.front();
    auto node = std::make_shared<Filter::Node>();
    node->type = type;
    node->operands = std::move(operands);
    return node;
  }

  bool isKeyword(std::string_view word) const {
    return token_.type == TokenType::Word && !bracketed_ && equalsNoCase(token_.text, word);
  }

  // Replaces token_ with the next token and leaves pos_ just behind it. At the end of the text the
  // token keeps its default type, End, however often this is called.
  void advance() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    token_ = Token{};
    token_.position = pos_;
    bracketed_ = false;
    if (pos_ >= text_.size()) return;
    char c = text_[pos_];
    if (c == '(' || c == ')') {
      token_.type = c == '(' ? TokenType::Open : TokenType::Close;
      token_.text = std::string(1, c);
      ++pos_;
    } else if (c == '=' || c == '<' || c == '>') {
      token_.type = TokenType::Operator;
      token_.text = std::string(1, c);
      ++pos_;
      // Joins only "<>", "<=" and ">="; "=<" stays two operators and then fails for want of a
      // value.
      if (pos_ < text_.size() &&
          ((c == '<' && (text_[pos_] == '>' || text_[pos_] == '=')) || (c == '>' && text_[pos_] == '=')))
        token_.text += text_[pos_++];
    } else if (c == '\'') {
      token_.type = TokenType::Text;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) fail("a text without its closing quote");
        if (text_[pos_] == '\'') {
          // A doubled quote stands for one quote inside the text: 'O''Brien' reads as O'Brien.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            token_.text += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        token_.text += text_[pos_++];
      }
    } else if (c == '#') {
      size_t end = text_.find('#', pos_ + 1);
      if (end == std::string_view::npos) fail("a date without its closing #");
      token_.type = TokenType::Date;
      token_.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
    } else if (c == '[') {
      size_t end = text_.find(']', pos_ + 1);
      if (end == std::string_view::npos) fail("a field name without its closing ]");
      token_.type = TokenType::Word;
      token_.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      // Remembered because the token text no longer shows the brackets, and [Or] must stay a field
      // name.
      bracketed_ = true;
      pos_ = end + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
               ((c == '-' || c == '+') && pos_ + 1 < text_.size() &&
                (std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])) || text_[pos_ + 1] == '.'))) {
      size_t b = pos_++;
      // Takes letters as well, so "12abc" is refused as one bad number instead of splitting into
      // 12 and a word. A sign continues the number only right after e or E, as in 1e-5.
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
              ((text_[pos_] == '-' || text_[pos_] == '+') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E'))))
        ++pos_;
      token_.type = TokenType::Number;
      token_.text = std::string(text_.substr(b, pos_ - b));
      double ignored;
      if (!parseNumber(token_.text, ignored)) fail("'" + token_.text + "' is no number");
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = pos_;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        ++pos_;
      token_.type = TokenType::Word;
      token_.text = std::string(text_.substr(b, pos_ - b));
    } else {
      fail(std::string("unexpected '") + c + "'");
    }
  }

  [[noreturn]] void fail(const std::string& why) const {
    raiseDbError(adoerr::kInvalidArgument, kRecordsetSource,
                 "The filter criteria \"" + std::string(text_) + "\" cannot be read at position " +
                     std::to_string(token_.position + 1) + ": " + why);
  }

  std::string_view text_;
  const std::vector<FieldInfo>& fields_;
  size_t pos_ = 0;
  Token token_;
  bool bracketed_ = false;
  int depth_ = 0;  // open parentheses around the current token
};

// -1, 0 or 1, or nothing when the value cannot be compared with the literal.
std::optional<int> compare(const Variant& value, const Literal& lit, ColumnKind kind) {
  // Nothing is returned here, not 0, so that Null differs from every literal without counting as
  // unequal to it.
  if (value.isNull() || value.isEmpty() || value.isMissing() || value.isObject() || value.isArray())
    return std::nullopt;
  auto order = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  try {
    switch (lit.type) {
      case Literal::Type::Text:
        return order(upperCase(value.toText()), lit.text);
      case Literal::Type::Number: {
        double v = 0;
        // Must come before the numeric branch so that a true value counts as 1, matching the
        // literal made from 'True'.
        if (value.type() == VarType::Boolean || kind == ColumnKind::Flag)
          v = value.toBool() ? 1 : 0;
        else if (value.isText()) {
          if (!parseNumber(value.toText(), v)) return std::nullopt;
        } else
          v = value.toDouble();
        return order(v, lit.number);
      }
      case Literal::Type::Date: {
        DateValue d;
        if (value.isText()) {
          if (!sys::parseDate(value.toText(), d)) return std::nullopt;
        } else {
          d = value.toDate();
        }
        return order(d.days, lit.number);
      }
    }
  } catch (const AutomationError&) {
  }
  return std::nullopt;
}

bool evaluate(const Filter::Node& node, const std::vector<Variant>& values) {
  switch (node.type) {
    case Filter::Node::Type::And:
      return std::all_of(node.operands.begin(), node.operands.end(),
                         [&](const NodePtr& operand) { return evaluate(*operand, values); });
    case Filter::Node::Type::Or:
      return std::any_of(node.operands.begin(), node.operands.end(),
                         [&](const NodePtr& operand) { return evaluate(*operand, values); });
    case Filter::Node::Type::Compare:
      break;
  }
  auto c = compare(values[node.field], node.literal, node.kind);
  // Covers "<>" too: Name <> 'X' does not match a row whose Name is Null.
  if (!c) return false;
  switch (node.op) {
    case Op::Eq:
      return *c == 0;
    case Op::Ne:
      return *c != 0;
    case Op::Lt:
      return *c < 0;
    case Op::Gt:
      return *c > 0;
    case Op::Le:
      return *c <= 0;
    case Op::Ge:
      return *c >= 0;
  }
  return false;
}

}  // namespace

// The view and the field list are needed only during this call; the returned filter keeps just the
// tree.
Filter Filter::parse(std::string_view criteria, const std::vector<FieldInfo>& fields) {
  Parser parser(criteria, fields);
  return Filter(parser.parse());
}

// values needs an entry for each field index used in the tree, as evaluate() does not check the
// range.
bool Filter::matches(const std::vector<Variant>& values) const { return evaluate(*root_, values); }

}  // namespace stovial::db
