/*
 * Exports a set of approved lines as an XML document, either to a folder or to the publisher, and
 * marks the lines sent. The folder route does its work in one unit. The publisher route commits an
 * open send attempt first, calls the publisher outside any unit, and writes the document id back
 * in a second unit, so a failure in between leaves the lines held. Both routes start from
 * lockAndRecheck and end in markLineSent, which an operator's resolution of a hand-over uses too.
 */
#include "fulfilment/warehouse_utilities.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "fulfilment/document_rules.h"
#include "fulfilment/send_attempts.h"
#include "fulfilment/xml_requisition.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/warehouse_utilities.h"
#include "suite/interfaces/publisher.h"
#include "workflow/line_state_machine.h"

namespace stovial::fulfilment {

using foundation::closeAll;
using foundation::withTrap;

namespace {

constexpr const char* kLabel = "Stovial.WarehouseUtilities.SendToCollaborationWH";

// Starts with a blank and ends without one, so it can follow a table name directly and callers can
// append further AND terms.
std::string lineWhere(int32_t requisitionId, int32_t lineNumber) {
  return " WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
         " AND REQUISITIONLINENUMBER = " + db::sqlFormat().Number(lineNumber);
}

int32_t idOf(const Variant& item) { return item.as<Dictionary>()->Item(Variant("REQUISITIONID")).toInt32(); }
int32_t lineOf(const Variant& item) { return item.as<Dictionary>()->Item(Variant("REQUISITIONLINENUMBER")).toInt32(); }
// Reads the rule from the first entry, so the lines of one set must share a document rule. An
// empty set gives 0.
int32_t ruleOf(const DictionaryPtr& set) {
  return set->Count() == 0 ? 0 : set->entries().front().second.as<Dictionary>()->Item(Variant("RULEID")).toInt32();
}

// The line's external attachments, added to `attachments` as full paths under their file ids.
// Answers why the attachment guard refused a path ("" when it took every one).
std::string addExternalAttachments(int32_t requisitionId, int32_t lineNumber, Collection& attachments) {
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, REQUISITIONFILEID, REQUISITIONFILENAME, "
      "REQUISITIONFILEDESCRIPTION FROM REQUISITIONATTACHEDFILE" +
          lineWhere(requisitionId, lineNumber) + " AND INTERNALATTACHMENT = 0",
      nullptr);
  std::string refused;
  // Stops at the first refusal; attachments collected up to then stay in the collection, so the
  // caller must give up the whole set.
  for (; refused.empty() && !rs->Eof(); rs->MoveNext()) {
    // The folder of the row's own prefix; a prefix stored with blanks may have its folder under
    // the trimmed prefix.
    std::string prefix = foundation::Gen_NullToString(rs->Fields()["REQUISITIONERPREFIX"].Value());
    records::GuardedPath folder = records::attachmentFolder(requisitionId, prefix, lineNumber);
    if (folder.refused.empty() && !files::FolderExists(folder.path))
      folder = records::attachmentFolder(requisitionId, trimBlanks(prefix), lineNumber);
    // A refused folder is passed on as the file's result, so the one test below catches refusals
    // of either.
    records::GuardedPath file =
        folder.refused.empty()
            ? records::attachedFile(folder.path,
                                    foundation::Gen_NullToString(rs->Fields()["REQUISITIONFILENAME"].Value()))
            : folder;
    if (!file.refused.empty()) {
      refused = file.refused;
      break;
    }
    // A file that is gone fails the set before anything is handed over.
    if (!files::FileExists(file.path))
      throw AutomationError(
          static_cast<int32_t>(files::err::kFileNotFound), kLabel,
          "The attachment " + file.path + " of line " + std::to_string(lineNumber) + " does not exist");
    attachments.Add(Variant(file.path), rs->Fields()["REQUISITIONFILEID"].Value().toText());
  }
  foundation::CloseRecordset(rs);
  return refused;
}

// The set in one unit: the document is named when the unit commits.
int16_t exportToFile(DictionaryPtr& set) {
  // Filled in from inside the unit by reference; it stays 0 when the re-check leaves no line.
  int16_t count = 0;
  sendUnit("the export of a set", [&] {
    // What follows works on `remaining`, not on `set`, which may still contain lines that are no
    // longer approved or are held.
    DictionaryPtr remaining = lockAndRecheck(set);
    if (remaining->Count() == 0) return;
    std::shared_ptr<xml::Document> document = CreateXMLDocumentWH(remaining, true);
    std::string folderName = "SendDirectoryWH", stemName = "SendFileWH";
    std::string folder = foundation::GetParameter(folderName);
    std::string stem = foundation::GetParameter(stemName);
    foundation::writeToFile(document->xml(), folder, stem);
    for (const auto& [key, item] : remaining->entries()) {
      // Marked inside the same unit as the export, so a line that cannot be marked stops the unit.
      // The document id 0 is ignored for a file export.
      markLineSent(idOf(item), lineOf(item), ruleOf(remaining), true, 0);
      ++count;
    }
  });
  return count;
}

// What a hand-over needs once its attempt is committed.
struct PreparedHandOver {
  SendAttempt attempt;
  std::string document;
  CollectionPtr attachments;
};

// Step one, in a unit: nothing to hand over leaves the attempt at id 0.
PreparedHandOver prepareHandOver(DictionaryPtr& set, ExportOutcome& outcome) {
  PreparedHandOver prepared;
  sendUnit("the hand-over of a set", [&] {
    DictionaryPtr remaining = lockAndRecheck(set);
    if (remaining->Count() == 0) return;
    std::shared_ptr<xml::Document> document = CreateXMLDocumentWH(remaining, false);
    prepared.attachments = Collection::create();
    for (const auto& [key, item] : remaining->entries()) {
      std::string refused = addExternalAttachments(idOf(item), lineOf(item), *prepared.attachments);
      if (!refused.empty()) {
        // A refusal is a result, not an error: the lambda returns normally before anything was
        // recorded, the attempt id stays 0 and the reason travels in the outcome.
        outcome.heldBack =
            "an attachment of document rule " + std::to_string(ruleOf(remaining)) + " was refused: " + oneLine(refused);
        return;
      }
    }
    prepared.document = document->xml();
    SendAttempt& attempt = prepared.attempt;
    attempt.requisitionId = idOf(remaining->entries().front().second);
    attempt.prefix = foundation::Gen_NullToString(
        remaining->entries().front().second.as<Dictionary>()->Item(Variant("REQUISITIONERPREFIX")));
    // Stored in the order of the set's entries, the same order in which the attachments were
    // gathered.
    for (const auto& [key, item] : remaining->entries()) attempt.lines.push_back(lineOf(item));
    attempt.kind = AttemptKind::Publish;
    attempt.backend = suite::kPublisherProgId;
    attempt.ruleId = ruleOf(remaining);
    // Comes last, once document and attachments are complete, so a failure while building them
    // leaves no open attempt. It sets the id that tells handOver there is something to publish.
    recordAttempt(attempt);
  });
  return prepared;
}

int16_t handOver(DictionaryPtr& set, ExportOutcome& outcome) {
  PreparedHandOver prepared = prepareHandOver(set, outcome);
  const SendAttempt& attempt = prepared.attempt;
  // Covers both an empty set and a refused attachment; heldBack tells the two apart.
  if (attempt.id == 0) return 0;
  std::string what = "Send attempt " + std::to_string(attempt.id) + " (basket " +
                     records::basketLabel(attempt.requisitionId, Variant(attempt.prefix)) + ", lines " +
                     lineList(attempt.lines) + ")";
  // No database work until the answer is written: an SQLite write lock would be held meanwhile.
  auto publisher = foundation::gen_getComponentAs<suite::IPublisher>(suite::kPublisherProgId);
  // When this raises, no catch here touches the attempt. It is already committed as open, so its
  // lines stay held, because it is unknown whether the publisher took the document.
  int32_t documentId = publisher->Publish(prepared.document, prepared.attachments);
  std::string answer = "the publisher answered document " + std::to_string(documentId);
  // Logged before the write-back, so the document id is on record even if the next unit fails.
  reportToOperator(kLabel, what + ": " + answer);
  try {
    sendUnit("the write-back of " + what, [&] {
      // This is a new unit, so the basket's lock has to be taken again before its lines change.
      records::lockBasket(attempt.requisitionId);
      for (int32_t line : attempt.lines) markLineSent(attempt.requisitionId, line, attempt.ruleId, false, documentId);
      recordAnswer(attempt.id, {}, answer);
    });
  } catch (const AutomationError&) {
    // The recordAnswer of the failed unit does not count, so the answer is noted in a separate
    // one. The attempt stays open and keeps the lines from being published twice, and the operator
    // finds the id to resolve it with. The original error then goes on to the caller.
    runInNewTransaction([&] { noteAnswer(attempt.id, answer); });
    throw;
  }
  return static_cast<int16_t>(attempt.lines.size());
}

}  // namespace

ExportOutcome SendToCollaborationWH(DictionaryPtr& set, bool toFile) {
  return withTrap({kLabel, {}, {}, true}, [&] {
    ExportOutcome outcome;
    outcome.lines = toFile ? exportToFile(set) : handOver(set, outcome);
    return outcome;
  });
}

// Writes either SENDTOFILE or DOCUMENTID, never both; documentId has no effect when toFile is set.
void markLineSent(int32_t requisitionId, int32_t lineNumber, int32_t ruleId, bool toFile, int32_t documentId) {
  db::RecordsetPtr line;
  db::ConnectionPtr connection;
  withTrap({"Stovial.WarehouseUtilities.markLineSent", {}, [&] { closeAll(line, connection); }, true}, [&] {
    connection = foundation::getConnection();
    line = foundation::SQL_GetWritableRecordset(
        "SELECT " + records::lineColumnList() + " FROM REQUISITIONLINE" + lineWhere(requisitionId, lineNumber),
        connection, db::ado::adLockOptimistic);
    auto f = line->Fields();
    // A rule already on the line wins over the set's rule; a value of blanks counts as none.
    if (trimBlanks(foundation::Gen_NullToString(f["DOCUMENTRULEID"].Value())).empty())
      UpdateBusinessRuleDetailsToLine(ruleId, line);
    if (toFile)
      f["SENDTOFILE"].SetValue(Variant(1));
    else
      f["DOCUMENTID"].SetValue(Variant(documentId));
    // Comes after the field changes because the recordset is handed over with them still pending:
    // no Update is called here.
    workflow::HandleStateTransitionWH(records::ReadRequisitionerID(requisitionId), line,
                                      static_cast<int32_t>(records::MalvorStateWH::ApprovedWH),
                                      static_cast<int32_t>(records::MalvorStateWH::sendWH));
    closeAll(line, connection);
  });
}

}  // namespace stovial::fulfilment
