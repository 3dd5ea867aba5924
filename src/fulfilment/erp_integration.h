// The ERP road of warehouse fulfilment: back-end selection (getLdapComponentWH of
// WarehouseUtilities, getLdapComponentForTQSID of ERPIntegration) and the warehouse order of a
// send set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"
#include "platform/variant.h"

namespace stovial::fulfilment {

// The wrapper component id of the back end serving the warehouse: the one its numeric TQSID
// names, else the default. `tqsId` and `generation` ("VK5" or "VK4", upper case) are written on
// success only. No usable back end raises eNoProperTQSLinkedWH; the trap votes abort.
std::string getLdapComponentWH(const std::string& warehouseCode, int32_t& tqsId, std::string& generation);

// The wrapper component id of the "VK5" back end of an integration server; any other
// generation raises eNoProperTQSLinkedWH (no fall-back to the default).
std::string getLdapComponentForTQSID(int32_t tqsId);

// The stock of the item in the user's warehouses that the back end of the warehouse (all of them
// for an empty code) reports: warehouse code to "on hand:net available:economic stock". Nothing
// after an ERP error, which is logged.
DictionaryPtr ERPIntegration_GetStockLookUPWH(const std::string& partNumber, const std::string& unitCode,
                                              const std::string& warehouseCode);

// The OrderLineStatus of an order position (empty when the ERP does not know it); Nothing after
// an ERP error, which is logged.
DictionaryPtr ERPIntegration_WHOrderStatusRetrieval(std::string& orderNumber, int32_t& position, std::string& unitCode,
                                                    int32_t& tqsId);

// What became of an ERP set.
struct ErpSetOutcome {
  bool ordered = false;   // placed without error: the lines are in 25
  bool reported = false;  // the ERP answered errors or no result rows: logged, mailed and written back
  std::string heldBack;   // why the set was not offered to the ERP (its back end takes no orders)
};

// Places one warehouse order for the set (lines of one basket) in the "VK5" back end of its
// warehouse, one position per line, and writes the outcome back on the lines: ordered lines go
// to 25 with the order's keys; lines named by an ERP error get SENDPO 0 with the order number;
// an order without result rows marks every line SENDPO 0 and TQSID Null. ERP errors get one
// error-log entry each and one mail to the requisitioner; the basket's earlier source-2 entries
// are removed first unless `keepEarlierEntries` (an earlier set of the same send reported its
// own). A "VK4" back end is not sent to.
ErpSetOutcome ERPIntegration_SendBasketSetsToErpWH(DictionaryPtr& set, bool keepEarlierEntries = false);

// Fills an order position with the fourteen setters and attaches the order text.
bool BuildInputValuesforOrderWH(Variant& keyFields, const db::RecordsetPtr& header, const db::RecordsetPtr& line,
                                const db::RecordsetPtr& properties, const std::string& orderSeries,
                                const std::string& orderType);

// The order text of the line in the user's language; property rows are read from the
// recordset's current position.
std::string getTextFieldWH(const std::string& userId, const db::RecordsetPtr& header, const db::RecordsetPtr& line,
                           const db::RecordsetPtr& properties);

// A java.util.Date of the calendar date of the text (a date in the server's conventions, else
// YYYYMMDD); Nothing for an empty or Null text. The day is set to 1 first, so no set rolls over.
Variant CreateJavaDate(const Variant& dateText);

}  // namespace stovial::fulfilment
