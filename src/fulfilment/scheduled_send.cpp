/*
 * Sends approved warehouse baskets one after another, each in several units of work under the
 * basket's lock. A first unit turns the approved lines into send entries and stops the basket at a
 * bad date or a missing document rule. The entries are then grouped into sets that go to the ERP
 * or to the document export, and a last unit records what stayed behind and moves the header on.
 * The outcome objects are filled by reference along this path, so what was done before a raise is
 * still known. Both ways in take the run lock before they touch send attempts.
 */
#include "fulfilment/scheduled_send.h"

#include <charconv>
#include <cmath>
#include <set>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "fulfilment/document_rules.h"
#include "fulfilment/erp_integration.h"
#include "fulfilment/send_attempts.h"
#include "fulfilment/warehouse_utilities.h"
#include "platform/db/constants.h"
#include "platform/db/process_lock.h"
#include "platform/db/recoverable_region.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/error_log.h"
#include "suite/interfaces/user.h"

namespace stovial::fulfilment {

using foundation::closeAll;
using foundation::Gen_NullToString;
using foundation::getI18N;
using foundation::Sql_GetDisconnectedRecordset;
using foundation::withTrap;

namespace {

constexpr int32_t kApproved = static_cast<int32_t>(records::MalvorStateWH::ApprovedWH);
constexpr int32_t kSent = static_cast<int32_t>(records::MalvorStateWH::sendWH);
// Goes into the error-log entry as it stands, while the text for a past date is looked up in the
// requisitioner's language.
constexpr const char* kNoRequiredDate = "no required date";
// The header recordset read with these columns is also handed to RetrieveDocTypeIDWH, so the list
// serves that lookup and not just the two fields read in this procedure.
constexpr const char* kHeaderColumns =
    "REQUISITIONID, REQUISITIONERPREFIX, BUSINESSPARTNERID, ADDRESSID, DATECREATED, REFERENCENUMBER, STATUS, REMARK, "
    "SEARCHCODE, USERID, OFFICEDESCRIPTION, BILLTONAME, REQUISITIONTYPE, HEADERSTATUS, BUNDLING, BASKETTITLE, "
    "REQCREATEDBY, DUEAPPROVALDAYS, RUSHREQUISITION";

// Null is tested before the value is turned into text. A text of blanks counts as blank, but a
// zero does not.
bool blank(const Variant& value) { return value.isNull() || value.isEmpty() || trimBlanks(value.toText()).empty(); }

// The mail to the requisitioner listing what could not be sent, in the requisitioner's language.
void mailRequisitioner(const std::string& requisitioner, int32_t requisitionId, const std::string& prefix,
                       const std::vector<std::string>& lines) {
  std::string subject = getI18N(requisitioner, "SLBRE1134") + " " + std::to_string(requisitionId) + " - " + prefix;
  std::string body = getI18N(requisitioner, "SLBRE0376");
  // Each line starts with its own line break, so an empty list leaves just the introductory text.
  for (const std::string& line : lines) body += "\r\n" + line;
  foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId)
      ->SendMail(requisitioner, requisitioner, subject, body);
}

int16_t numberOfDocumentsToProcess() {
  db::RecordsetPtr rs = Sql_GetDisconnectedRecordset("SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = " +
                                                         db::sqlFormat().Text("NUMBEROFDOCUMENTSTOPROCESS"),
                                                     nullptr);
  // A missing row and a Null value both end as an empty text, which skips the number conversion
  // and leads to the default.
  std::string text = rs->Eof() ? "" : trimBlanks(Gen_NullToString(rs->Fields()["PARAMVALUE"].Value()));
  foundation::CloseRecordset(rs);
  int16_t n = text.empty() ? 0 : Variant(text).toInt16();
  // Missing, 0 or below: the default.
  return n < 1 ? 10 : n;
}

// Approved warehouse baskets without a held-back entry (a type-2 entry of source 2 whose message
// id starts with "<id>-"), the lowest ids first. The held-back ids are read once; of the approved
// headers, in id order, no more are read than can be taken or passed over.
std::vector<int32_t> approvedBaskets(int16_t n) {
  db::ConnectionPtr connection = foundation::getConnection();
  db::RecordsetPtr rs =
      connection->Execute("SELECT DISTINCT ERRORMESSAGEID FROM ERRORLOG WHERE ERRORTYPE = 2 AND ERRORSOURCE = 2");
  // A set, because one basket can have entries under several message ids and its size is added to
  // the row limit further down.
  std::set<int32_t> heldBack;
  for (; !rs->Eof(); rs->MoveNext()) {
    // The id is the text before the first "-" after its sign, as the id itself is written.
    std::string messageId = Gen_NullToString(rs->Fields()["ERRORMESSAGEID"].Value());
    // The search starts at index 1 so that a leading minus sign is not taken for the separator:
    // "-12-A" gives the dash at 3 and the id -12.
    size_t dash = messageId.find('-', 1);
    int32_t id = 0;
    if (dash == std::string::npos) continue;
    bool read = std::from_chars(messageId.data(), messageId.data() + dash, id).ec == std::errc();
    // from_chars stops at the first character that is no digit and still reports success, so the
    // number is written back and compared. "12x-A" reads as 12 but differs from "12x", and "012-A"
    // differs from "012"; neither holds back basket 12.
    if (read && std::to_string(id) == messageId.substr(0, dash)) heldBack.insert(id);
  }
  foundation::CloseRecordset(rs);
  // With n = 10 and 3 held-back ids the query reads at most 13 headers. No more than 3 of them can
  // be passed over, so 10 are left whenever that many exist.
  auto top = connection->dialect().top(static_cast<int32_t>(n + heldBack.size()));
  rs = connection->Execute("SELECT " + top.afterSelect + " REQUISITIONID FROM REQUISITIONHEADER WHERE HEADERSTATUS = " +
                           db::sqlFormat().Number(kApproved) + " AND REQUISITIONTYPE = " + db::sqlFormat().Number(1) +
                           " ORDER BY REQUISITIONID" + top.atEnd);
  std::vector<int32_t> ids;
  // Fewer held-back baskets may turn up than the row limit allows for, so the count is checked
  // here as well.
  for (; !rs->Eof() && static_cast<int32_t>(ids.size()) < n; rs->MoveNext()) {
    int32_t id = rs->Fields()["REQUISITIONID"].Value().toInt32();
    if (!heldBack.contains(id)) ids.push_back(id);
  }
  closeAll(rs, connection);
  return ids;
}

int32_t openLines(int32_t requisitionId) {
  db::RecordsetPtr rs =
      Sql_GetDisconnectedRecordset("SELECT COUNT(*) AS OPENLINES FROM REQUISITIONLINE WHERE REQUISITIONID = " +
                                       db::sqlFormat().Number(requisitionId) + " AND LINESTATUS IN (21, 22, 23)",
                                   nullptr);
  // COUNT(*) without grouping returns one row even when no line matches, so no end-of-data test is
  // needed before the read.
  int32_t open = rs->Fields()["OPENLINES"].Value().toInt32();
  foundation::CloseRecordset(rs);
  return open;
}

// Needs an existing header, since the field is set without a test for an empty recordset;
// closeHeaderWhenSent has read the state first. The log row follows the saved state.
void headerToSent(int32_t requisitionId) {
  db::ConnectionPtr connection = foundation::getConnection();
  db::RecordsetPtr rs = foundation::SQL_GetWritableRecordset(
      "Select REQUISITIONID, HEADERSTATUS FROM REQUISITIONHEADER  WHERE REQUISITIONID = " +
          db::sqlFormat().Number(requisitionId),
      connection, db::ado::adLockBatchOptimistic);
  rs->Fields()["HEADERSTATUS"].SetValue(Variant(kSent));
  foundation::saveBatchAndClose(rs, connection);
  records::InsertRequisitionLog(requisitionId, static_cast<int16_t>(kSent));
}

using Outcome = records::BasketSendOutcome;

// Without a header row `found` stays false and `state` 0, which lets a caller tell a missing
// basket from one in another state.
struct BasketHeader {
  bool found = false;
  std::string prefix, requisitioner;
  int32_t state = 0;
};

// Each unit calls this again after taking the lock, because the state can change between two units
// of the same send.
BasketHeader readHeader(int32_t requisitionId) {
  db::RecordsetPtr rs = Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONERPREFIX, HEADERSTATUS, USERID FROM REQUISITIONHEADER WHERE REQUISITIONID = " +
          db::sqlFormat().Number(requisitionId),
      nullptr);
  BasketHeader header;
  if (!rs->Eof()) {
    header.found = true;
    header.prefix = Gen_NullToString(rs->Fields()["REQUISITIONERPREFIX"].Value());
    header.requisitioner = Gen_NullToString(rs->Fields()["USERID"].Value());
    header.state = rs->Fields()["HEADERSTATUS"].Value().toInt32();
  }
  foundation::CloseRecordset(rs);
  return header;
}

// Whether a set's unit of this send wrote entries for the basket: later entries go beside them.
bool wroteEntries(const SetOutcomes& sets) { return sets.reported > 0 || !sets.leftOpen.empty(); }
// Whether a set's unit of this send committed lines or entries: a later failure keeps them.
bool committedWork(const SetOutcomes& sets) { return sets.sent > 0 || wroteEntries(sets); }

// The first unit: the rule and problem pass under the basket's lock. False when the basket goes
// no further (skipped, or lines that cannot be sent).
bool collectLines(int32_t requisitionId, Outcome& outcome, DictionaryPtr& sendLines) {
  // Becomes true as the last step of the unit, so both early returns leave the basket stopped with
  // its outcome already filled.
  bool goOn = false;
  sendUnit("the send of basket " + outcome.label, [&] {
    // The lock comes before the header is read; a state read earlier could be out of date by the
    // time the lines are collected.
    records::lockBasket(requisitionId);
    BasketHeader header = readHeader(requisitionId);
    if (!header.found || header.state != kApproved) {
      outcome.kind = Outcome::Kind::Skipped;
      outcome.text = header.found ? "not approved (state " + std::to_string(header.state) + ")" : "no such basket";
      return;
    }
    DictionaryPtr problems = CreateSendDictionaryforBasketsWH(requisitionId, sendLines);
    if (problems->Count() > 0) {
      outcome.kind = Outcome::Kind::HeldBack;
      outcome.text = "lines that cannot be sent:";
      for (const auto& [key, item] : problems->entries()) outcome.text += " " + key.toText() + ";";
      // Drops the last semicolon. Two problem keys give "lines that cannot be sent: 7 - A-1; 7 -
      // A-2". There is at least one key here, so the character removed is that semicolon.
      outcome.text.pop_back();
      return;
    }
    // An approved basket without approved lines also gets here, with no entries; finishBasket then
    // deals with it.
    goOn = true;
  });
  return goOn;
}

// The last unit: the held-back sets' entry and mail, the stuck basket's entry, and the header's
// move to 25 once no line is left in 21-23.
void finishBasket(int32_t requisitionId, Outcome& outcome, SetOutcomes& sets) {
  sendUnit("the end of the send of basket " + outcome.label, [&] {
    records::lockBasket(requisitionId);
    BasketHeader header = readHeader(requisitionId);
    const std::string& label = outcome.label;
    // Starts as a copy because the reasons for the report grow below, while the entry and the mail
    // for held-back sets list just those sets.
    std::vector<std::string> reasons = sets.heldBack;
    if (!sets.heldBack.empty()) {
      // Entries this send's sets wrote for the basket stay beside these.
      ErrorLogEntry(label, wroteEntries(sets) ? "" : label, sets.heldBack);
      mailRequisitioner(header.requisitioner, requisitionId, header.prefix, sets.heldBack);
    }
    // Adds to the report text and nothing else: a refused order already has its entries and its
    // mail from the ERP step.
    if (sets.reported > 0) reasons.push_back("the ERP refused the warehouse order; see the error log");
    for (int32_t attempt : sets.leftOpen)
      reasons.push_back("send attempt " + std::to_string(attempt) + " is open: its outcome is unknown");
    // Looks at the lines as they are now, so it also finds lines held by an attempt that this send
    // did not open. Those get their entry here when this send left no attempt open itself.
    bool held = !heldLines(requisitionId).empty();
    if (held && sets.leftOpen.empty()) {
      writeMissingAttemptEntries(requisitionId);
      reasons.push_back("lines are held by open send attempts");
    }
    bool closed = closeHeaderWhenSent(requisitionId);
    // Catches a basket that would otherwise stay approved with no explanation. Example: no line is
    // approved but one is still in 21-23; there is no entry, no problem and no set, openLines
    // gives 1, and the header stays. The entry written here also makes approvedBaskets pass over
    // the basket in later runs.
    if (!closed && sets.sent == 0 && reasons.empty()) {
      reasons.push_back("no approved line of the basket could be sent");
      ErrorLogEntry(label, label, reasons);
      mailRequisitioner(header.requisitioner, requisitionId, header.prefix, reasons);
    }
    // A basket with one set sent and another held back is reported as HeldBack; its `documents`
    // count still tells what went out.
    if (!reasons.empty()) {
      outcome.kind = Outcome::Kind::HeldBack;
      for (const std::string& reason : reasons) outcome.text += (outcome.text.empty() ? "" : "; ") + reason;
    }
  });
}

// One basket in units of its own: the rule and problem pass, one unit per set, the last unit. A
// later unit's failure leaves the earlier ones committed.
void sendBasket(int32_t requisitionId, Outcome& outcome, SetOutcomes& sets) {
  // Filled in the first unit and used after that unit has ended, so it carries the entries from
  // the rule pass to the sets.
  DictionaryPtr sendLines = Dictionary::create();
  if (!collectLines(requisitionId, outcome, sendLines)) return;
  SendDictionaryforBasketsWH(sendLines, sets);
  outcome.documents = sets.sent;
  finishBasket(requisitionId, outcome, sets);
}

// The failure entry, in a unit of its own: beside the entries the basket's committed units
// wrote, else replacing the basket's entries. When it cannot be written the operator is told.
void recordFailure(int32_t requisitionId, Outcome& outcome, const SetOutcomes& sets) {
  // Stays empty when the entry was written. Both a unit that answers false and a raise put a text
  // here, and that text decides whether the operator is told.
  std::string why;
  try {
    if (!runInNewTransaction([&] {
          records::lockBasket(requisitionId);
          ErrorLogEntry(outcome.label, committedWork(sets) ? "" : outcome.label, {"The send failed: " + outcome.text});
          writeMissingAttemptEntries(requisitionId);
        }))
      why = "its unit of work voted abort";
  } catch (const AutomationError& e) {
    why = oneLine(e.description());
  }
  // The entry itself carries the failure text without the addition made below.
  if (why.empty()) return;
  reportToOperator("Stovial.RequisitionT.SendBasketsWH",
                   "The failure of basket " + outcome.label + " could not be entered in the error log: " + why);
  outcome.text += " (not entered in the error log: " + why + ")";
}

std::string prefixOf(int32_t requisitionId) {
  return records::RetrieveField("SELECT REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID = " +
                                    db::sqlFormat().Number(requisitionId),
                                "REQUISITIONERPREFIX");
}

// Each basket in units of its own; a failing one is logged in a unit of its own and the send goes on.
void sendBaskets(const std::vector<int32_t>& ids, records::SendReport& report) {
  // The ids are worked through in the order given, and a basket that raised an AutomationError
  // does not stop those after it.
  for (int32_t id : ids) {
    Outcome outcome;
    outcome.requisitionId = id;
    outcome.label = records::basketLabel(id, Variant(prefixOf(id)));
    // Declared outside the try block so that the handler can see which sets were done before the
    // raise.
    SetOutcomes sets;
    try {
      db::RecoverableRegion region;
      sendBasket(id, outcome, sets);
    } catch (const AutomationError& e) {
      foundation::Err_LogError("Stovial.RequisitionT.SendBasketsWH", Variant(outcome.label));
      outcome.kind = Outcome::Kind::Failed;
      // sendBasket sets this count after all sets have gone through; when one raises, the count
      // has to be taken from `sets` here.
      outcome.documents = sets.sent;
      outcome.text = oneLine(e.description());
      // Comes after `outcome.text` is set, because the entry quotes that text.
      recordFailure(id, outcome, sets);
    }
    report.baskets.push_back(std::move(outcome));
  }
}

// The entry of each open attempt whose basket has none, a unit per basket; a basket whose entry
// cannot be written is told to the operator (its lines stay held all the same).
void holdBackOpenAttempts() {
  // A set, so that a basket with several open attempts is locked and handled once: attempts of
  // baskets 7, 7 and 3 give 3, then 7.
  std::set<int32_t> baskets;
  for (const SendAttempt& attempt : openAttempts()) baskets.insert(attempt.requisitionId);
  for (int32_t id : baskets) {
    try {
      runInNewTransaction([&] {
        records::lockBasket(id);
        writeMissingAttemptEntries(id);
      });
    } catch (const AutomationError& e) {
      reportToOperator("Stovial.RequisitionT.run", "The entry of the open send attempts of basket " +
                                                       std::to_string(id) +
                                                       " could not be written: " + oneLine(e.description()));
    }
  }
}

// The documents of the export folder that a send left unnamed; each goes to the operator log.
std::vector<std::string> unnamedExports() {
  std::string folder = records::RetrieveField(
      "SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = " + db::sqlFormat().Text("SendDirectoryWH"),
      "PARAMVALUE");
  // A missing or blank folder parameter gives an empty list without looking at any folder.
  std::vector<std::string> found =
      trimBlanks(folder).empty() ? std::vector<std::string>{} : foundation::unnamedDocuments(folder);
  for (const std::string& path : found)
    reportToOperator(
        "Stovial.RequisitionT.run",
        "The document " + path + " was written by a send that ended before it was named; it is left as it is");
  return found;
}

}  // namespace

// Must run under the basket's lock and for an existing basket, since the header fields are read
// without an end-of-data test; collectLines sees to both. `sendLines` may already hold entries
// when problems are returned, so the caller must not send them unless the result is empty.
DictionaryPtr CreateSendDictionaryforBasketsWH(int32_t requisitionId, DictionaryPtr& sendLines) {
  // Declared outside the trapped block so that its clean-up can close both recordsets after a
  // raise.
  db::RecordsetPtr lines, header;
  return withTrap(
      {"Stovial.WarehouseUtilities.CreateSendDictionaryforBasketsWH", {}, [&] { closeAll(lines, header); }, true}, [&] {
        auto problems = Dictionary::create();
        std::string id = db::sqlFormat().Number(requisitionId);
        lines = Sql_GetDisconnectedRecordset("SELECT " + records::lineColumnList() +
                                                 " FROM REQUISITIONLINE WHERE REQUISITIONID = " + id +
                                                 " AND LINESTATUS = " + db::sqlFormat().Number(kApproved),
                                             nullptr);
        header = Sql_GetDisconnectedRecordset(
            std::string("SELECT ") + kHeaderColumns + " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + id, nullptr);
        std::string requisitioner = header->Fields()["USERID"].Value().toText();
        std::string prefix = Gen_NullToString(header->Fields()["REQUISITIONERPREFIX"].Value());
        std::string label = records::basketLabel(requisitionId, Variant(prefix));
        DictionaryPtr rules = Dictionary::create();
        // CollectAllDocumentRuleDetails is given the same recordset the loop below walks through,
        // hence the return to the first row. With no approved line both steps and the loop are
        // skipped.
        if (!lines->Eof()) {
          rules = CollectAllDocumentRuleDetails(lines);
          lines->MoveFirst();
        }
        std::vector<std::string> missingRule;
        int16_t next = 1;
        for (; !lines->Eof(); lines->MoveNext()) {
          auto f = lines->Fields();
          std::string lineId = f["REQUISITIONID"].Value().toText(),
                      linePrefix = Gen_NullToString(f["REQUISITIONERPREFIX"].Value()),
                      lineNumber = f["REQUISITIONLINENUMBER"].Value().toText();
          std::string key = lineId + " - " + linePrefix + "-" + lineNumber;
          Variant required = f["DATEREQUIRED"].Value();
          // The time of day is cut off before comparing, so a line required today passes at any
          // hour and one required yesterday stops the basket. Null is tested first because it has
          // no date to convert.
          if (required.isNull() || std::floor(required.toDate().days) < sys::today().days) {
            std::string reason = required.isNull() ? std::string(kNoRequiredDate) : getI18N(requisitioner, "SLBRE0599");
            // Removes entries by the pattern "7-%" for basket 7, which matches whatever prefix
            // follows the id, and then writes the one for this line.
            ErrorLogEntry(label, std::to_string(requisitionId) + "-%",
                          {lineId + "-" + linePrefix + "-" + lineNumber + ":" + reason});
            problems->Add(Variant(key), Variant(""));
            // The first bad date ends the pass at once. Lines after it are not examined, and the
            // mail for missing rules further down is not reached.
            closeAll(lines, header);
            return problems;
          }
          bool toErp = false, toFile = false;
          std::string orderSeries, orderType, documentType;
          int32_t ruleId = 0;
          Variant named = f["DOCUMENTRULEID"].Value();
          // The number is normalised through an integer so that it matches the text keys of the
          // collected rules.
          std::string namedKey = blank(named) ? "" : std::to_string(named.toInt32());
          // A rule named on the line wins when it was among those collected. A line that names
          // none, or one not collected, has its rule worked out from header and line by
          // RetrieveDocTypeIDWH.
          if (!namedKey.empty() && rules->Exists(Variant(namedKey))) {
            DictionaryPtr rule = rules->Item(Variant(namedKey)).as<Dictionary>();
            ruleId = rule->Item(Variant("DOCUMENTRULEID")).toInt32();
            toErp = rule->Item(Variant("TOERPSYSTEM")).toBool();
            documentType = Gen_NullToString(rule->Item(Variant("DOCUMENTTYPEID")));
            toFile = rule->Item(Variant("SENDTOFILE")).toBool();
          } else {
            documentType = RetrieveDocTypeIDWH(header, lines, toErp, orderSeries, orderType, ruleId, toFile);
          }
          // Zero means that neither way gave a rule. The loop goes on, unlike for a bad date, so
          // that one mail lists every line without a rule.
          if (ruleId == 0) {
            problems->Add(Variant(key), Variant(""));
            missingRule.push_back(key);
            continue;
          }
          // Holds what SendDictionaryforBasketsWH needs to group and route the line: the rule id,
          // warehouse, work center and cost center decide the set, TOERP and TOFILE the road it
          // takes.
          auto entry = Dictionary::create();
          entry->Add(Variant("REQUISITIONID"), f["REQUISITIONID"].Value());
          entry->Add(Variant("REQUISITIONERPREFIX"), f["REQUISITIONERPREFIX"].Value());
          entry->Add(Variant("REQUISITIONLINENUMBER"), f["REQUISITIONLINENUMBER"].Value());
          entry->Add(Variant("REQUISITIONER"), Variant(requisitioner));
          entry->Add(Variant("BUSINESSPARTNERID"), f["BUSINESSPARTNERID"].Value());
          entry->Add(Variant("RULEID"), Variant(ruleId));
          entry->Add(Variant("TOERP"), Variant(toErp));
          entry->Add(Variant("DOCTYPEID"), Variant(documentType));
          entry->Add(Variant("TOFILE"), Variant(toFile));
          entry->Add(Variant("WAREHOUSECODE"), f["WAREHOUSECODE"].Value());
          entry->Add(Variant("WORKCENTER"), f["WORKCENTER"].Value());
          entry->Add(Variant("COSTCENTER"), f["LINECOSTCENTER"].Value());
          // The key rises just for lines that are added, so the entries are numbered 1, 2, 3
          // without gaps.
          sendLines->Add(Variant(next++), Variant(entry));
        }
        // A bad date has returned by now, so the problems left are the lines in `missingRule`.
        if (problems->Count() > 0) {
          mailRequisitioner(requisitioner, requisitionId, prefix, missingRule);
          std::vector<std::string> texts;
          std::string noRule = getI18N(requisitioner, "SLBRE0377");
          for (const std::string& key : missingRule) texts.push_back(key + " - " + noRule);
          ErrorLogEntry(label, label, texts);
        }
        closeAll(lines, header);
        return problems;
      });
}

int16_t SendDictionaryforBasketsWH(DictionaryPtr& sendLines, SetOutcomes& outcomes) {
  return withTrap({"Stovial.RequisitionT.SendDictionaryforBasketsWH", {}, {}, true}, [&] {
    int16_t count = 0;
    // Each pass takes at least the first entry left, so the loop ends. Entries A, B, A give a
    // first set of the two A entries and a second set of B.
    while (sendLines->Count() > 0) {
      auto set = Dictionary::create();
      // Keys are collected first and removed after the inner loop, so the dictionary is not
      // changed while it is being walked through.
      std::vector<Variant> taken;
      std::string warehouse, workCenter, costCenter;
      int32_t ruleId = 0;
      bool toErp = false, toFile = false;
      // Counts the entries still waiting, including those passed over. In A, B, A the first set
      // therefore gets the keys 1 and 3, and B gets key 1 in the next pass.
      int16_t position = 0;
      for (const auto& [key, item] : sendLines->entries()) {
        ++position;
        DictionaryPtr entry = item.as<Dictionary>();
        std::string w = Gen_NullToString(entry->Item(Variant("WAREHOUSECODE")));
        std::string wc = Gen_NullToString(entry->Item(Variant("WORKCENTER")));
        std::string cc = Gen_NullToString(entry->Item(Variant("COSTCENTER")));
        int32_t rule = entry->Item(Variant("RULEID")).toInt32();
        // The first entry sets the four values the others must share. The two flags are read from
        // it alone; later entries are matched on the rule id and not on the flags.
        if (position == 1) {
          warehouse = w, workCenter = wc, costCenter = cc, ruleId = rule;
          toErp = entry->Item(Variant("TOERP")).toBool();
          toFile = entry->Item(Variant("TOFILE")).toBool();
        } else if (w != warehouse || wc != workCenter || cc != costCenter || rule != ruleId) {
          continue;
        }
        int16_t setKey = position;
        SetDictionaryItemCopy(set, entry, setKey);
        taken.push_back(key);
      }
      // Done before the set is sent, so an entry is offered once in a call whatever becomes of its
      // set.
      for (const Variant& key : taken) sendLines->Remove(key);
      if (toErp) {
        // Once an earlier set of this basket has written entries, the flag is true and the ERP
        // step keeps them; otherwise it would remove them along with those of older sends.
        ErpSetOutcome erp = ERPIntegration_SendBasketSetsToErpWH(set, wroteEntries(outcomes));
        if (erp.ordered) {
          ++count;
          ++outcomes.sent;
        } else if (erp.reported) {
          ++outcomes.reported;
        } else if (!erp.heldBack.empty()) {
          outcomes.heldBack.push_back(erp.heldBack);
        }
        // Tested apart from the branches above, so an open attempt is recorded whatever else the
        // set came to.
        if (erp.leftOpen != 0) outcomes.leftOpen.push_back(erp.leftOpen);
        continue;
      }
      ExportOutcome exported = SendToCollaborationWH(set, toFile);
      if (!exported.heldBack.empty()) {
        outcomes.heldBack.push_back(exported.heldBack);
      } else if (exported.lines > 0) {
        // The return value adds lines for an export but one per ERP order, while `sent` counts
        // sets. An ERP order of 4 lines and an export of 3 give 4 here and 2 in `sent`.
        count = static_cast<int16_t>(count + exported.lines);
        ++outcomes.sent;
      }
    }
    return count;
  });
}

void SetDictionaryItemCopy(DictionaryPtr& target, DictionaryPtr& source, int16_t& key) {
  // The copy takes over the compare mode, so keys are found in it the same way as in the source.
  auto copy = Dictionary::create(source->compareMode());
  for (const auto& [k, item] : source->entries()) copy->Add(k, item);
  target->SetItem(Variant(key), Variant(copy));
}

void ErrorLogEntry(const std::string& basketLabel, const std::string& removeId, const std::vector<std::string>& texts) {
  auto errorLog = foundation::gen_getComponentAs<suite::IErrorLog>(suite::kErrorLogProgId);
  // Removal has to come first: the new entries carry the basket's label, and a later removal by
  // that label would delete them too.
  if (!removeId.empty()) errorLog->RemoveEntries(2, removeId);
  for (const std::string& text : texts) {
    DictionaryPtr entry = Dictionary::create();
    entry->Add(Variant("ERRORMESSAGEID"), Variant(basketLabel));
    // Source 2 together with type 2 is what approvedBaskets searches for, so an entry written here
    // keeps the basket out of scheduled runs for as long as it exists.
    entry->Add(Variant("ERRORSOURCE"), Variant(2));
    entry->Add(Variant("ERRORTEXT"), Variant(text));
    entry->Add(Variant("ERRORTYPE"), Variant(2));
    errorLog->Write(entry);
  }
}

bool closeHeaderWhenSent(int32_t requisitionId) {
  // The lines are counted just for an approved header; one that has already moved on answers false
  // and gets no second log row. Call it under the basket's lock so that no line changes between
  // the count and the update.
  if (readHeader(requisitionId).state != kApproved || openLines(requisitionId) > 0) return false;
  headerToSent(requisitionId);
  return true;
}

}  // namespace stovial::fulfilment

namespace stovial::records {

// Held-back and skipped baskets do not count, so a send that merely holds baskets back does not
// raise.
int32_t SendReport::failures() const {
  int32_t failed = 0;
  for (const BasketSendOutcome& basket : baskets) failed += basket.kind == BasketSendOutcome::Kind::Failed ? 1 : 0;
  return failed;
}

void RequisitionT::SendBasketsWH(Variant i_vReqIds) {
  SendReport report;
  SendBasketsWH(i_vReqIds, report);
}

void RequisitionT::SendBasketsWH(const Variant& i_vReqIds, SendReport& report) {
  return inCall(*this, [&] {
    foundation::withTrap({"Stovial.RequisitionT.SendBasketsWH", {}, {}, true}, [&] {
      // Every id names a basket before the first is sent.
      std::vector<int32_t> ids = existingBasketIds(i_vReqIds, "Stovial.RequisitionT.SendBasketsWH");
      // One send at a time: an open attempt a send meets belongs to one that has ended.
      auto lock = fulfilment::takeRunLock(true);
      // An empty result means that the wait for the lock ran out; nothing has been sent by then.
      if (!lock)
        throw AutomationError(records::kAnotherSendRunning, "Stovial.RequisitionT.SendBasketsWH",
                              "Another send is running; it did not end within " +
                                  std::to_string(db::kLockWait.count() / 1000) + " seconds");
      fulfilment::prepareSendAttempts();
      fulfilment::sendBaskets(ids, report);
      // Raised after every basket has had its turn. The report is already filled, and units
      // committed for the baskets stay as they are.
      if (int32_t failed = report.failures())
        throw AutomationError(records::kSendBasketsFailed, "Stovial.RequisitionT.SendBasketsWH",
                              std::to_string(failed) + " of " + std::to_string(report.baskets.size()) +
                                  " baskets could not be sent; each has an entry in the error log");
      // Reached when no basket failed, since the raise above leaves the block before it.
      foundation::MTS_SetComplete();
    });
  });
}

void RequisitionT::run() {
  SendReport report;
  run(report);
}

// The report is the caller's own object, so the basket outcomes remain readable when SendBasketsWH
// raises because some of them failed.
void RequisitionT::run(SendReport& report) {
  return inCall(*this, [&] {
    // Does not wait: a send already under way ends this run with a mark in the report and no
    // error.
    auto lock = fulfilment::takeRunLock(false);
    if (!lock) {
      report.anotherSendRunning = true;
      return;
    }
    fulfilment::prepareSendAttempts();
    report.unnamedDocuments = fulfilment::unnamedExports();
    // Goes before the selection, because approvedBaskets passes over baskets by their entries and
    // must find the ones written here.
    fulfilment::holdBackOpenAttempts();
    std::vector<int32_t> ids =
        fulfilment::withoutOpenAttempts(fulfilment::approvedBaskets(fulfilment::numberOfDocumentsToProcess()));
    if (ids.empty()) return;
    std::vector<Variant> items;
    for (int32_t id : ids) items.emplace_back(id);
    // SendBasketsWH takes the run lock again while this call still holds it, so the lock has to
    // admit a second taking by the same holder.
    SendBasketsWH(Variant(VariantArray(std::move(items))), report);
  });
}

}  // namespace stovial::records
