// RequisitionT's and Requisition's IReferentialIntegrity: whether a basket header, a basket line
// or a document rule still refers to a record another component is about to delete.
#include <optional>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/sql_format.h"
#include "platform/text.h"
#include "records/requisition.h"
#include "records/requisition_t.h"

namespace stovial::records {

namespace {

// None means the table is not searched for that key; Text and Number choose how the value is
// written into the SQL.
enum class Kind { None, Text, Number };

// One key of the table: the condition kind in each of the three tables; the document rules
// may name the column differently (USERID is COLLABORATIONUSER there).
struct KeyQueries {
  // Must be upper case, because Exists upper-cases the caller's key before comparing it with this.
  const char* name;
  Kind header, line, rule;
  // Null means the rule column has the same name as the key.
  const char* ruleColumn = nullptr;
};

// Built on the first call and then shared. Exists holds pointers to its entries, so the table must
// not change afterwards. NUMBER and ID are absent because they only complete CONTRACTCODE and
// BUDGETCODE.
const std::vector<KeyQueries>& keyTable() {
  static const std::vector<KeyQueries> table = {
      {"USERID", Kind::Text, Kind::Text, Kind::Text, "COLLABORATIONUSER"},
      {"BUSINESSPARTNERID", Kind::Number, Kind::Number, Kind::Number},
      {"ADDRESSID", Kind::Number, Kind::Number, Kind::None},
      {"PRODUCTID", Kind::None, Kind::Number, Kind::None},
      {"CONTRACTCODE", Kind::None, Kind::Number, Kind::None},
      {"UNITCODE", Kind::None, Kind::Text, Kind::None},
      {"BUDGETCODE", Kind::None, Kind::Text, Kind::None},
      {"CHARGETYPECODE", Kind::None, Kind::Text, Kind::None},
      {"CURRENCYCODE", Kind::Text, Kind::None, Kind::None},
      {"COMMODITYCODE", Kind::None, Kind::Text, Kind::Text},
      {"DOCUMENTTYPEID", Kind::None, Kind::None, Kind::Text},
      {"OFFICEDESCRIPTION", Kind::None, Kind::None, Kind::Text},
  };
  return table;
}

// Callers rule out Kind::None first; it would be formatted as a number here.
std::string formatted(Kind kind, const Variant& value) {
  return kind == Kind::Text ? db::sqlFormat().Text(foundation::Gen_NullToString(value))
                            : db::sqlFormat().Number(value.toInt32());
}

// The column goes into the SQL as it stands, so it must come from keyTable() or a literal, not
// straight from a caller.
std::string condition(const std::string& column, Kind kind, const Variant& value) {
  return column + " = " + formatted(kind, value);
}

// The line condition; CONTRACTCODE and BUDGETCODE go with the value of a second key.
std::string lineCondition(const KeyQueries& key, const Variant& value, const Variant& keys, const Variant& values) {
  const std::string name = key.name;
  // Both parts are looked up by name in the caller's arrays, and the value argument is not used.
  // Keys CONTRACTCODE and NUMBER with values 12 and 3 ask for a line with contract 12 and number
  // 3, so a line with contract 12 and number 4 does not count.
  if (name == "CONTRACTCODE")
    return condition("CONTRACTCODE", Kind::Number, foundation::Gen_GetFieldValue("CONTRACTCODE", keys, values)) +
           " AND " + condition("NUMBER", Kind::Number, foundation::Gen_GetFieldValue("NUMBER", keys, values));
  if (name == "BUDGETCODE")
    return condition("BUDGETCODE", Kind::Text, foundation::Gen_GetFieldValue("BUDGETCODE", keys, values)) + " AND " +
           condition("ID", Kind::Number, foundation::Gen_GetFieldValue("ID", keys, values));
  return condition(name, key.line, value);
}

// The recordset lives in the caller's variable so that the cleanup Exists gives to withTrap can
// still reach it if something throws before the close here.
bool findsRow(const std::string& sql, db::RecordsetPtr& rs) {
  rs = foundation::Sql_GetDisconnectedRecordset(sql, nullptr);
  const bool found = !rs->Eof();
  foundation::CloseRecordset(rs);
  return found;
}

}  // namespace

// Never objects to a deletion: it looks at none of its arguments, marks the work complete and
// returns true. The actual check is in Exists.
bool RequisitionT::BeforeDelete(std::string&, Variant&, Variant&) {
  return inCall(*this, [&]() -> bool {
    foundation::MTS_SetComplete();
    return true;
  });
}

bool RequisitionT::Exists(std::string&, Variant& iKeys, Variant& iValues) {
  return inCall(*this, [&]() -> bool {
    db::RecordsetPtr rs;
    return foundation::withTrap(
        {"Stovial.RequisitionT.Exists", {}, [&] { foundation::CloseRecordset(rs); }, true}, [&]() -> bool {
          bool found = false;
          const VariantArray& keys = iKeys.array();
          const VariantArray& values = iValues.array();
          // Keys are alternatives: the first one with a matching row ends the loop with true.
          // Values are read at the key's index, so both arrays need the same bounds.
          for (int32_t i = keys.lowerBound(); i <= keys.upperBound() && !found; ++i) {
            const std::string name = upperCase(foundation::Gen_NullToString(keys.at(i)));
            const KeyQueries* key = nullptr;
            for (const auto& k : keyTable())
              if (name == k.name) key = &k;
            // A key the table does not know is skipped without an error, so a call with only
            // unknown keys returns false.
            if (!key) continue;
            const Variant& value = values.at(i);
            // Lines are searched first, then headers, then document rules, each only while nothing
            // is found. USERID can take all three queries, the last on COLLABORATIONUSER;
            // PRODUCTID takes just the line query.
            if (key->line != Kind::None)
              found = findsRow(
                  "SELECT REQUISITIONID FROM REQUISITIONLINE WHERE " + lineCondition(*key, value, iKeys, iValues), rs);
            if (!found && key->header != Kind::None)
              found = findsRow(
                  "SELECT REQUISITIONID FROM REQUISITIONHEADER WHERE " + condition(name, key->header, value), rs);
            if (!found && key->rule != Kind::None)
              found = findsRow("SELECT DOCUMENTRULEID FROM DOCUMENTRULES WHERE " +
                                   condition(key->ruleColumn ? key->ruleColumn : name, key->rule, value),
                               rs);
          }
          foundation::MTS_SetComplete();
          return found;
        });
  });
}

// Hands the question to a RequisitionT component, so both classes give the same answer.
bool Requisition::BeforeDelete(std::string& iOrigin, Variant& iKeys, Variant& iValues) {
  return inCall(*this, [&]() -> bool {
    return foundation::gen_getComponentAs<RequisitionT>(kRequisitionTProgId)
        ->IReferentialIntegrity_BeforeDelete(iOrigin, iKeys, iValues);
  });
}

bool Requisition::Exists(std::string& iOrigin, Variant& iKeys, Variant& iValues) {
  return inCall(*this, [&]() -> bool {
    return foundation::gen_getComponentAs<RequisitionT>(kRequisitionTProgId)
        ->IReferentialIntegrity_Exists(iOrigin, iKeys, iValues);
  });
}

}  // namespace stovial::records
