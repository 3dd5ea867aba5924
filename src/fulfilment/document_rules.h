// Document rules: how an approved warehouse line leaves the system (ERP order, document to a
// folder or to the publisher). Chooses a rule for a line, collects the rules a basket's lines
// name, reads one rule as a DocumentRuleRecord and stamps a rule on a line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"
#include "platform/variant.h"

namespace stovial::fulfilment {

// The rule for the line the recordset stands on, for the basket the header recordset stands on,
// in four levels (office and commodity, office, commodity, neither). At a level a rule listing
// the line's product beats a generic one; among equals the highest DOCUMENTRULEID wins. Returns
// the document type; rule id 0 and "" when no rule applies (the other outputs are left alone).
std::string RetrieveDocTypeIDWH(db::RecordsetPtr& header, db::RecordsetPtr& line, bool& toErp, std::string& orderSeries,
                                std::string& orderType, int32_t& ruleId, bool& toFile);

// Whether the rule applies to the product: a rule without product rows applies to every product
// (matched set to ""), otherwise only to the products it lists (matched set to the product).
bool checkProductsByDocumentRule(const Variant& ruleId, const Variant& productId, Variant& matchedProduct);

// " IS NULL" for Null, "= " and the trimmed text literal, or "=" and the number literal.
std::string SqlEqualsOrIsNull(Variant& value, bool& isText);

// Rule id (decimal text) -> DocumentRuleRecord of every rule the lines name. Leaves the line
// recordset at its end; no query when no line names a rule.
DictionaryPtr CollectAllDocumentRuleDetails(const db::RecordsetPtr& lines);

// The rule row as a DocumentRuleRecord (column name -> value, in column order); empty when none.
DictionaryPtr getDocumentRuleDetails(int32_t ruleId);
// The same from the first row of `rules` with that id; the recordset's position is kept.
DictionaryPtr getDocumentRuleDetailsFromRs(const db::RecordsetPtr& rules, int32_t ruleId);
DictionaryPtr FetchDetailsFromDocumentRuleId(int32_t& ruleId);

// Sets the line's DOCUMENTRULEID to the rule when the line names none and the rule exists. The
// caller saves the line.
void UpdateBusinessRuleDetailsToLine(int32_t ruleId, db::RecordsetPtr& line);

}  // namespace stovial::fulfilment
