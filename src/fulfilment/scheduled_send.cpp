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
#include "fulfilment/warehouse_utilities.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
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
// Raised at the end of a send in which baskets failed.
constexpr int32_t kBasketsFailed = static_cast<int32_t>(0x80040481);
constexpr const char* kNoRequiredDate = "no required date";
constexpr const char* kHeaderColumns =
    "REQUISITIONID, REQUISITIONERPREFIX, BUSINESSPARTNERID, ADDRESSID, DATECREATED, REFERENCENUMBER, STATUS, REMARK, "
    "SEARCHCODE, USERID, OFFICEDESCRIPTION, BILLTONAME, REQUISITIONTYPE, HEADERSTATUS, BUNDLING, BASKETTITLE, "
    "REQCREATEDBY, DUEAPPROVALDAYS, RUSHREQUISITION";

std::string basketLabel(int32_t requisitionId, const std::string& prefix) {
  return std::to_string(requisitionId) + "-" + prefix;
}

bool blank(const Variant& value) { return value.isNull() || value.isEmpty() || trimBlanks(value.toText()).empty(); }

// The mail to the requisitioner listing what could not be sent, in the requisitioner's language.
void mailRequisitioner(const std::string& requisitioner, int32_t requisitionId, const std::string& prefix,
                       const std::vector<std::string>& lines) {
  std::string subject = getI18N(requisitioner, "SLBRE1134") + " " + std::to_string(requisitionId) + " - " + prefix;
  std::string body = getI18N(requisitioner, "SLBRE0376");
  for (const std::string& line : lines) body += "\r\n" + line;
  foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId)
      ->SendMail(requisitioner, requisitioner, subject, body);
}

// The description on one line.
std::string oneLine(const std::string& text) {
  std::string out = trimBlanks(replaceAll(replaceAll(text, "\r\n", " "), "\n", " "));
  return out;
}

int16_t numberOfDocumentsToProcess() {
  db::RecordsetPtr rs = Sql_GetDisconnectedRecordset("SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = " +
                                                         db::sqlFormat().Text("NUMBEROFDOCUMENTSTOPROCESS"),
                                                     nullptr);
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
  std::set<int32_t> heldBack;
  for (; !rs->Eof(); rs->MoveNext()) {
    // The id is the text before the first "-" after its sign, as the id itself is written.
    std::string messageId = Gen_NullToString(rs->Fields()["ERRORMESSAGEID"].Value());
    size_t dash = messageId.find('-', 1);
    int32_t id = 0;
    if (dash == std::string::npos) continue;
    bool read = std::from_chars(messageId.data(), messageId.data() + dash, id).ec == std::errc();
    if (read && std::to_string(id) == messageId.substr(0, dash)) heldBack.insert(id);
  }
  foundation::CloseRecordset(rs);
  auto top = connection->dialect().top(static_cast<int32_t>(n + heldBack.size()));
  rs = connection->Execute("SELECT " + top.afterSelect + " REQUISITIONID FROM REQUISITIONHEADER WHERE HEADERSTATUS = " +
                           db::sqlFormat().Number(kApproved) + " AND REQUISITIONTYPE = " + db::sqlFormat().Number(1) +
                           " ORDER BY REQUISITIONID" + top.atEnd);
  std::vector<int32_t> ids;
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
  int32_t open = rs->Fields()["OPENLINES"].Value().toInt32();
  foundation::CloseRecordset(rs);
  return open;
}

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

// One basket, inside its unit of work.
void sendBasket(int32_t requisitionId, Outcome& outcome) {
  db::RecordsetPtr header = Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONERPREFIX, HEADERSTATUS, USERID FROM REQUISITIONHEADER WHERE REQUISITIONID = " +
          db::sqlFormat().Number(requisitionId),
      nullptr);
  if (header->Eof()) {
    outcome.kind = Outcome::Kind::Skipped;
    outcome.text = "no such basket";
    return;
  }
  std::string prefix = Gen_NullToString(header->Fields()["REQUISITIONERPREFIX"].Value());
  std::string requisitioner = Gen_NullToString(header->Fields()["USERID"].Value());
  int32_t state = header->Fields()["HEADERSTATUS"].Value().toInt32();
  foundation::CloseRecordset(header);
  if (state != kApproved) {
    outcome.kind = Outcome::Kind::Skipped;
    outcome.text = "not approved (state " + std::to_string(state) + ")";
    return;
  }

  DictionaryPtr sendLines = Dictionary::create();
  DictionaryPtr problems = CreateSendDictionaryforBasketsWH(requisitionId, sendLines);
  if (problems->Count() > 0) {
    outcome.kind = Outcome::Kind::HeldBack;
    outcome.text = "lines that cannot be sent:";
    for (const auto& [key, item] : problems->entries()) outcome.text += " " + key.toText() + ";";
    outcome.text.pop_back();
    return;
  }
  SetOutcomes sets;
  SendDictionaryforBasketsWH(sendLines, sets);
  outcome.documents = sets.sent;
  std::string label = basketLabel(requisitionId, prefix);
  if (!sets.heldBack.empty()) {
    // Entries the ERP order wrote for the basket stay beside these.
    ErrorLogEntry(label, sets.reported > 0 ? "" : label, sets.heldBack);
    mailRequisitioner(requisitioner, requisitionId, prefix, sets.heldBack);
  }
  if (sets.reported > 0) sets.heldBack.push_back("the ERP refused the warehouse order; see the error log");
  if (openLines(requisitionId) == 0) {
    headerToSent(requisitionId);
  } else if (sets.sent == 0 && sets.heldBack.empty()) {
    sets.heldBack.push_back("no approved line of the basket could be sent");
    ErrorLogEntry(label, label, sets.heldBack);
    mailRequisitioner(requisitioner, requisitionId, prefix, sets.heldBack);
  }
  if (!sets.heldBack.empty()) {
    outcome.kind = Outcome::Kind::HeldBack;
    for (const std::string& reason : sets.heldBack) outcome.text += (outcome.text.empty() ? "" : "; ") + reason;
  }
}

std::string prefixOf(int32_t requisitionId) {
  return records::RetrieveField("SELECT REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID = " +
                                    db::sqlFormat().Number(requisitionId),
                                "REQUISITIONERPREFIX");
}

// Each basket in a unit of its own; a failing one is logged in a unit of its own and the send goes on.
void sendBaskets(const std::vector<int32_t>& ids, records::SendReport& report) {
  for (int32_t id : ids) {
    Outcome outcome;
    outcome.requisitionId = id;
    outcome.label = basketLabel(id, prefixOf(id));
    try {
      if (!runInNewTransaction([&] { sendBasket(id, outcome); }))
        throw AutomationError(kBasketsFailed, "Stovial.RequisitionT.SendBasketsWH",
                              "The send of basket " + outcome.label + " voted abort");
    } catch (const AutomationError& e) {
      foundation::Err_LogError("Stovial.RequisitionT.SendBasketsWH", Variant(outcome.label));
      outcome.kind = Outcome::Kind::Failed;
      outcome.documents = 0;
      outcome.text = oneLine(e.description());
      runInNewTransaction([&] { ErrorLogEntry(outcome.label, outcome.label, {"The send failed: " + outcome.text}); });
    }
    report.baskets.push_back(std::move(outcome));
  }
}

}  // namespace

DictionaryPtr CreateSendDictionaryforBasketsWH(int32_t requisitionId, DictionaryPtr& sendLines) {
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
        std::string label = basketLabel(requisitionId, prefix);
        DictionaryPtr rules = Dictionary::create();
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
          if (required.isNull() || std::floor(required.toDate().days) < sys::today().days) {
            std::string reason = required.isNull() ? std::string(kNoRequiredDate) : getI18N(requisitioner, "SLBRE0599");
            ErrorLogEntry(label, std::to_string(requisitionId) + "-%",
                          {lineId + "-" + linePrefix + "-" + lineNumber + ":" + reason});
            problems->Add(Variant(key), Variant(""));
            closeAll(lines, header);
            return problems;
          }
          bool toErp = false, toFile = false;
          std::string orderSeries, orderType, documentType;
          int32_t ruleId = 0;
          Variant named = f["DOCUMENTRULEID"].Value();
          std::string namedKey = blank(named) ? "" : std::to_string(named.toInt32());
          if (!namedKey.empty() && rules->Exists(Variant(namedKey))) {
            DictionaryPtr rule = rules->Item(Variant(namedKey)).as<Dictionary>();
            ruleId = rule->Item(Variant("DOCUMENTRULEID")).toInt32();
            toErp = rule->Item(Variant("TOERPSYSTEM")).toBool();
            documentType = Gen_NullToString(rule->Item(Variant("DOCUMENTTYPEID")));
            toFile = rule->Item(Variant("SENDTOFILE")).toBool();
          } else {
            documentType = RetrieveDocTypeIDWH(header, lines, toErp, orderSeries, orderType, ruleId, toFile);
          }
          if (ruleId == 0) {
            problems->Add(Variant(key), Variant(""));
            missingRule.push_back(key);
            continue;
          }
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
          sendLines->Add(Variant(next++), Variant(entry));
        }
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
    while (sendLines->Count() > 0) {
      auto set = Dictionary::create();
      std::vector<Variant> taken;
      std::string warehouse, workCenter, costCenter;
      int32_t ruleId = 0;
      bool toErp = false, toFile = false;
      int16_t position = 0;
      for (const auto& [key, item] : sendLines->entries()) {
        ++position;
        DictionaryPtr entry = item.as<Dictionary>();
        std::string w = Gen_NullToString(entry->Item(Variant("WAREHOUSECODE")));
        std::string wc = Gen_NullToString(entry->Item(Variant("WORKCENTER")));
        std::string cc = Gen_NullToString(entry->Item(Variant("COSTCENTER")));
        int32_t rule = entry->Item(Variant("RULEID")).toInt32();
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
      for (const Variant& key : taken) sendLines->Remove(key);
      if (toErp) {
        ErpSetOutcome erp = ERPIntegration_SendBasketSetsToErpWH(set, outcomes.reported > 0);
        if (erp.ordered) {
          ++count;
          ++outcomes.sent;
        } else if (erp.reported) {
          ++outcomes.reported;
        } else if (!erp.heldBack.empty()) {
          outcomes.heldBack.push_back(erp.heldBack);
        }
        continue;
      }
      try {
        count = static_cast<int16_t>(count + SendToCollaborationWH(set, toFile));
        ++outcomes.sent;
      } catch (const AutomationError& e) {
        if (e.number() != records::eInvalidParameter) throw;
        // A refused attachment path: nothing of the set was written; the set waits.
        foundation::MTS_SetComplete();
        std::string text = e.description();
        size_t desc = text.rfind(" DESC: ");
        outcomes.heldBack.push_back("an attachment of document rule " + std::to_string(ruleId) + " was refused: " +
                                    oneLine(desc == std::string::npos ? text : text.substr(desc + 7)));
      }
    }
    return count;
  });
}

void SetDictionaryItemCopy(DictionaryPtr& target, DictionaryPtr& source, int16_t& key) {
  auto copy = Dictionary::create(source->compareMode());
  for (const auto& [k, item] : source->entries()) copy->Add(k, item);
  target->SetItem(Variant(key), Variant(copy));
}

void ErrorLogEntry(const std::string& basketLabel, const std::string& removeId, const std::vector<std::string>& texts) {
  auto errorLog = foundation::gen_getComponentAs<suite::IErrorLog>(suite::kErrorLogProgId);
  if (!removeId.empty()) errorLog->RemoveEntries(2, removeId);
  for (const std::string& text : texts) {
    DictionaryPtr entry = Dictionary::create();
    entry->Add(Variant("ERRORMESSAGEID"), Variant(basketLabel));
    entry->Add(Variant("ERRORSOURCE"), Variant(2));
    entry->Add(Variant("ERRORTEXT"), Variant(text));
    entry->Add(Variant("ERRORTYPE"), Variant(2));
    errorLog->Write(entry);
  }
}

}  // namespace stovial::fulfilment

namespace stovial::records {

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
      fulfilment::sendBaskets(ids, report);
      if (int32_t failed = report.failures())
        throw AutomationError(fulfilment::kBasketsFailed, "Stovial.RequisitionT.SendBasketsWH",
                              std::to_string(failed) + " of " + std::to_string(report.baskets.size()) +
                                  " baskets could not be sent; each has an entry in the error log");
      foundation::MTS_SetComplete();
    });
  });
}

void RequisitionT::run() {
  SendReport report;
  run(report);
}

void RequisitionT::run(SendReport& report) {
  return inCall(*this, [&] {
    std::vector<int32_t> ids = fulfilment::approvedBaskets(fulfilment::numberOfDocumentsToProcess());
    if (ids.empty()) return;
    std::vector<Variant> items;
    for (int32_t id : ids) items.emplace_back(id);
    SendBasketsWH(Variant(VariantArray(std::move(items))), report);
  });
}

}  // namespace stovial::records
