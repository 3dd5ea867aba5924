/*
 * Answers lookups of parameters, texts and number formats, and writes documents to folders.
 * ThreadState keeps what one thread has already looked up, so repeated calls for the same user or
 * table skip the lookup; GetParameter bypasses it and queries each time. Text lookups take the
 * locale from userLocale, ask the text service or the I18NTEXT table, and answer an unknown label
 * with a message instead of an error. Writing a document has two steps: writeToFile stores the
 * content under a temporary name, then nameDocument gives the final one, either at once or through
 * a PendingDocument attached to the innermost transaction.
 */
#include "foundation/tandrel_utilities.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/lib_userlib.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "suite/interfaces/configuration.h"
#include "suite/interfaces/data_functions.h"
#include "suite/interfaces/text_service.h"
#include "suite/interfaces/user.h"

namespace stovial::foundation {

namespace {

// Module data of this thread.
struct ThreadState {
  DictionaryPtr parameters;  // nothing until the table was read completely
  // Owner of `locale`; the two change together in userLocale.
  std::string lastUser;
  int16_t locale = 0;
  // 0 means not read yet, so a configured value of 0 is read again on each call.
  int16_t defaultLanguage = 0;
  // Empty until getInUserDecimals has read the regional settings.
  std::string serverDecimal;
  // Owner of numberFormatId and userDecimal, kept apart from lastUser because locale and number
  // format are looked up independently.
  std::string lastNumberUser;
  // 0 means that no format is held, which forces a lookup even for the same user.
  int32_t numberFormatId = 0;
  std::string userDecimal;
};

ThreadState& state() {
  thread_local ThreadCache<ThreadState> s;
  return *s;
}

// Remembers one user only, so calls alternating between two users look up the locale each time.
int16_t userLocale(const std::string& userId) {
  ThreadState& s = state();
  if (userId != s.lastUser) {
    auto user = UL_CreateUO(userId);
    // The locale is stored before the user id: if the lookup or the conversion throws, the
    // previous pair stays intact and still matches.
    s.locale = Variant(user->Locale()).toInt16();
    s.lastUser = userId;
  }
  return s.locale;
}

std::string notKnownForUser(const std::string& userId, int16_t locale, const std::string& label) {
  return "Label or Locale not known for user:" + userId + " locale: " + std::to_string(locale) +
         " Message Code: " + label;
}

// Raises "object required" when the context has no Application object or that object holds no text
// service, so callers can use the result without a check.
std::shared_ptr<suite::ITextService> textService(ObjectContext& context) {
  auto application = context.Item("Application").as<ApplicationObject>();
  if (!application) raiseRuntimeError(vberr::kObjectRequired, "Application");
  auto service = application->Value(suite::kTextServiceName).as<suite::ITextService>();
  if (!service) raiseRuntimeError(vberr::kObjectRequired, suite::kTextServiceName);
  return service;
}

std::string twoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

}  // namespace

// ---- Parameters and links ------------------------------------------------------------------

std::string GetParameter(std::string& name) {
  // Both are declared outside the trapped body so that the cleanup handler can still reach and
  // close them after a failure.
  db::ConnectionPtr connection;
  db::RecordsetPtr recordset;
  return withTrap({"Malvor.RequisitionUtilities.GetParameter", [&] { return Information("ParamName = " + name); },
                   [&] {
    CloseRecordset(recordset);
    Gen_CloseConnection(connection);
                   },
                   true},
                  [&] {
    connection = getConnection();
    recordset = connection->Execute(
        std::string("SELECT PARAMVALUE FROM REQUISITIONPARAMETER") + " Where PARAMNAME = " + db::sqlFormat().Text(name),
        nullptr, -1);
    // No row fails on the field access, a Null value on its conversion to text.
    std::string value = recordset->Fields()["PARAMVALUE"].Value().toText();
    CloseRecordset(recordset);
    Gen_CloseConnection(connection);
    return value;
  });
}

// An unknown name is reported through Err_HandleError, but an empty table returns before that and
// leaves no entry. Once loaded, the cache is not refreshed here; a caller that needs the current
// value uses GetParameter.
std::string getParameterValue(const std::string& name) {
  ThreadState& s = state();
  if (!s.parameters) {
    // Filled aside and installed only when complete: a failing load leaves no cache behind.
    auto loaded = Dictionary::create();
    auto recordset = Sql_GetDisconnectedRecordset(
        std::string("Select ParamName, ParamValue ") + " from RequisitionParameter ", nullptr);
    for (; !recordset->Eof(); recordset->MoveNext())
      loaded->Add(Variant(recordset->Fields()["ParamName"].Value().toText()),
                  Variant(recordset->Fields()["ParamValue"].Value().toText()));
    s.parameters = loaded;
  }
  if (s.parameters->Count() == 0) return "";
  Variant key(name);
  if (s.parameters->Exists(key)) return s.parameters->Item(key).toText();
  Err_HandleError("Malvor.Requisition.getParameterValue : " + name);
  return "";
}

std::string getApplicationURL() {
  auto configuration = CreateObjectAs<suite::IConfiguration>(suite::kConfigurationProgId);
  configuration->SelectScope(0);
  std::string mode = upperCase(configuration->GetValue("COMMONPARAMETERS", "SSLMODE").toText());
  std::string directory;
  if (mode != "NONE") {
    std::string host = configuration->GetValue("GLOBAL", "SECUREHOSTNAME").toText();
    directory = configuration->GetValue("GLOBAL", "APPLICATIONDIRECTORY").toText();
    return "HTTPS://" + host + "/" + directory;
  }
  std::string host = configuration->GetValue("GLOBAL", "NONSECUREHOSTNAME").toText();
  directory = configuration->GetValue("GLOBAL", "APPLICATIONDIRECTORY").toText();
  return "HTTP://" + host + "/" + directory;
}

namespace {

constexpr const char* kWriteLabel = "Malvor.RequisitionUtilities.writeToFile";
// These two must match the names files::writeTemporaryFile produces, because unnamedDocuments
// recognises leftovers by them alone.
constexpr const char* kTemporaryStart = "~";
constexpr const char* kTemporaryEnd = ".part";

// Spares a thread that writes many documents within one second from trying all the taken suffixes
// again.
struct LastFileSuffix {
  std::string key;  // folder, stem and stamp
  int suffix = 0;   // 0: the name without suffix
};

ThreadCache<LastFileSuffix>& lastFileSuffix() {
  thread_local ThreadCache<LastFileSuffix> last;
  return last;
}

// A stem names a file in the folder: no separator, no "..", no control character.
void requireFileStem(const std::string& stem) {
  bool controls = std::any_of(stem.begin(), stem.end(), [](char c) {
    // Without the cast, bytes of 0x80 and above would be negative where char is signed, and every
    // non-ASCII letter in a stem would count as a control character.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
  if (stem.find_first_of("\\/") != std::string::npos || stem.find("..") != std::string::npos || controls)
    throw AutomationError(vberr::kInvalidProcedureCall, kWriteLabel,
                          "The file name stem \"" + stem +
                              "\" cannot name a document: it holds a path separator, \"..\" or a control character");
}

// Gives the written file the first free name of `key` (folder, stem and stamp): key & ".xml",
// else key & "_" & n & ".xml", searched from after the last n this thread used for the key.
void nameDocument(const std::string& temporary, const std::string& key) {
  LastFileSuffix& last = *lastFileSuffix();
  // For a new key n is 0 and the plain name is tried first. When the key repeats, the search
  // resumes after the last suffix: if this thread just wrote K.xml (suffix 0), the next document
  // starts at K_1.xml, and after K_4.xml at K_5.xml.
  int n = last.key == key ? last.suffix + 1 : 0;
  if (n == 0 && files::renameToNewName(temporary, key + ".xml")) {
    last = {key, 0};
    return;
  }
  // The rename itself tests whether a name is free, so no other writer can take the name between a
  // check and its use. The max covers the new key whose plain name was taken: n goes from 0 to 1.
  for (n = std::max(n, 1);; ++n)
    if (files::renameToNewName(temporary, key + "_" + std::to_string(n) + ".xml")) break;
  last = {key, n};
}

// A document written inside a transaction: named when the transaction commits, removed when it
// rolls back. A name that cannot be given leaves the file as it is, for the operator.
class PendingDocument : public TransactionEffect {
 public:
  PendingDocument(std::string temporary, std::string key) : temporary_(std::move(temporary)), key_(std::move(key)) {}

  // Runs after the commit, when the transaction can no longer be undone, and is noexcept: an
  // escaping exception would end the process. An AutomationError therefore becomes an operator
  // message and anything else is swallowed.
  void commit() noexcept override {
    try {
      nameDocument(temporary_, key_);
    } catch (const AutomationError& e) {
      reportToOperator(kWriteLabel, "The document " + temporary_ +
                                        " was not given its name after its transaction committed: " + e.description());
    } catch (...) {
    }
  }
  // Uses the error_code form of remove, which does not throw for file system errors and does not
  // treat a file that is already gone as a failure.
  void rollback() noexcept override {
    std::error_code ec;
    std::filesystem::remove(files::toPath(temporary_), ec);
    if (ec)
      reportToOperator(kWriteLabel,
                       "The document " + temporary_ + " was rolled back, but could not be removed: " + ec.message());
  }

 private:
  std::string temporary_, key_;
};

}  // namespace

void writeToFile(const std::string& text, const std::string& folder, const std::string& stem) {
  withTrap({kWriteLabel, {}, {}, false}, [&] {
    // Comes before ensureFolder, so a refused stem does not even create the folder.
    requireFileStem(stem);
    std::string path = folder;
    files::ensureFolder(path);
    // "/" is a separator as well as "\": neither is doubled.
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += "\\";
    // The clock is read once, so all parts of the stamp belong to the same moment; twoDigits pads
    // each part (month 3 becomes "03") to keep the stamp at a fixed width that sorts by time.
    sys::DateParts t = sys::splitDate(sys::now());
    std::string stamp = std::to_string(t.year) + twoDigits(t.month) + twoDigits(t.day) + twoDigits(t.hour) +
                        twoDigits(t.minute) + twoDigits(t.second);
    std::string name = stem;
    // The suffix is dropped here because nameDocument appends ".xml" itself: "Order.XML" becomes
    // "Order", and the document ends up as Order, stamp, ".xml".
    if (name.size() >= 4 && upperCase(name.substr(name.size() - 4)) == ".XML") name.erase(name.size() - 4);
    std::string key = path + name + stamp;
    // The key includes the target folder, so the later rename stays within one folder and readers
    // never see a half-written document under its final name. The explicit length 2 takes exactly
    // the two mark bytes.
    std::string temporary = files::writeTemporaryFile(key, std::string("\xFF\xFE", 2) + files::utf8ToUtf16le(text));
    try {
      // Once addEffect has accepted the PendingDocument, that object is responsible for the file:
      // its commit names it and its rollback removes it.
      if (auto transaction = innermostTransaction())
        transaction->addEffect(std::make_shared<PendingDocument>(temporary, key));
      else
        nameDocument(temporary, key);
    } catch (...) {
      // Neither naming nor registering succeeded, so nobody else would remove the temporary file.
      // The error_code keeps a failing removal from replacing the exception being rethrown.
      std::error_code ec;
      std::filesystem::remove(files::toPath(temporary), ec);
      throw;
    }
  });
}

// Goes by the name alone, so a document whose transaction is still open is listed too. A caller
// must not treat every entry as abandoned.
std::vector<std::string> unnamedDocuments(const std::string& folder) {
  std::vector<std::string> found;
  if (!files::FolderExists(folder)) return found;
  for (const std::string& name : files::listFiles(folder))
    if (name.rfind(kTemporaryStart, 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, kTemporaryEnd) == 0)
      found.push_back(files::joinPath(folder, name));
  return found;
}

// ---- Translated texts and number formats ---------------------------------------------------

std::string getI18N(const std::string& userId, const std::string& label) {
  // A blank label returns before the user is looked up. An empty answer from the text service
  // counts as unknown, whereas a table row is returned as it stands, even with an empty text.
  return withTrap({"Malvor.Requisition.getI18N", {}, {}, false}, [&]() -> std::string {
    if (trimBlanks(label).empty()) return "";
    int16_t locale = userLocale(userId);
    if (auto context = GetObjectContext()) {
      std::string text = textService(*context)->GetText(label, std::to_string(locale));
      if (!text.empty()) return text;
    } else {
      auto recordset = Sql_GetDisconnectedRecordset(
          "Select * From I18NTEXT Where LOCALEID=" + db::sqlFormat().Number(static_cast<int32_t>(locale)) +
              " AND LABEL= " + db::sqlFormat().Text(label),
          nullptr);
      if (!recordset->Eof()) return recordset->Fields()["Text"].Value().toText();
    }
    return notKnownForUser(userId, locale, label);
  });
}

// Both branches give every requested label an entry, so a caller can read any of them without
// testing for it first.
DictionaryPtr getMultipleI18N(const std::string& userId, const Variant& labels) {
  return withTrap({"Malvor.Requisition.getMultipleI18N", {}, {}, false}, [&] {
    int16_t locale = userLocale(userId);
    auto texts = Dictionary::create();
    const VariantArray& list = labels.array();
    int32_t upper = list.upperBound();
    // An empty array must stop here; the query below would otherwise end in an empty pair of
    // parentheses.
    if (upper < 0) return texts;
    if (auto context = GetObjectContext()) {
      auto service = textService(*context);
      for (int32_t i = 0; i <= upper; ++i) {
        std::string label = list.at(i).toText();
        std::string text = service->GetText(label, std::to_string(locale));
        texts->Add(Variant(label), Variant(text.empty() ? notKnownForUser(userId, locale, label) : text));
      }
      return texts;
    }
    // The parentheses keep the Or list under the locale condition. Without them, every label after
    // the first would match rows of any language.
    std::string sql =
        "Select * From I18NTEXT Where LOCALEID=" + db::sqlFormat().Number(static_cast<int32_t>(locale)) + " AND ( ";
    for (int32_t i = 0; i <= upper; ++i) {
      if (i > 0) sql += " Or ";
      sql += " Label = " + db::sqlFormat().Text(list.at(i).toText());
    }
    sql += ")";
    auto recordset = Sql_GetDisconnectedRecordset(sql, nullptr);
    for (; !recordset->Eof(); recordset->MoveNext())
      texts->Add(Variant(recordset->Fields()["Label"].Value().toText()),
                 Variant(recordset->Fields()["Text"].Value().toText()));
    // Second pass for labels without a row. The Exists test protects the texts just read and also
    // handles a missing label that was requested twice.
    for (int32_t i = 0; i <= upper; ++i) {
      std::string label = list.at(i).toText();
      if (!texts->Exists(Variant(label))) texts->Add(Variant(label), Variant(notKnownForUser(userId, locale, label)));
    }
    return texts;
  });
}

std::string getDefaultI18N(const std::string& label) {
  return withTrap({"Malvor.Requisition.getDefaultI18N", {}, {}, false}, [&]() -> std::string {
    ThreadState& s = state();
    // The language is read before the blank test, so even a blank label loads it on the first
    // call.
    if (s.defaultLanguage == 0) {
      auto configuration = gen_getComponentAs<suite::IConfiguration>(suite::kConfigurationProgId);
      configuration->SelectScope(0);
      s.defaultLanguage = configuration->GetValue("COMMONPARAMETERS", "DEFAULTLANGUAGE").toInt16();
    }
    if (trimBlanks(label).empty()) return "";
    auto recordset = Sql_GetDisconnectedRecordset(
        "Select * From I18NTEXT Where LOCALEID=" + db::sqlFormat().Number(static_cast<int32_t>(s.defaultLanguage)) +
            " AND LABEL= " + db::sqlFormat().Text(label),
        nullptr);
    if (!recordset->Eof()) return recordset->Fields()["Text"].Value().toText();
    return "Label or Locale not known for locale: " + std::to_string(s.defaultLanguage) + " Message Code: " + label;
  });
}

std::string getInUserDecimals(const std::string& userId, const Variant& number) {
  return withTrap({"TandrelUtilities.getInUserDecimals", {}, {}, false}, [&] {
    ThreadState& s = state();
    std::string text = trimBlanks(number.toText());
    if (s.serverDecimal.empty()) {
      std::string symbol = trimBlanks(sys::regionalSettings().decimalSymbol);
      // Removes NUL characters from the symbol. The view needs its explicit length 1, since a
      // plain "\0" literal would be taken as an empty string.
      s.serverDecimal = replaceAll(symbol, std::string_view("\0", 1), "");
    }
    std::string userSymbol;
    // Three sources in order: the symbol held for this user, the server's own symbol for an empty
    // user id (so nothing is replaced), and a lookup through the user and data function
    // components.
    if (userId == s.lastNumberUser && s.numberFormatId != 0) {
      userSymbol = s.userDecimal;
    } else if (userId.empty()) {
      userSymbol = s.serverDecimal;
    } else {
      s.lastNumberUser = userId;
      auto user = gen_getComponentAs<suite::IUser>(suite::kUserProgId);
      s.numberFormatId = user->GetNumberFormat(userId);
      auto functions = gen_getComponentAs<suite::IDataFunctions>(suite::kDataFunctionsProgId);
      s.userDecimal = trimBlanks(functions->GetDecimalSymbol(s.numberFormatId));
      userSymbol = s.userDecimal;
    }
    // With server symbol "." and user symbol ",", "1234.5" becomes "1234,5". Equal symbols need no
    // work, and an empty server symbol gives nothing to search for.
    if (userSymbol != s.serverDecimal && !s.serverDecimal.empty()) text = replaceAll(text, s.serverDecimal, userSymbol);
    return text;
  });
}

}  // namespace stovial::foundation
