/*
 * Writes and reads the SENDATTEMPT rows that hold requisition lines while the outcome of an
 * outside call is unknown, and lets an operator settle them. A send stores an open attempt through
 * recordAttempt, and lockAndRecheck then drops the lines held by such attempts from later sets.
 * recordAnswer with no remaining lines closes the attempt and so releases them. Both operator
 * resolutions run through one helper that takes the run lock, prepares the table, opens a unit and
 * locks the basket, in that order. The opening words of an ERRORLOG entry double as the key by
 * which it is found and deleted.
 */
#include "fulfilment/send_attempts.h"

#include <algorithm>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "fulfilment/erp_integration.h"
#include "fulfilment/scheduled_send.h"
#include "fulfilment/warehouse_utilities.h"
#include "platform/db/constants.h"
#include "platform/db/provider.h"
#include "platform/db/schema.h"
#include "platform/db/session.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_utilities.h"

namespace stovial::fulfilment {

using foundation::closeAll;
using foundation::Gen_NullToString;
using foundation::withTrap;

namespace {

constexpr const char* kLabel = "Stovial.SendAttempts";
constexpr const char* kRunLock = "send";
constexpr const char* kOpen = "open";
constexpr const char* kClosed = "closed";
constexpr const char* kOrderKind = "order";
constexpr const char* kPublishKind = "publish";
// Compared with HEADERSTATUS as well as LINESTATUS, so header and line must both stand at this
// value for a line to be sent.
constexpr int32_t kApproved = static_cast<int32_t>(records::MalvorStateWH::ApprovedWH);
constexpr const char* kColumns =
    "SENDATTEMPTID, REQUISITIONID, REQUISITIONERPREFIX, LINENUMBERS, OPENLINES, KIND, BACKEND, TQSID, "
    "DOCUMENTRULEID, ATTEMPTDATE, STATE, ANSWER";

[[noreturn]] void refuse(const std::string& text) { throw AutomationError(records::eInvalidParameter, kLabel, text); }

// The storage form of a line list, read back by parsedLines: {3, 7} becomes "3,7" and an empty
// list becomes "".
std::string joined(const std::vector<int32_t>& lines) {
  std::string text;
  for (int32_t line : lines) text += (text.empty() ? "" : ",") + std::to_string(line);
  return text;
}

std::vector<int32_t> parsedLines(const std::string& text) {
  std::vector<int32_t> lines;
  std::string current;
  // The appended comma ends the last number too: "3,7" is walked as "3,7,", so 7 is pushed inside
  // the loop like 3.
  for (char c : text + ",") {
    if (c != ',') {
      current += c;
      continue;
    }
    // Blank pieces are skipped, so an empty or null column gives an empty list instead of a
    // conversion of blank text.
    if (!trimBlanks(current).empty()) lines.push_back(Variant(trimBlanks(current)).toInt32());
    current.clear();
  }
  return lines;
}

SendAttempt attemptOf(db::FieldCollection f) {
  SendAttempt a;
  a.id = f["SENDATTEMPTID"].Value().toInt32();
  a.requisitionId = f["REQUISITIONID"].Value().toInt32();
  a.prefix = Gen_NullToString(f["REQUISITIONERPREFIX"].Value());
  a.lines = parsedLines(Gen_NullToString(f["LINENUMBERS"].Value()));
  a.openLines = parsedLines(Gen_NullToString(f["OPENLINES"].Value()));
  // Any text other than the publish kind, a null included, reads as an order.
  a.kind = equalsNoCase(Gen_NullToString(f["KIND"].Value()), kPublishKind) ? AttemptKind::Publish : AttemptKind::Order;
  a.backend = Gen_NullToString(f["BACKEND"].Value());
  a.tqsId = foundation::Gen_NullToLong(f["TQSID"].Value());
  a.ruleId = foundation::Gen_NullToLong(f["DOCUMENTRULEID"].Value());
  Variant date = f["ATTEMPTDATE"].Value();
  if (!date.isNull()) a.date = date.toDate();
  // STATE counts as open only on a match with kOpen; a null or any other text reads as closed and
  // holds no lines.
  a.open = equalsNoCase(Gen_NullToString(f["STATE"].Value()), kOpen);
  a.answer = Gen_NullToString(f["ANSWER"].Value());
  return a;
}

// The condition goes into the statement as it stands, so callers must format their values with
// sqlFormat() first. The result is in ascending id order, oldest row first.
std::vector<SendAttempt> attemptsWhere(const std::string& condition) {
  db::RecordsetPtr rs;
  // rs is declared outside the body so that the clean-up lambda, which captures it by reference,
  // can reach the recordset the body opens.
  return withTrap({std::string(kLabel) + ".read", {}, [&] { closeAll(rs); }, false}, [&] {
    rs = foundation::Sql_GetDisconnectedRecordset(
        std::string("SELECT ") + kColumns + " FROM SENDATTEMPT WHERE " + condition + " ORDER BY SENDATTEMPTID",
        nullptr);
    std::vector<SendAttempt> found;
    for (; !rs->Eof(); rs->MoveNext()) found.push_back(attemptOf(rs->Fields()));
    closeAll(rs);
    return found;
  });
}

void execute(const std::string& statement) {
  db::ConnectionPtr connection;
  withTrap({std::string(kLabel) + ".write", {}, [&] { closeAll(connection); }, false}, [&] {
    connection = foundation::getConnection();
    connection->Execute(statement);
    closeAll(connection);
  });
}

// Whether a state read as text ("" for no row) is `state`.
bool isState(const std::string& text, int32_t state) {
  Variant value(text);
  // The numeric test guards the conversion: text that is no number answers false here and never
  // reaches toInt32.
  return value.isNumericText() && value.toInt32() == state;
}

// Shared by the entry's text and by the LIKE pattern that looks it up. Changing the wording would
// leave entries already stored unfound, so they would be neither recognised nor removed. The words
// after the id keep ids apart: the pattern for attempt 1 does not match the entry of attempt 12.
std::string entryStart(int32_t attemptId) { return "Send attempt " + std::to_string(attemptId) + " is open:"; }

// Finds the entry by basket label, type and opening words together, because the label alone would
// also match the basket's other entries.
std::string entryCondition(const SendAttempt& attempt) {
  const db::SqlFormat& sql = db::sqlFormat();
  return " WHERE ERRORSOURCE = 2 AND ERRORTYPE = 2 AND ERRORMESSAGEID = " +
         sql.Text(records::basketLabel(attempt.requisitionId, Variant(attempt.prefix))) + " AND ERRORTEXT LIKE " +
         sql.Text(entryStart(attempt.id) + "%");
}

bool hasEntry(const SendAttempt& attempt) {
  std::string found =
      records::RetrieveField("SELECT COUNT(*) AS FOUND FROM ERRORLOG" + entryCondition(attempt), "FOUND");
  return Variant(found).toInt32() > 0;
}

// The entry goes with the attempt: the error-log component removes by label only.
void removeEntry(const SendAttempt& attempt) { execute("DELETE FROM ERRORLOG" + entryCondition(attempt)); }

std::string kindText(AttemptKind kind) { return kind == AttemptKind::Order ? kOrderKind : kPublishKind; }

// The open attempt, re-read under its basket's lock (taken here); raises when it is not open.
SendAttempt lockOpenAttempt(int32_t attemptId) {
  // This first read serves to learn which basket to lock; the lock needs the requisition id, and
  // the caller has just the attempt id.
  std::optional<SendAttempt> found = findAttempt(attemptId);
  if (!found) refuse("There is no send attempt " + std::to_string(attemptId));
  records::lockBasket(found->requisitionId);
  // The attempt may have been closed while this call waited for the lock, so the open flag is
  // judged on this second read.
  found = findAttempt(attemptId);
  if (!found->open) refuse("The send attempt " + std::to_string(attemptId) + " is closed already: " + found->answer);
  return *found;
}

// Runs an operator's resolution in a unit under the run lock and the basket's lock.
void resolve(int32_t attemptId, const std::function<std::string(const SendAttempt&)>& body) {
  // Held in a local until the function returns, so the run lock outlasts the unit below and no
  // other send can start before the resolution has ended.
  auto lock = takeRunLock(true);
  if (!lock) refuse("Another send is running: the send attempt is resolved once it has ended");
  // Stays outside the unit: it works on a connection of its own and ends read-only sessions.
  prepareSendAttempts();
  sendUnit("the resolution of send attempt " + std::to_string(attemptId), [&] {
    SendAttempt attempt = lockOpenAttempt(attemptId);
    // The body checks the operator's input and writes the lines. When it refuses, the exception
    // skips the closing and the removal of the entry below.
    std::string how = body(attempt);
    // The empty list closes the attempt. An answer noted earlier is kept in front, since
    // recordAnswer overwrites the column: "the publisher answered document 12" becomes "the
    // publisher answered document 12; resolved as done by an operator: 12".
    recordAnswer(attempt.id, {}, attempt.answer.empty() ? how : attempt.answer + "; " + how);
    removeEntry(attempt);
    // attempt is the copy read before closing, so openLines still names the lines that were just
    // released.
    reportToOperator(kLabel, "Send attempt " + std::to_string(attempt.id) + " of basket " +
                                 records::basketLabel(attempt.requisitionId, Variant(attempt.prefix)) + " (lines " +
                                 lineList(attempt.openLines) + "): " + how);
  });
}

}  // namespace

// Ownership of the lock passes to the caller, who must keep the pointer for as long as the send
// runs. Without `wait` the timeout is zero, and a null result has to be checked.
std::unique_ptr<db::ProcessLock> takeRunLock(bool wait) {
  return db::ProcessLock::take(foundation::Gen_GetConnectionString(), kRunLock,
                               wait ? db::kLockWait : std::chrono::milliseconds{0});
}

// Turns the false result of an abort vote into an exception, so code after a sendUnit call can
// rely on the work having been committed.
void sendUnit(const std::string& what, const std::function<void()>& work) {
  if (!runInNewTransaction(work))
    throw AutomationError(kTransactionAborted, kLabel, "The unit of work of " + what + " voted abort");
}

void prepareSendAttempts() {
  endReadOnlySessions();
  std::string connectionString = foundation::Gen_GetConnectionString();
  // The probe selects no rows; it merely finds out whether the statement can run. Any
  // AutomationError it raises leads on to the upgrade script, so that script must also cope with a
  // table that exists.
  try {
    // A read waits on no writer; the table is missing on a site of an earlier build alone.
    db::Session::runAlone(connectionString, "SELECT SENDATTEMPTID FROM SENDATTEMPT WHERE 1 = 0");
    return;
  } catch (const AutomationError&) {
  }
  db::applySchema(connectionString, db::providerScript(db::providerOf(connectionString), "requisition_upgrade"));
}

// Also completes the caller's struct: id, date, openLines and open are set here, and
// prepareHandOver reads the id from there instead of using the return value.
int32_t recordAttempt(SendAttempt& attempt) {
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  return withTrap({std::string(kLabel) + ".recordAttempt", {}, [&] { closeAll(rs, connection); }, false}, [&] {
    connection = foundation::getConnection();
    // The impossible condition yields an empty recordset that still carries the columns, which is
    // what AddNew needs.
    rs = foundation::Sql_GetUpdateableRecordset(std::string("SELECT ") + kColumns + " FROM SENDATTEMPT WHERE 1 = 0",
                                                connection, db::ado::adLockOptimistic);
    rs->AddNew();
    auto f = rs->Fields();
    f["REQUISITIONID"].SetValue(Variant(attempt.requisitionId));
    f["REQUISITIONERPREFIX"].SetValue(Variant(attempt.prefix));
    f["LINENUMBERS"].SetValue(Variant(joined(attempt.lines)));
    // Taken from lines, not openLines: a new attempt holds each line it names, whatever the caller
    // left in openLines.
    f["OPENLINES"].SetValue(Variant(joined(attempt.lines)));
    f["KIND"].SetValue(Variant(kindText(attempt.kind)));
    f["BACKEND"].SetValue(Variant(attempt.backend));
    // The integration server is stored for orders alone, and a rule id of 0 is stored as null on
    // the next line.
    f["TQSID"].SetValue(attempt.kind == AttemptKind::Order ? Variant(attempt.tqsId) : Variant::null());
    f["DOCUMENTRULEID"].SetValue(attempt.ruleId ? Variant(attempt.ruleId) : Variant::null());
    attempt.date = sys::now();
    f["ATTEMPTDATE"].SetValue(Variant(attempt.date));
    f["STATE"].SetValue(Variant(kOpen));
    rs->Update();
    // The id is not set by this code, so it can be read only after Update has inserted the row.
    attempt.id = rs->Fields()["SENDATTEMPTID"].Value().toInt32();
    attempt.openLines = attempt.lines;
    attempt.open = true;
    closeAll(rs, connection);
    return attempt.id;
  });
}

// Derives the state from the list: {3} stores "3" and open, {} stores "" and closed. LINENUMBERS
// keeps the original lines. The row's present state is not checked, so a non-empty list would open
// a closed attempt again; callers decide under the basket's lock.
void recordAnswer(int32_t attemptId, const std::vector<int32_t>& stillOpen, const std::string& answer) {
  const db::SqlFormat& sql = db::sqlFormat();
  execute("UPDATE SENDATTEMPT SET OPENLINES = " + sql.Text(joined(stillOpen)) +
          ", STATE = " + sql.Text(stillOpen.empty() ? kClosed : kOpen) + ", ANSWER = " + sql.Text(answer) +
          " WHERE SENDATTEMPTID = " + sql.Number(attemptId));
}

// Replaces the answer but leaves STATE and OPENLINES alone, so an open attempt goes on holding its
// lines.
void noteAnswer(int32_t attemptId, const std::string& answer) {
  const db::SqlFormat& sql = db::sqlFormat();
  execute("UPDATE SENDATTEMPT SET ANSWER = " + sql.Text(answer) + " WHERE SENDATTEMPTID = " + sql.Number(attemptId));
}

// Returns closed attempts as well; a caller that needs an open one must look at the flag.
std::optional<SendAttempt> findAttempt(int32_t attemptId) {
  std::vector<SendAttempt> found = attemptsWhere("SENDATTEMPTID = " + db::sqlFormat().Number(attemptId));
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<SendAttempt> openAttempts(int32_t requisitionId) {
  std::string condition = "STATE = " + db::sqlFormat().Text(kOpen);
  if (requisitionId != 0) condition += " AND REQUISITIONID = " + db::sqlFormat().Number(requisitionId);
  return attemptsWhere(condition);
}

// Merges the open lines of several attempts: {1, 3} and {3, 4} give {1, 3, 4}. Pass a real basket
// id, because 0 lifts the filter in openAttempts and would mix line numbers of different baskets.
std::set<int32_t> heldLines(int32_t requisitionId) {
  std::set<int32_t> held;
  for (const SendAttempt& attempt : openAttempts(requisitionId))
    held.insert(attempt.openLines.begin(), attempt.openLines.end());
  return held;
}

// Reads the open attempts once for the whole list instead of once per id. With basket 5 held, {7,
// 5, 9} gives {7, 9}; repeated ids stay repeated.
std::vector<int32_t> withoutOpenAttempts(const std::vector<int32_t>& requisitionIds) {
  std::set<int32_t> held;
  for (const SendAttempt& attempt : openAttempts()) held.insert(attempt.requisitionId);
  std::vector<int32_t> free;
  for (int32_t id : requisitionIds)
    if (!held.count(id)) free.push_back(id);
  return free;
}

// The form for messages, with a blank after the comma; the table columns are written by joined.
std::string lineList(const std::vector<int32_t>& lines) {
  std::string text;
  for (int32_t line : lines) text += (text.empty() ? "" : ", ") + std::to_string(line);
  return text;
}

// Must begin with entryStart, or hasEntry would miss the entry and a further one would be written
// at the next call. It names the open lines because an order's keys are later matched to them one
// by one.
std::string attemptEntryText(const SendAttempt& attempt) {
  std::string id = std::to_string(attempt.id);
  std::string lines = lineList(attempt.openLines);
  if (attempt.kind == AttemptKind::Order)
    return entryStart(attempt.id) + " whether the ERP took the order of lines " + lines +
           " is unknown; an operator resolves it (stovial send resolve " + id + " done ORDER/POSITION... or " + id +
           " not-done)";
  return entryStart(attempt.id) + " whether the publisher took the document of lines " + lines +
         " is unknown; an operator resolves it (stovial send resolve " + id + " done DOCUMENTID or " + id +
         " not-done)";
}

int32_t writeMissingAttemptEntries(int32_t requisitionId) {
  int32_t written = 0;
  for (const SendAttempt& attempt : openAttempts(requisitionId)) {
    // Makes repeated calls harmless: an attempt whose entry is present is neither logged nor
    // counted again.
    if (hasEntry(attempt)) continue;
    std::string label = records::basketLabel(attempt.requisitionId, Variant(attempt.prefix));
    ErrorLogEntry(label, "", {attemptEntryText(attempt)});
    reportToOperator(kLabel, "Basket " + label + " is held back: " + attemptEntryText(attempt));
    ++written;
  }
  return written;
}

// Rebuilds the set from what the database says under the lock, since the set was read earlier and
// may be outdated. The passed dictionary is not changed, so callers must go on with the returned
// one.
DictionaryPtr lockAndRecheck(const DictionaryPtr& set) {
  std::set<int32_t> baskets;
  for (const auto& [key, item] : set->entries())
    baskets.insert(item.as<Dictionary>()->Item(Variant("REQUISITIONID")).toInt32());
  // The locks come before the first status read, so what is read cannot go stale in between.
  // std::set yields the ids in ascending order, so units that lock several baskets here take them
  // in the same order and do not wait on each other in a circle.
  for (int32_t id : baskets) records::lockBasket(id);
  std::set<std::pair<int32_t, int32_t>> sendable;
  for (int32_t id : baskets) {
    std::string where = " WHERE REQUISITIONID = " + db::sqlFormat().Number(id);
    // A header that is missing or not approved adds no pairs, which drops the basket's entries
    // from the result.
    if (!isState(records::RetrieveField("SELECT HEADERSTATUS FROM REQUISITIONHEADER" + where, "HEADERSTATUS"),
                 kApproved))
      continue;
    std::set<int32_t> held = heldLines(id);
    db::RecordsetPtr rs =
        foundation::Sql_GetDisconnectedRecordset("SELECT REQUISITIONLINENUMBER FROM REQUISITIONLINE" + where +
                                                     " AND LINESTATUS = " + db::sqlFormat().Number(kApproved),
                                                 nullptr);
    for (; !rs->Eof(); rs->MoveNext()) {
      int32_t line = rs->Fields()["REQUISITIONLINENUMBER"].Value().toInt32();
      if (!held.count(line)) sendable.insert({id, line});
    }
    foundation::CloseRecordset(rs);
  }
  // Keeps the compare mode, the keys and the order of the given set, so the result can stand in
  // for it.
  auto remaining = Dictionary::create(set->compareMode());
  for (const auto& [key, item] : set->entries()) {
    DictionaryPtr entry = item.as<Dictionary>();
    if (sendable.count(
            {entry->Item(Variant("REQUISITIONID")).toInt32(), entry->Item(Variant("REQUISITIONLINENUMBER")).toInt32()}))
      remaining->Add(key, item);
  }
  return remaining;
}

void resolveDone(int32_t attemptId, const std::vector<std::string>& keys) {
  resolve(attemptId, [&](const SendAttempt& attempt) {
    std::string id = std::to_string(attempt.id);
    std::string userId = records::ReadRequisitionerID(attempt.requisitionId, true);
    // Checks each open line before the first write. A line that was changed or deleted since the
    // attempt must not be moved on as if it were still approved.
    for (int32_t line : attempt.openLines) {
      std::string state = records::RetrieveField("SELECT LINESTATUS FROM REQUISITIONLINE WHERE REQUISITIONID = " +
                                                     db::sqlFormat().Number(attempt.requisitionId) +
                                                     " AND REQUISITIONLINENUMBER = " + db::sqlFormat().Number(line),
                                                 "LINESTATUS");
      if (!isState(state, kApproved))
        refuse("Line " + std::to_string(line) + " of the send attempt " + id + " is no longer approved (state " +
               (state.empty() ? std::string("none: the line is gone") : state) + "): resolve it as not-done");
    }
    std::string keyText;
    for (const std::string& key : keys) keyText += (keyText.empty() ? "" : " ") + key;
    if (attempt.kind == AttemptKind::Order) {
      if (keys.size() != attempt.openLines.size())
        refuse("The send attempt " + id + " holds " + std::to_string(attempt.openLines.size()) +
               " lines: give one ORDER/POSITION for each, in the order of lines " + lineList(attempt.openLines));
      for (size_t i = 0; i < keys.size(); ++i) {
        // Splits at the first slash: "4711/10" gives order "4711" and position "10". Without a
        // slash both parts stay empty and the key is refused; "A/B/1" fails because "B/1" is not
        // numeric.
        size_t slash = keys[i].find('/');
        std::string order = slash == std::string::npos ? "" : trimBlanks(keys[i].substr(0, slash));
        std::string position = slash == std::string::npos ? "" : trimBlanks(keys[i].substr(slash + 1));
        if (order.empty() || !Variant(position).isNumericText())
          refuse("\"" + keys[i] + "\" is no order key: write it ORDER/POSITION");
        writeBackOrderedLine(userId, attempt.requisitionId, attempt.openLines[i], attempt.tqsId, order, position);
      }
    } else {
      // Any count other than one key becomes empty text, so the single test below covers count,
      // form and range.
      Variant document(keys.size() == 1 ? trimBlanks(keys[0]) : std::string());
      // Comparing the double with its integer form rejects fractions such as 12.5; 0 and negative
      // ids fail the lower bound.
      if (!document.isNumericText() || document.toDouble() < 1 || document.toDouble() != document.toInt32())
        refuse("The send attempt " + id + " is a hand-over: give the one document id the publisher answered");
      for (int32_t line : attempt.openLines)
        markLineSent(attempt.requisitionId, line, attempt.ruleId, false, document.toInt32());
    }
    // Comes after the loops because whether the header can close depends on the states the lines
    // have just received.
    closeHeaderWhenSent(attempt.requisitionId);
    return "resolved as done by an operator: " + keyText;
  });
}

// Touches no line: closing the attempt is what releases them. Those still approved then pass
// lockAndRecheck again.
void resolveNotDone(int32_t attemptId) {
  resolve(attemptId, [](const SendAttempt&) {
    return std::string("resolved as not done by an operator: the next send sends the lines again");
  });
}

}  // namespace stovial::fulfilment
