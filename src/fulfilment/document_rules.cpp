/*
 * Selects document rules from DOCUMENTRULES and turns rule rows into dictionaries or output
 * values. RetrieveDocTypeIDWH tries four conditions from specific to general and asks
 * checkProductsByDocumentRule about each candidate row, so its cost grows with the number of
 * candidates. The detail readers share recordOf, which copies whatever columns the query returned,
 * and they report a missing rule as an empty dictionary. UpdateBusinessRuleDetailsToLine builds on
 * that to stamp a rule on a line.
 */
#include "fulfilment/document_rules.h"

#include <optional>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_sql.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"

namespace stovial::fulfilment {

using foundation::CloseRecordset;
using foundation::Sql_GetDisconnectedRecordset;
using foundation::withTrap;

namespace {

// hitOf reads its fields by name from a row selected with this list, so a column it needs must
// appear here.
const char* const kRuleColumns =
    "ORDERSERIES, ORDERTYPE, TOERPSYSTEM, DOCUMENTRULEID, BUSINESSPARTNERID, OFFICEDESCRIPTION, COMMODITYCODE, "
    "CURRENCYCODE, DOCUMENTTYPEID, DATEFROM, DATETO, COSTFROM, COSTTO, RULEDESCRIPTION, BUYERAPPROVAL, MTNRECEIPTS, "
    "PURCHASEOFFICE, TOCONSOLIDATE, REQUISITIONTYPE, SENDTOFILE, SOURCEOFREQUISITION, RECEIVINGMODE, INSPECTION, "
    "INSPECTIONMODE";

// Null and Empty are tested first, so toText runs only on a real value.
bool blank(const Variant& value) { return value.isNull() || value.isEmpty() || trimBlanks(value.toText()).empty(); }

// The current row as a DocumentRuleRecord.
DictionaryPtr recordOf(db::Recordset& rs) {
  auto record = Dictionary::create();
  auto fields = rs.Fields();
  for (int32_t i = 0; i < fields.Count(); ++i) record->Add(Variant(fields[i].Name()), fields[i].Value());
  return record;
}

// Callers recognise a missing rule by Count() == 0, not by a null pointer.
DictionaryPtr firstRecord(const std::string& sql) {
  db::RecordsetPtr rs = Sql_GetDisconnectedRecordset(sql, nullptr);
  DictionaryPtr record = rs->Eof() ? Dictionary::create() : recordOf(*rs);
  CloseRecordset(rs);
  return record;
}

// The six outputs of one qualifying rule.
struct RuleHit {
  std::string documentType, orderSeries, orderType;
  bool toErp = false, toFile = false;
  int32_t ruleId = 0;
};

RuleHit hitOf(db::Recordset& rs) {
  auto f = rs.Fields();
  RuleHit hit;
  Variant type = f["DOCUMENTTYPEID"].Value();
  hit.documentType = type.isNull() ? "" : type.toText();
  hit.toErp = f["TOERPSYSTEM"].Value().toBool();
  hit.ruleId = f["DOCUMENTRULEID"].Value().toInt32();
  // Series and type are read only for rules that go to the ERP system; for the others they stay
  // "", whatever the row holds.
  if (hit.toErp) {
    hit.orderSeries = f["ORDERSERIES"].Value().toText();
    hit.orderType = f["ORDERTYPE"].Value().toText();
  }
  hit.toFile = f["SENDTOFILE"].Value().toBool();
  return hit;
}

}  // namespace

std::string RetrieveDocTypeIDWH(db::RecordsetPtr& header, db::RecordsetPtr& line, bool& toErp, std::string& orderSeries,
                                std::string& orderType, int32_t& ruleId, bool& toFile) {
  db::RecordsetPtr rs;
  return withTrap(
      {"Stovial.WarehouseUtilities.RetrieveDocTypeIDWH", {}, [&] { CloseRecordset(rs); }, true}, [&]() -> std::string {
        // Makes SqlEqualsOrIsNull write both values as text literals.
        bool isText = true;
        Variant office = header->Fields()["OFFICEDESCRIPTION"].Value();
        Variant commodity = line->Fields()["COMMODITYCODE"].Value();
        // A Null office or commodity turns into " IS NULL", so some levels then repeat each other:
        // with a Null office, the first equals the third and the second equals the fourth.
        std::string officeCondition = SqlEqualsOrIsNull(office, isText);
        std::string commodityCondition = SqlEqualsOrIsNull(commodity, isText);
        Variant product = line->Fields()["PRODUCTID"].Value();
        std::string today = db::sqlFormat().Date(sys::today());
        const std::string levels[] = {
            "OFFICEDESCRIPTION" + officeCondition + " AND COMMODITYCODE" + commodityCondition + " ",
            "OFFICEDESCRIPTION" + officeCondition + " AND COMMODITYCODE IS NULL",
            "OFFICEDESCRIPTION IS NULL AND COMMODITYCODE" + commodityCondition,
            "OFFICEDESCRIPTION IS NULL AND COMMODITYCODE IS NULL",
        };
        // Set before the search, so a caller can tell "no rule" by the 0; the other outputs are
        // written only on a hit.
        ruleId = 0;
        for (const std::string& condition : levels) {
          rs = Sql_GetDisconnectedRecordset(std::string("SELECT ") + kRuleColumns +
                                                " FROM DOCUMENTRULES WHERE REQUISITIONTYPE=1 AND (DATEFROM<=" + today +
                                                " OR DATEFROM IS NULL) AND (DATETO>=" + today +
                                                " or DATETO IS NULL) AND " + condition + " ORDER BY DOCUMENTRULEID",
                                            nullptr);
          // Rows arrive in ascending id order and each match overwrites the one before, which
          // makes the highest id win. With rule 4 generic, 7 listing the product and 9 generic,
          // generic ends as 9 and listed as 7, and rule 7 is chosen.
          std::optional<RuleHit> generic, listed;
          for (; !rs->Eof(); rs->MoveNext()) {
            Variant matched;
            if (!checkProductsByDocumentRule(rs->Fields()["DOCUMENTRULEID"].Value(), product, matched)) continue;
            RuleHit hit = hitOf(*rs);
            // An empty text in `matched` is how checkProductsByDocumentRule marks a rule without
            // product rows.
            if (matched.isText() && matched.toText().empty())
              generic = hit;
            else
              listed = hit;
          }
          CloseRecordset(rs);
          std::optional<RuleHit>& chosen = listed ? listed : generic;
          // The next level is tried only when this one gave no hit at all, so a generic rule at a
          // narrower level beats a product rule at a wider one.
          if (!chosen) continue;
          toErp = chosen->toErp;
          orderSeries = chosen->orderSeries;
          orderType = chosen->orderType;
          ruleId = chosen->ruleId;
          toFile = chosen->toFile;
          return chosen->documentType;
        }
        return "";
      });
}

bool checkProductsByDocumentRule(const Variant& ruleId, const Variant& productId, Variant& matchedProduct) {
  db::RecordsetPtr rs;
  return withTrap({"Stovial.Requisition.checkProductsByDocumentRule", {}, [&] { CloseRecordset(rs); }, true}, [&] {
    rs = Sql_GetDisconnectedRecordset(
        "SELECT PRODUCTID FROM PRODUCTSBYDOCUMENTRULES  WHERE DOCUMENTRULEID = " + db::sqlFormat().Number(ruleId),
        nullptr);
    bool applies = false;
    if (rs->Eof()) {
      matchedProduct = Variant("");
      applies = true;
    } else if (!productId.isNull() && !productId.isEmpty()) {
      for (; !rs->Eof(); rs->MoveNext()) {
        Variant listed = rs->Fields()["PRODUCTID"].Value();
        if (!listed.isNull() && listed.toInt32() == productId.toInt32()) {
          matchedProduct = productId;
          applies = true;
          break;
        }
      }
    }
    CloseRecordset(rs);
    return applies;
  });
}

std::string SqlEqualsOrIsNull(Variant& value, bool& isText) {
  // SQL needs IS NULL here, since a comparison with = NULL is never true.
  if (value.isNull()) return " IS NULL";
  if (isText) return "= " + db::sqlFormat().Text(trimBlanks(value.toText()));
  return "=" + db::sqlFormat().Number(value.toInt32());
}

DictionaryPtr CollectAllDocumentRuleDetails(const db::RecordsetPtr& lines) {
  db::RecordsetPtr rs;
  return withTrap(
      {"Malvor.HandleRequisitionState.CollectAllDocumentRuleDetails", {}, [&] { CloseRecordset(rs); }, false}, [&] {
        auto rules = Dictionary::create();
        std::string condition;
        if (!lines->Bof()) lines->MoveFirst();
        for (; !lines->Eof(); lines->MoveNext()) {
          Variant id = lines->Fields()["DOCUMENTRULEID"].Value();
          if (blank(id)) continue;
          condition += " DOCUMENTRULEID= " + db::sqlFormat().Number(id) + " OR ";
        }
        if (condition.empty()) return rules;
        // Cuts the last " OR ", which is four characters long. Lines naming rules 5 and 8 leave "
        // DOCUMENTRULEID= 5 OR  DOCUMENTRULEID= 8".
        condition.erase(condition.size() - 4);
        rs = Sql_GetDisconnectedRecordset("SELECT * FROM DOCUMENTRULES WHERE " + condition, nullptr);
        for (; !rs->Eof(); rs->MoveNext()) {
          int32_t id = rs->Fields()["DOCUMENTRULEID"].Value().toInt32();
          std::string key = std::to_string(id);
          // The helper searches a clone, so this loop's own position in `rs` is not disturbed.
          if (!rules->Exists(Variant(key))) rules->Add(Variant(key), Variant(getDocumentRuleDetailsFromRs(rs, id)));
        }
        CloseRecordset(rs);
        return rules;
      });
}

DictionaryPtr getDocumentRuleDetails(int32_t ruleId) {
  return firstRecord("SELECT * FROM DOCUMENTRULES WHERE DOCUMENTRULEID = " + std::to_string(ruleId));
}

DictionaryPtr getDocumentRuleDetailsFromRs(const db::RecordsetPtr& rules, int32_t ruleId) {
  // The clone shares the rows but has its own position, so the search can start at the first row
  // wherever the caller's recordset stands.
  db::RecordsetPtr walk = rules->Clone();
  if (!walk->Bof()) walk->MoveFirst();
  for (; !walk->Eof(); walk->MoveNext())
    if (walk->Fields()["DOCUMENTRULEID"].Value().toInt32() == ruleId) return recordOf(*walk);
  return Dictionary::create();
}

// Reads the same row as getDocumentRuleDetails, but inside a trap that labels a failure with this
// method's name.
DictionaryPtr FetchDetailsFromDocumentRuleId(int32_t& ruleId) {
  return withTrap({"Stovial.RequisitionUtilities.FetchDetailsFromDocumentRuleId", {}, {}, false}, [&] {
    return firstRecord("SELECT * FROM DOCUMENTRULES  WHERE DOCUMENTRULEID= " + db::sqlFormat().Number(ruleId));
  });
}

void UpdateBusinessRuleDetailsToLine(int32_t ruleId, db::RecordsetPtr& line) {
  withTrap({"Stovial.WarehouseUtilities.UpdateBusinessRuleDetailsToLine", {}, {}, true}, [&] {
    // Tested first, so a line that already names a rule costs no query and keeps its rule.
    if (!blank(line->Fields()["DOCUMENTRULEID"].Value())) return;
    DictionaryPtr rule = FetchDetailsFromDocumentRuleId(ruleId);
    if (rule->Count() == 0) return;
    // Takes the value from the rule row, not from ruleId, and compares names without regard to
    // case, so the spelling of the returned column does not matter.
    for (const auto& [name, value] : rule->entries())
      if (equalsNoCase(name.toText(), "DOCUMENTRULEID")) line->Fields()["DOCUMENTRULEID"].SetValue(value);
  });
}

}  // namespace stovial::fulfilment
