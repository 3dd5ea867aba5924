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
  bool reported = false;  // the ERP answered errors: logged, mailed and written back
  std::string heldBack;   // why the set was not offered to the ERP (its back end takes no orders)
  int32_t leftOpen = 0;   // the send attempt that stays open for lines of unknown outcome (0: none)
};

// Places one warehouse order for the set (lines of one basket) in the "VK5" back end of its
// warehouse, one position per line, in three steps: (a) a unit under the basket's lock re-checks
// the set (lines no longer approved or held by an open send attempt leave it; an empty set is
// skipped), reads what the order needs, builds the positions and commits a send attempt; (b) the
// wrapper calls from AddKeyFields through GetRecordsetCreate, with no database work, the answer
// going to the operator log as soon as it is read; (c) a unit under the lock writes the answer
// back and closes the attempt (when (c) fails, a unit of its own records the answer on it). A
// raise in (b) leaves the attempt open and goes on.
//
// An answer with errors closes the attempt for every line: one error-log entry each and one mail
// to the requisitioner (the basket's earlier source-2 entries removed first unless
// `keepEarlierEntries`); lines named by an error get SENDPO 0 with the order number, and an order
// without result rows marks every line SENDPO 0 and TQSID Null. An answer without errors pairs
// each result row of position p with the line placed p-th: a line with exactly one row goes to 25
// with the order's keys; a line without a row or with two, a row naming no placed line and an
// answer with neither rows nor errors keep the lines concerned held by the open attempt, with its
// type-2 entry and an operator log entry. A "VK4" back end is not sent to.
ErpSetOutcome ERPIntegration_SendBasketSetsToErpWH(DictionaryPtr& set, bool keepEarlierEntries = false);

// The write-back of an ordered line: SENDPO 1, the back end and the order's keys, the date sent,
// and the move to 25 with its log row.
void writeBackOrderedLine(const std::string& userId, int32_t requisitionId, int32_t lineNumber, int32_t tqsId,
                          const std::string& order, const std::string& position);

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
