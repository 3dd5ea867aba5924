// Quenvar.ErrorLog: ERRORLOG rows of the requisition database, written on the caller's session.
#include "suite/interfaces/error_log.h"

#include "platform/automation.h"
#include "platform/system.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

// `text` with "\" escapes removed ("\%" is "%").
std::string unescape(std::string_view text) {
  // A backslash is dropped and the character after it is taken as it stands, so "50\%" gives "50%"
  // and a doubled backslash gives one. A lone backslash at the end has nothing to escape and
  // stays.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// `text` as a LIKE pattern that matches exactly it (escape character "\").
std::string escapeLike(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The backslash is escaped along with the two wildcards because it is the pattern's own escape
    // character; "A_1" becomes "A\_1".
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A quoted SQL text literal ('...' with doubled quotes) as its text; any other text unchanged.
std::string unquote(const std::string& text) {
  // The length check keeps a single quote character, which is both front and back, from passing as
  // a literal and making size() - 2 wrap around.
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return text;
  return replaceAll(std::string_view(text).substr(1, text.size() - 2), "''", "'");
}

// Whether the pattern ends in a "%" that is not escaped.
bool endsInWildcard(std::string_view text) {
  if (text.empty() || text.back() != '%') return false;
  // An even run of backslashes before the "%" consists of escaped pairs and leaves it a wildcard,
  // an odd run escapes it: "AB\%" counts 1 and gives false, "AB\\%" counts 2 and gives true.
  size_t backslashes = 0;
  for (size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

// Null and Empty both become null, so an unset number is not stored as 0.
Variant numberOrNull(const Variant& v) {
  if (v.isNull() || v.isEmpty()) return Variant::null();
  return Variant(v.toInt32());
}

class ErrorLog : public IErrorLog {
 public:
  explicit ErrorLog(SitePtr site) : site_(std::move(site)) {}

  Variant Write(DictionaryPtr& entry) override {
    CallScope scope(*this);
    if (!entry) raiseRuntimeError(vberr::kObjectRequired, "error log entry");
    Variant text = entry->Item(Variant("ERRORTEXT"));
    // The values bind by position and must follow the order of the column list. A null ERRORTEXT
    // stays null instead of going through toText, and ERRORDATE is the time of this call, not a
    // value from the entry.
    runStatement(
        site_->requisitionConnectionString(),
        "INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT, ERRORDATE) VALUES (?, ?, ?, ?, ?)",
        {Variant(entry->Item(Variant("ERRORMESSAGEID")).toText()), numberOrNull(entry->Item(Variant("ERRORSOURCE"))),
         numberOrNull(entry->Item(Variant("ERRORTYPE"))), text.isNull() ? Variant::null() : Variant(text.toText()),
         Variant(sys::now())});
    return Variant();
  }

  Variant RemoveEntries(int32_t source, const std::string& messageId) override {
    CallScope scope(*this);
    // Blanks are trimmed first because unquote expects the quotes at the very ends; blanks inside
    // the quotes are kept.
    std::string id = unquote(trimBlanks(messageId));
    // Only a final unescaped "%" acts as a wildcard. The prefix is unescaped and then escaped
    // anew, so a bare "_" or an inner "%" matches itself: "'A_1%'" is unquoted to "A_1%", cut to
    // "A_1" and bound as "A\_1%". An id of just "%" leaves an empty prefix and matches every
    // non-null id of the source.
    if (endsInWildcard(id)) {
      std::string prefix = unescape(std::string_view(id).substr(0, id.size() - 1));
      runStatement(site_->requisitionConnectionString(),
                   "DELETE FROM ERRORLOG WHERE ERRORSOURCE = ? AND ERRORMESSAGEID LIKE ? ESCAPE '\\'",
                   {Variant(source), Variant(escapeLike(prefix) + "%")});
    } else {
      runStatement(site_->requisitionConnectionString(),
                   "DELETE FROM ERRORLOG WHERE ERRORSOURCE = ? AND ERRORMESSAGEID = ?",
                   {Variant(source), Variant(unescape(id))});
    }
    return Variant();
  }

  std::string GetErrorText(const std::string& label) override {
    CallScope scope(*this);
    int32_t locale = 0;
    double number = 0;
    // A missing or non-numeric DEFAULTLANGUAGE leaves the locale at 0; the cast drops any
    // fraction.
    if (parseNumber(site_->scope(0).value("COMMONPARAMETERS", "DEFAULTLANGUAGE").value_or(""), number))
      locale = static_cast<int32_t>(number);
    auto result =
        runStatement(site_->requisitionConnectionString(), "SELECT TEXT FROM I18NTEXT WHERE LOCALEID = ? AND LABEL = ?",
                     {Variant(locale), Variant(label)});
    Variant v = cell(result, 0, "TEXT");
    // With a null text the caller gets the label itself back.
    return v.isNull() ? label : v.toText();
  }

  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib(kErrorLogProgId);
      lib.add(bindMethod("Write", &IErrorLog::Write, {"Entry"}));
      lib.add(bindMethod("RemoveEntries", &IErrorLog::RemoveEntries, {"Source", "MessageID"}));
      lib.add(bindMethod("GetErrorText", &IErrorLog::GetErrorText, {"Label"}));
      return lib;
    }();
    return &library;
  }
  std::string typeName() const override { return kTypeName; }

 private:
  SitePtr site_;
};

}  // namespace

void registerErrorLog(Host& host, SitePtr site) {
  // The factory captures the site by value, so each component it makes works on the same site.
  host.registry().add(kErrorLogProgId, TransactionAttribute::Supports,
                      [site] { return std::make_shared<ErrorLog>(site); });
}

}  // namespace stovial::suite
