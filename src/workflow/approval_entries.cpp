/*
 * Stores, reads back, archives and deletes the approval entries of a requisition in APPROVALENTRY.
 * The insertions open a recordset, fill new rows through addNewEntry and save them either one at a
 * time or as a batch. The deletions by line and by basket walk the rows in APPROVALID order, copy
 * them to the history or mail the approvers depending on the arguments, and then delete row by
 * row. The remaining deletions run a single SQL statement. Recordsets and connections are declared
 * outside the trapped block, so that its cleanup function can close them when a step fails.
 */
#include "workflow/approval_entries.h"

#include <cctype>
#include <climits>
#include <optional>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/common_utilities.h"
#include "platform/automation.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/user.h"

namespace stovial::workflow {

using foundation::Information;
using foundation::withTrap;
namespace ado = db::ado;

// A column has to be listed here before the insertions can set it, since their recordsets select
// just these. REASONS is not among them, so a recordset meant for MoveToApprovalHistory selects *
// instead.
const char* const kApprovalEntryColumns =
    " REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, APPROVALID,CONSOLIDATEDDOCUMENTID, APPROVALSTATUS, "
    "DESCRIPTION, USERID, SEQUENCENUMBER, ENTRYEMAIL, PROGRESS, DETAILEDDESCRIPTION,APPROVALTYPE, FROMUSERID, "
    "VISIBILITY,  REQUISITIONTYPE, SUBMITTEDDATE, ENDDATE, HOLDREQUISITION, UNIQUEID, ACTIONDATE, REVISION";

namespace {

constexpr size_t kDescriptionLength = 255;

std::string emptySelection() {
  // The condition matches no row, so the recordset brings the column definitions that AddNew needs
  // without loading entries.
  return std::string("SELECT ") + kApprovalEntryColumns + " FROM APPROVALENTRY WHERE 0=1";
}

// The current date, a blank and the current time in the server's format; the database reads it.
Variant nowText() {
  // The clock is read once for both parts; two readings around midnight could join the old date
  // with the new time.
  DateValue now = sys::now();
  return Variant(sys::formatDateOnly(now) + " " + sys::formatTimeOnly(now));
}

bool decided(int32_t status) { return status == 22 || status == 21; }

// The first 255 characters of a text; Null and Empty stay as they are.
Variant cut(const Variant& text) {
  if (text.isNull() || text.isEmpty()) return text;
  return Variant(charLeft(text.toText(), kDescriptionLength));
}

void set(const db::RecordsetPtr& rs, const char* column, const Variant& value) { rs->Fields()[column].SetValue(value); }

// Null and Empty count as false and are tested before the conversion.
bool flagOf(const Variant& value) { return !value.isNull() && !value.isEmpty() && value.toBool(); }

// The approver's texts cut as the set-storing procedures store them.
ApproverEntry withTextsCut(ApproverEntry entry) {
  // The entry is taken by value, so the caller's approver keeps its full texts.
  entry.description = cut(entry.description);
  entry.detailedDescription = cut(entry.detailedDescription);
  return entry;
}

// The flags and origin of a new entry; the set-storing procedures keep these defaults.
struct EntryFlags {
  // The batch insertions leave this argument out and so store entries that are not in progress,
  // not visible and have no origin user.
  bool progress = false;
  std::string fromUserId;
  bool visibility = false;
};

// Adds a row and fills it with the basket, the approver's fields, the flags, the type, the
// submission time, HOLDREQUISITION 0 and a new id.
void addNewEntry(const db::RecordsetPtr& rs, int32_t requisitionId, const std::string& prefix, int32_t requisitionType,
                 const ApproverEntry& approver, const EntryFlags& flags = {}) {
  // The new row stays current and unsaved, so callers can set further columns before Update.
  // SUBMITTEDDATE is filled here, which is why setActionDateWhenDecided has to run afterwards.
  rs->AddNew();
  set(rs, "REQUISITIONID", Variant(requisitionId));
  set(rs, "REQUISITIONERPREFIX", Variant(prefix));
  set(rs, "USERID", approver.userId);
  set(rs, "APPROVALSTATUS", approver.status);
  set(rs, "DESCRIPTION", approver.description);
  set(rs, "SEQUENCENUMBER", approver.sequenceNumber);
  set(rs, "DETAILEDDESCRIPTION", approver.detailedDescription);
  set(rs, "ENTRYEMAIL", approver.entryEmail);
  set(rs, "APPROVALTYPE", approver.approvalType);
  set(rs, "PROGRESS", Variant(flags.progress));
  set(rs, "FROMUSERID", Variant(flags.fromUserId));
  set(rs, "VISIBILITY", Variant(flags.visibility));
  set(rs, "REQUISITIONTYPE", Variant(requisitionType));
  set(rs, "SUBMITTEDDATE", nowText());
  set(rs, "HOLDREQUISITION", Variant(false));
  set(rs, "UNIQUEID", Variant(GetGUID()));
}

// The ids of the row just saved.
InsertedEntry insertedEntryOf(const db::RecordsetPtr& rs) {
  // No code here assigns APPROVALID; it is read back from the row, so this must follow Update
  // while the saved row is still current.
  return InsertedEntry{rs->Fields()["APPROVALID"].Value().toInt32(),
                       foundation::Gen_NullToString(rs->Fields()["UNIQUEID"].Value())};
}

// A decided entry (status 21 or 22) is acted on when it is submitted.
void setActionDateWhenDecided(const db::RecordsetPtr& rs, const Variant& status) {
  // The stored submission time is copied rather than the clock read again, so both dates of a
  // decided entry agree.
  if (!status.isNull() && decided(status.toInt32())) set(rs, "ACTIONDATE", rs->Fields()["SUBMITTEDDATE"].Value());
}

// The entry of a single-entry procedure's arguments.
ApproverEntry approverOfArguments(const std::string& userId, int32_t status, bool entryEmail,
                                  const std::string& description, const std::string& sequenceNumber,
                                  const std::string& detailedDescription, const Variant& approvalType) {
  return ApproverEntry{.status = Variant(status),
                       .entryEmail = Variant(entryEmail),
                       .userId = Variant(userId),
                       .approvalId = Variant(),
                       .description = Variant(description),
                       .detailedDescription = Variant(detailedDescription),
                       .sequenceNumber = Variant(sequenceNumber),
                       .approvalType = approvalType};
}

// Deletes the current row and moves on to the next one. (The deletions read entries in the
// order they were stored, so mails go out in that order on every database and a history batch
// is numbered by its oldest entry.)
void deleteAndMoveOn(const db::RecordsetPtr& rs) {
  // After Delete the cursor still stands on the deleted row, and reading its fields would fail.
  // Loops that use this must not call MoveNext themselves, or they would skip an entry.
  rs->Delete();
  if (!rs->Eof()) rs->MoveNext();
}

// ---- Notices ----------------------------------------------------------------------------------

const char* const kCrLf = "\r\n";

struct ApprovalNotice {
  std::string subject;
  std::string body;
};

DictionaryPtr textsOf(const std::string& userId, std::vector<Variant> labels) {
  // All labels are fetched in one call and the result is looked up by label, so each label a
  // notice uses must also be in the list passed here.
  return foundation::getMultipleI18N(userId, Variant(VariantArray(std::move(labels))));
}

// The notice of a deleted line entry, or nothing for an entry in a status that is not told.
std::optional<ApprovalNotice> lineDeletionNotice(const std::string& approver, int32_t requisitionId,
                                                 const std::string& prefix, int32_t lineNumber, int32_t requisitionType,
                                                 const Variant& status) {
  DictionaryPtr t = textsOf(approver, {"SLBRE2520", "SLBRE0670", "SLBRE2519", "SLBRE2547", "SLBRE0671", "SLBRE0308",
                                       "SLBRE0314", "SLBRE2816", "SLBRE2802"});
  auto text = [&](const char* label) { return t->Item(Variant(label)).toText(); };
  // The caption call gets local copies, so the values used afterwards do not depend on what it
  // does with its arguments.
  std::string user = approver, linePrefix = prefix;
  int32_t id = requisitionId, line = lineNumber;
  std::string caption = notifications::getRequisitionLineText(user, id, linePrefix, line);
  // The type is tested before the status, so an entry of this type gets a notice whatever its
  // status, even Null.
  if (requisitionType == static_cast<int32_t>(records::MalvorType::WarehouseRequisition))
    return ApprovalNotice{text("SLBRE2520"),
                          text("SLBRE0670") + " " + caption + kCrLf + text("SLBRE2519") + ": " + text("SLBRE2547")};
  // Null and Empty become 0, which matches none of the cases below and therefore gives no notice.
  int32_t state = status.isNull() || status.isEmpty() ? 0 : status.toInt32();
  if (state == 23 || state == 24) return ApprovalNotice{text("SLBRE0671"), text("SLBRE0670") + " " + caption};
  if (state == 22 || state == 21) {
    // The decision word stands inside the sentence: for status 22 the body is SLBRE2816,
    // SLBRE0308, SLBRE2802, a blank and the caption; status 21 puts SLBRE0314 in the second place.
    std::string decision = text(state == 22 ? "SLBRE0308" : "SLBRE0314");
    return ApprovalNotice{text("SLBRE0671"), text("SLBRE2816") + decision + text("SLBRE2802") + " " + caption};
  }
  // No notice means no mail; the caller deletes the row all the same.
  return std::nullopt;
}

// The notice of a deleted basket entry in the given mode (ForDelete, ForCancel, ForWithdraw).
ApprovalNotice basketDeletionNotice(const std::string& approver, int32_t requisitionId, const std::string& prefix,
                                    records::eSendMail mode) {
  // These values serve ForDelete. Cancelling and withdrawing replace all three together, so the
  // label and its separator stay matched, and just the two chosen labels are fetched.
  const char* subject = "SLBRE0671";
  const char* body = "SLBRE0670";
  const char* separator = " ";
  if (mode == records::eSendMail::ForCancel) {
    subject = "SLBRE2945";
    body = "SLBRE2946";
    separator = ": ";
  } else if (mode == records::eSendMail::ForWithdraw) {
    subject = "SLBRE2888";
    body = "SLBRE5130";
    separator = ": ";
  }
  DictionaryPtr t = textsOf(approver, {subject, body});
  std::string caption = notifications::getRequisitionText(approver, requisitionId, prefix);
  return ApprovalNotice{t->Item(Variant(subject)).toText(), t->Item(Variant(body)).toText() + separator + caption};
}

// Mails of the approvers: the user component and the basket's requisitioner, fetched once.
class Notifier {
 public:
  explicit Notifier(int32_t requisitionId) : requisitionId_(requisitionId) {}

  void send(const std::string& recipient, const ApprovalNotice& notice) {
    // Component and sender are obtained with the first mail, so a deletion that tells nobody does
    // not ask for either.
    if (!users_) users_ = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    // A separate flag is needed because an empty sender could also be a fetched result; testing
    // the text would repeat the lookup for each mail.
    if (!senderKnown_) {
      sender_ = records::ReadRequisitionerID(requisitionId_);
      senderKnown_ = true;
    }
    users_->SendMail(recipient, sender_, notice.subject, notice.body);
  }

 private:
  int32_t requisitionId_;
  std::shared_ptr<suite::IUser> users_;
  std::string sender_;
  bool senderKnown_ = false;
};

// The stored row as an approver entry.
ApproverEntry entryOfRow(const db::RecordsetPtr& rs) {
  auto value = [&](const char* column) { return rs->Fields()[column].Value(); };
  ApproverEntry entry;
  entry.status = value("APPROVALSTATUS");
  entry.entryEmail = value("ENTRYEMAIL");
  // A Null user id is turned into text here, while the other columns keep Null as read from the
  // row.
  entry.userId = Variant(foundation::Gen_NullToString(value("USERID")));
  entry.approvalId = value("APPROVALID");
  entry.description = value("DESCRIPTION");
  entry.detailedDescription = value("DETAILEDDESCRIPTION");
  entry.sequenceNumber = value("SEQUENCENUMBER");
  entry.approvalType = value("APPROVALTYPE");
  return entry;
}

// A 32-bit integer written as decimal digits with an optional sign, nothing else.
bool parseLineNumber(const std::string& text, int32_t& out) {
  std::string t = trimBlanks(text);
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  // Rejects blank text and a lone sign, which the digit loop below would let through because it
  // finds nothing to check.
  if (i == t.size()) return false;
  for (size_t j = i; j < t.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(t[j]))) return false;
  // At most ten digits reach the conversion, so it cannot overflow long long. Leading zeros count
  // too: 00000000012 is refused although its value is small.
  if (t.size() - i > 10) return false;
  long long v = std::stoll(t);
  // Ten digits can still exceed 32 bits: 3000000000 passes the length test and is refused here.
  // `out` is written on success alone.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// ---- Insertion ------------------------------------------------------------------------------

void InsertApprovalEntryWH(int32_t requisitionId, const std::string& prefix, int32_t lineNumber,
                           int32_t consolidatedDocumentId, const std::string& userId, int32_t status, bool entryEmail,
                           const std::string& description, const std::string& sequenceNumber,
                           const std::string& detailedDescription, int16_t approvalType, bool progress,
                           const std::string& fromUserId, bool visibility, int32_t requisitionType,
                           InsertedEntry* inserted) {
  // The cleanup function captures both by reference and sees whatever has been opened by the time
  // of a failure.
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap({"Stovial.ApprovalEntries.InsertApprovalEntryWH", {}, [&] { foundation::closeAll(rs, connection); }, true},
           [&] {
    connection = foundation::getConnection();
    rs = db::Recordset::create();
    // This insertion keeps one connection open from here until the row is saved, unlike the next
    // one, which fills its row without a connection.
    rs->Open(emptySelection(), connection, ado::adOpenKeyset, ado::adLockOptimistic, ado::adCmdText);
    addNewEntry(rs, requisitionId, prefix, requisitionType,
                approverOfArguments(userId, status, entryEmail, description, sequenceNumber, detailedDescription,
                                    Variant(approvalType)),
                {progress, fromUserId, visibility});
    set(rs, "REQUISITIONLINENUMBER", Variant(lineNumber));
    // 0 stands for no consolidated document; the column is then left unset instead of storing 0.
    if (consolidatedDocumentId != 0) set(rs, "CONSOLIDATEDDOCUMENTID", Variant(consolidatedDocumentId));
    setActionDateWhenDecided(rs, Variant(status));
    set(rs, "ENDDATE", Variant(CalculateEndDate(status)));
    rs->Update();
    // Callers that do not need the new ids pass a null pointer.
    if (inserted) *inserted = insertedEntryOf(rs);
    foundation::CloseRecordset(rs);
    foundation::Gen_CloseConnection(connection);
    foundation::MTS_SetComplete();
  });
}

void InsertBasketApprovalEntryWH(int32_t requisitionId, const std::string& prefix, const std::string& userId,
                                 const Variant& approvalType, int32_t status, bool entryEmail,
                                 const std::string& description, const std::string& sequenceNumber,
                                 const std::string& detailedDescription, const std::string& fromUserId, bool progress,
                                 bool visibility, InsertedEntry* inserted) {
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap(
      {"Stovial.ApprovalEntries.InsertBasketApprovalEntryWH", {}, [&] { foundation::closeAll(rs, connection); }, true},
      [&] {
    connection = foundation::getConnection();
    rs = foundation::SQL_GetWritableRecordset(emptySelection(), connection, ado::adLockOptimistic);
    // The row is filled while no connection is held; the recordset gets a fresh one just before
    // Update.
    foundation::Sql_CloseConnection(connection);
    // An Empty approval type is stored as Null, so the column shows that no type was given.
    addNewEntry(rs, requisitionId, prefix, static_cast<int32_t>(records::MalvorType::PurchaseRequisition),
                approverOfArguments(userId, status, entryEmail, description, sequenceNumber, detailedDescription,
                                    approvalType.isEmpty() ? Variant::null() : approvalType),
                {progress, fromUserId, visibility});
    setActionDateWhenDecided(rs, Variant(status));
    // The end date is set for status 23 alone, whereas InsertApprovalEntryWH sets it for each
    // status.
    if (status == 23) set(rs, "ENDDATE", Variant(CalculateEndDate(status)));
    connection = foundation::getConnection();
    // Update writes to the database through the active connection, so this has to come first.
    rs->SetActiveConnection(connection);
    rs->Update();
    if (inserted) *inserted = insertedEntryOf(rs);
    foundation::CloseRecordset(rs);
    foundation::Sql_CloseConnection(connection);
    foundation::MTS_SetComplete();
      });
}

void InsertApprovalEntriesBatchUpdateWH(const ApproverDictionary& approvers, int32_t requisitionId,
                                        const std::string& prefix, const Variant& lineNumber,
                                        const Variant& consolidatedDocumentId) {
  // A null dictionary ends the call before anything is opened. An empty one goes on and reaches
  // the save with no rows added.
  if (!approvers) return;
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap({"Stovial.Requisition.InsertApprovalEntriesBatchUpdateWH",
            {},
            [&] { foundation::closeAll(rs, connection); },
            true},
           [&] {
    VariantArray keys = approvers->Keys();
    connection = foundation::getConnection();
    rs = foundation::SQL_GetWritableRecordset(emptySelection(), connection, ado::adLockBatchOptimistic);
    foundation::Sql_CloseConnection(connection);
    // The tests run from left to right, so the number is converted once Missing, Null and Empty
    // are ruled out. A document id of 0 counts as none.
    bool withDocument = !consolidatedDocumentId.isMissing() && !consolidatedDocumentId.isNull() &&
                        !consolidatedDocumentId.isEmpty() && consolidatedDocumentId.toInt32() != 0;
    for (const Variant& key : keys.items()) {
      ApproverEntry entry = ApproverEntry::fromVariant(approvers->Item(key));
      addNewEntry(rs, requisitionId, prefix, static_cast<int32_t>(records::MalvorType::WarehouseRequisition),
                  withTextsCut(entry));
      // A missing line number leaves the column unset; a Null that was passed explicitly is
      // written as given.
      if (!lineNumber.isMissing()) set(rs, "REQUISITIONLINENUMBER", lineNumber);
      set(rs, "REVISION", Variant(0));
      setActionDateWhenDecided(rs, entry.status);
      if (withDocument) set(rs, "CONSOLIDATEDDOCUMENTID", consolidatedDocumentId);
    }
    // The rows have been collected in the recordset without a connection; this call stores them
    // together.
    foundation::saveBatchAndClose(rs, connection);
  });
}

void InsertAdHocApprovalEntriesBatchUpdate(const ApproverDictionary& approvers, int32_t requisitionId, int32_t revision,
                                           const std::string& prefix) {
  if (!approvers || approvers->Count() == 0) return;
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap({"Malvor.ApprovalEntries.InsertAdHocApprovalEntriesBatchUpdate",
            {},
            [&] { foundation::closeAll(rs, connection); },
            true},
           [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    // The entries are unpacked once into this list, which serves both the id selection and the
    // loop that stores them.
    std::vector<ApproverEntry> entries;
    std::string ids;
    for (const auto& [key, item] : approvers->entries()) {
      entries.push_back(ApproverEntry::fromVariant(item));
      const ApproverEntry& entry = entries.back();
      // An approver without an approval id is new and adds nothing to the selection; the loop
      // below inserts it. Ids 12 and 15 yield the list "12 , 15".
      if (!entry.hasApprovalId()) continue;
      if (!ids.empty()) ids += " , ";
      ids += sql.Number(Variant(trimBlanks(entry.approvalId.toText())));
    }
    // Only the basket's own rows can be re-sequenced.
    std::string selection = ids.empty() ? emptySelection()
                                        : std::string("SELECT ") + kApprovalEntryColumns +
                                              " FROM APPROVALENTRY WHERE APPROVALID IN " + "(" + ids + ")" +
                                              " AND REQUISITIONID = " + sql.Number(requisitionId);
    connection = foundation::getConnection();
    rs = foundation::SQL_GetWritableRecordset(selection, connection, ado::adLockBatchOptimistic);
    foundation::Sql_CloseConnection(connection);
    for (const ApproverEntry& entry : entries) {
      // MoveFirst fails on a recordset without rows, hence the test for Eof. The filter then
      // leaves the row with this id, or none when the id does not belong to this requisition.
      if (!rs->Eof() && entry.hasApprovalId()) {
        rs->MoveFirst();
        rs->SetFilter(Variant("APPROVALID = " + sql.Number(Variant(trimBlanks(entry.approvalId.toText())))));
      }
      // An entry whose id was not found is added like one without an id. For a found row this
      // block is skipped, so its sequence number changes and its other columns stay as stored.
      if (rs->Eof() || !entry.hasApprovalId()) {
        addNewEntry(rs, requisitionId, prefix, static_cast<int32_t>(records::MalvorType::PurchaseRequisition),
                    withTextsCut(entry));
        set(rs, "REVISION", Variant(revision));
      }
      set(rs, "SEQUENCENUMBER", entry.sequenceNumber);
      // Under the batch lock Update completes the row inside the recordset; the database receives
      // it with saveBatchAndClose.
      rs->Update();
      // Without clearing the filter, the next search would start from the single row, or the empty
      // set, left by this one.
      rs->SetFilter(Variant(static_cast<int32_t>(ado::adFilterNone)));
    }
    foundation::saveBatchAndClose(rs, connection);
    foundation::MTS_SetComplete();
  });
}

void formApprovalEntries(int32_t requisitionId, int32_t revision, ApproverDictionary& implicitApprovers,
                         ApproverDictionary& explicitApprovers) {
  db::RecordsetPtr rs;
  withTrap({"Malvor.ApprovalEntries.formApprovalEntries", {}, [&] { foundation::CloseRecordset(rs); }, false}, [&] {
    // Dictionaries passed in are kept and added to; a null one is replaced by a new one, so the
    // caller has two usable dictionaries even when no row matches.
    if (!implicitApprovers) implicitApprovers = newApproverDictionary();
    if (!explicitApprovers) explicitApprovers = newApproverDictionary();
    const db::SqlFormat& sql = db::sqlFormat();
    rs = foundation::Sql_GetDisconnectedRecordset(
        std::string(" SELECT * FROM APPROVALENTRY WHERE ") + " REQUISITIONID= " + sql.Number(requisitionId) +
            " AND REVISION = " + sql.Number(revision) + " AND ( LEFT(SEQUENCENUMBER,1) = " + "'X'" +
            " OR LEFT(SEQUENCENUMBER,1) = " + "'I')" + " ORDER BY SEQUENCENUMBER ",
        nullptr);
    for (; !rs->Eof(); rs->MoveNext()) {
      ApproverEntry entry = entryOfRow(rs);
      // The database compares the letter without regard to case; so does the split.
      std::string first = upperCase(charLeft(foundation::Gen_NullToString(entry.sequenceNumber), 1));
      // The query admits sequence numbers beginning with X or I, so whatever is not X is implicit.
      // Rows arrive ordered by sequence number and are added in that order.
      addApprover(first == "X" ? explicitApprovers : implicitApprovers, entry);
    }
    foundation::CloseRecordset(rs);
  });
}

DateValue CalculateEndDate(int32_t) {
  return withTrap({"Stovial.ApprovalEntries.CalculateEndDate", {}, {}, false}, [] { return sys::today(); });
}

std::string GetGUID() {
  return withTrap({"Stovial.RequisitionUtilities.GetGUID - ",
                   []() -> Information {
                     // Builds the error text from the pending error, or from a blank one if none
                     // is pending, so this function can run in either case.
                     ErrInfo error = pendingError().value_or(ErrInfo{});
                     return Variant("Error: " + error.Description + " -- " + runtimeErrorText(error.Number));
                   },
                   {},
                   false},
                  [] {
    std::string hex = sys::newGuidHex();
    std::vector<uint32_t> bytes;
    // A text of the wrong length skips the loop and a bad digit ends it early. Both leave fewer
    // than 16 bytes, so the one test after the loop catches either failure.
    for (size_t i = 0; hex.size() == 32 && i < hex.size(); i += 2) {
      // Both digits are checked because stoul stops quietly at the first bad character: "1g" would
      // be read as 1.
      if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
        break;
      bytes.push_back(static_cast<uint32_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    if (bytes.size() != 16)
      throw AutomationError(static_cast<int32_t>(0x80004005), "CreateGUIDString", "CoCreateGuid Failed");
    // The fields of the GUID: 4, 2 and 2 bytes, then 8 single bytes, each written to twice
    // its size in hexadecimal digits.
    auto field = [&](size_t from, size_t size) {
      // The bytes are joined with the first one highest: 00 0A 1B 2C becomes 0xA1B2C, whose five
      // digits are padded with three zeros to "000A1B2C".
      uint32_t value = 0;
      for (size_t i = 0; i < size; ++i) value = (value << 8) | bytes[from + i];
      std::string digits = hexUpper(static_cast<int32_t>(value));
      return PadWithZeros(static_cast<int16_t>(2 * size), static_cast<int16_t>(digits.size())) + digits;
    };
    // The result has 8 + 4 + 4 + 16 = 32 digits, without hyphens or braces.
    std::string text = field(0, 4) + field(4, 2) + field(6, 2);
    for (size_t i = 8; i < 16; ++i) text += field(i, 1);
    return text;
  });
}

std::string PadWithZeros(int16_t width, int16_t length) {
  // `length` is the number of digits already present: width 8 and length 5 give "000", and equal
  // values give an empty string.
  int32_t count = static_cast<int32_t>(width) - length;
  // A negative count would turn into a huge size in the cast below, so a text longer than its
  // field raises an error here.
  if (count < 0) raiseRuntimeError(vberr::kInvalidProcedureCall, "PadWithZeros");
  return std::string(static_cast<size_t>(count), '0');
}

// ---- Deletion and history -------------------------------------------------------------------

void MoveToApprovalHistory(db::RecordsetPtr& entries) {
  // Copying starts at the current row, so the caller must hand over the recordset on its first
  // row. A null or empty recordset is no error and writes no history.
  if (!entries || entries->Eof() || entries->Bof()) return;
  db::ConnectionPtr connection;
  db::RecordsetPtr history;
  withTrap(
      {"Stovial.ApprovalEntries.MoveToApprovalHistory", {}, [&] { foundation::closeAll(history, connection); }, true},
      [&] {
    // Each name must exist in both tables, because the same text reads the entry and sets the
    // history column.
    static const char* const kCopied[] = {"REQUISITIONID",
                                          "REQUISITIONLINENUMBER",
                                          "APPROVALID",
                                          "APPROVALTYPE",
                                          "APPROVALSTATUS",
                                          "CONSOLIDATEDDOCUMENTID",
                                          "DESCRIPTION",
                                          "USERID",
                                          "REQUISITIONERPREFIX",
                                          "DETAILEDDESCRIPTION",
                                          "REASONS",
                                          "SEQUENCENUMBER",
                                          "FROMUSERID",
                                          "SUBMITTEDDATE",
                                          "VISIBILITY",
                                          "REQUISITIONTYPE",
                                          "ACTIONDATE",
                                          "REVISION"};
    connection = foundation::getConnection();
    history = foundation::SQL_GetWritableRecordset("SELECT * FROM APPROVALENTRYHISTORY WHERE 0=1", connection,
                                                   ado::adLockBatchOptimistic);
    foundation::Sql_CloseConnection(connection);
    Variant batchNumber;
    bool first = true;
    for (; !entries->Eof(); entries->MoveNext()) {
      history->AddNew();
      if (first) {
        // The batch takes the APPROVALID of its first row: entries 41, 44 and 52 are all stored
        // with batch number 41. This is the oldest entry because the callers order by APPROVALID.
        batchNumber = entries->Fields()["APPROVALID"].Value();
        first = false;
      }
      for (const char* column : kCopied) set(history, column, entries->Fields()[column].Value());
      set(history, "BATCHNUMBER", batchNumber);
    }
    foundation::saveBatchAndClose(history, connection);
    // The copy loop ends at Eof. Without going back, the caller's deletion loop would find no row
    // and leave the entries in place.
    entries->MoveFirst();
      });
}

void DeleteApprovalEntries(int32_t requisitionId, const std::string& prefix, int32_t lineNumber, bool notify) {
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap({"Stovial.Requisition.DeleteApprovalEntries", {}, [&] { foundation::closeAll(rs, connection); }, true}, [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    connection = foundation::getConnection();
    rs = foundation::SQL_GetWritableRecordset(
        std::string("SELECT * FROM APPROVALENTRY ") + "WHERE REQUISITIONID= " + sql.Number(requisitionId) +
            " AND REQUISITIONLINENUMBER= " + sql.Number(lineNumber) + " ORDER BY APPROVALID",
        connection, ado::adLockOptimistic);
    foundation::Sql_CloseConnection(connection);
    // The recordset was read on a connection that is now closed; the deletions below need an
    // active one to reach the database.
    connection = foundation::getConnection();
    rs->SetActiveConnection(connection);

    int32_t requisitionType = records::getRequisitionType(requisitionId);
    // A call either archives or notifies: with `notify` set, the rows are deleted without a
    // history copy.
    if (!rs->Eof() && !notify) MoveToApprovalHistory(rs);

    Notifier notifier(requisitionId);
    while (!rs->Eof()) {
      Variant approver = rs->Fields()["USERID"].Value();
      // Mail goes to entries that are both in progress and visible and that name an approver. Null
      // and Empty are ruled out before the user id is converted to text.
      if (notify && flagOf(rs->Fields()["PROGRESS"].Value()) && flagOf(rs->Fields()["VISIBILITY"].Value()) &&
          !approver.isNull() && !approver.isEmpty() && !approver.toText().empty()) {
        std::optional<ApprovalNotice> notice =
            lineDeletionNotice(approver.toText(), requisitionId, prefix, lineNumber, requisitionType,
                               rs->Fields()["APPROVALSTATUS"].Value());
        if (notice) notifier.send(approver.toText(), *notice);
      }
      // This comes after the notice because status and user id are read from the row, which is
      // gone once deleted.
      deleteAndMoveOn(rs);
    }
    foundation::CloseRecordset(rs);
    foundation::Sql_CloseConnection(connection);
  });
}

void DeleteBasketApprovalEntries(int32_t requisitionId, const std::string& prefix, records::eSendMail mode) {
  using records::eSendMail;
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap({"Stovial.Requisition.DeleteBasketApprovalEntries", {}, [&] { foundation::closeAll(rs, connection); }, true},
           [&] {
    connection = foundation::getConnection();
    rs = db::Recordset::create();
    // The rows are read and deleted over this one connection, which therefore stays open until the
    // loop has ended.
    rs->Open(std::string("SELECT * FROM APPROVALENTRY ") +
                 " WHERE REQUISITIONID= " + db::sqlFormat().Number(requisitionId) + " ORDER BY APPROVALID",
             connection, ado::adOpenDynamic, ado::adLockOptimistic, ado::adCmdText);
    // Each mode except ForDelete keeps a history. The copy is made before the loop, since the loop
    // removes its source rows.
    if (!rs->Eof() && mode != eSendMail::ForDelete) MoveToApprovalHistory(rs);

    Notifier notifier(requisitionId);
    while (!rs->Eof()) {
      std::string approver = foundation::Gen_NullToString(rs->Fields()["USERID"].Value());
      bool mail = false;
      // ForDelete tells approvers whose entry is in progress, a Null PROGRESS counting as not;
      // ForWithdraw tells those of entries with a user id; ForNone sends nothing. The row is
      // deleted in each case.
      switch (mode) {
        case eSendMail::ForNone:
          break;
        case eSendMail::ForDelete:
          mail = flagOf(rs->Fields()["PROGRESS"].Value());
          break;
        case eSendMail::ForCancel:
          mail = true;
          break;
        case eSendMail::ForWithdraw:
          mail = !approver.empty();
          break;
      }
      if (mail) notifier.send(approver, basketDeletionNotice(approver, requisitionId, prefix, mode));
      deleteAndMoveOn(rs);
    }
    foundation::CloseRecordset(rs);
    foundation::Sql_CloseConnection(connection);
  });
}

void DeleteApprovalEntriesWH(int32_t requisitionId, const Variant& lineNumber) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.ApprovalEntries.DeleteApprovalEntriesWH",
            {},
            [&] { foundation::Sql_CloseConnection(connection); },
            true},
           [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    // The rows removed here are those of the history table; current entries in APPROVALENTRY are
    // not touched.
    std::string statement = "DELETE FROM APPROVALENTRYHISTORY WHERE REQUISITIONID=" + sql.Number(requisitionId);
    // Leaving the line number out widens the deletion to the history of the whole requisition.
    if (!lineNumber.isMissing()) statement += " AND REQUISITIONLINENUMBER=" + sql.Number(lineNumber);
    connection = foundation::getConnection();
    connection->Execute(statement);
    foundation::Sql_CloseConnection(connection);
  });
}

void DeleteNotRequiredApprovalEntry(int32_t requisitionId) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.HandleRequisitionState.DeleteNotRequiredApprovalEntry",
            {},
            [&] { foundation::Sql_CloseConnection(connection); },
            false},
           [&] {
    connection = foundation::getConnection();
    // A row with Null in PROGRESS does not satisfy the comparison with 0 and stays.
    connection->Execute(std::string(" Delete From APPROVALENTRY ") + " Where PROGRESS = 0 " +
                        " And REQUISITIONID = " + db::sqlFormat().Number(requisitionId));
    foundation::Sql_CloseConnection(connection);
  });
}

void DeleteEntryFromTempRejectedLineTable(int32_t requisitionId) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.HandleRequisitionState.DeleteEntryFromTempRejectedLineTable",
            {},
            [&] { foundation::Sql_CloseConnection(connection); },
            true},
           [&] {
    connection = foundation::getConnection();
    // Clears the lines of the whole requisition; RemoveLineEntryFromTempRejectedLine takes a list
    // to remove selected ones.
    connection->Execute(std::string(" Delete From TEMPREJECTEDLINE ") +
                        " Where REQUISITIONID = " + db::sqlFormat().Number(requisitionId));
    foundation::Sql_CloseConnection(connection);
  });
}

void RemoveLineEntryFromTempRejectedLine(int32_t requisitionId, const std::string& lineList) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.HandleRequisitionState.RemoveLineEntryFromTempRejectedLine",
            {},
            [&] { foundation::Sql_CloseConnection(connection); },
            false},
           [&] {
    if (charLength(lineList) <= 3) return;
    std::string inner = trimBlanks(lineList);
    // The size test comes first, so front and back are not read from an empty text and one
    // parenthesis cannot serve as both ends.
    if (inner.size() < 2 || inner.front() != '(' || inner.back() != ')')
      raiseRuntimeError(vberr::kTypeMismatch, "a list of line numbers is enclosed in parentheses");
    inner = inner.substr(1, inner.size() - 2);
    std::vector<int32_t> lines;
    if (!trimBlanks(inner).empty()) {
      size_t start = 0;
      while (true) {
        size_t comma = inner.find(',', start);
        int32_t line = 0;
        // "(12, 7,30)" is cut into "12", " 7" and "30", and blanks around a number are accepted.
        // An empty piece, as in "(1,,2)", raises the error; since parsing ends before the
        // connection is opened, nothing has been deleted by then.
        if (!parseLineNumber(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start), line))
          raiseRuntimeError(vberr::kTypeMismatch, "line number list " + lineList);
        lines.push_back(line);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    // A list holding just blanks, such as "(  )", gets here with no numbers and ends without a
    // statement.
    if (lines.empty()) return;
    connection = foundation::getConnection();
    // The condition is built from the parsed integers, not from the caller's text. The added
    // parentheses keep it one unit beside the requisition test, however many parts it has.
    connection->Execute(std::string(" Delete From TEMPREJECTEDLINE ") +
                        " Where REQUISITIONID = " + db::sqlFormat().Number(requisitionId) + " And (" +
                        db::inCondition("REQUISITIONLINENUMBER", lines) + ")");
    foundation::Sql_CloseConnection(connection);
  });
}

}  // namespace stovial::workflow
