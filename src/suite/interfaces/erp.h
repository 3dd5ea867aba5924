// The ERP back ends: the back-end selector Tolvard.Selector, the order wrapper
// Gantrex.PellaryOrder, the stock lookups Gantrex.PellaryStockLookup ("VK5") and
// Gantrev.PellaryStockLookupQuellor4 ("VK4"), and the object bridge's date objects. Back-end
// objects, key-field objects and result rows are reached late bound, by member name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/variant.h"

namespace stovial::suite {

inline constexpr const char* kSelectorProgId = "Tolvard.Selector";
inline constexpr const char* kOrderProgId = "Gantrex.PellaryOrder";
inline constexpr const char* kStockLookupProgId = "Gantrex.PellaryStockLookup";
inline constexpr const char* kStockLookupVK4ProgId = "Gantrev.PellaryStockLookupQuellor4";
inline constexpr const char* kJavaDateMoniker = "java:java.util.Date";

class IBackendSelector : public Component {
 public:
  static constexpr const char* kTypeName = "Selector";
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // The back-end object of an integration-server instance: BackendType, BackendProperties (item
  // "componentid") and tqsid.
  virtual Variant GetBackend(int32_t tqsId) = 0;
  virtual Variant GetDefaultBackend() = 0;
};

class IPellaryOrder : public Component {
 public:
  static constexpr const char* kTypeName = "PellaryOrder";
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  virtual Variant StartComponent(const std::string& componentId) = 0;
  // A new, empty key-field object: an order position, or the key of a status query.
  virtual Variant KeyFieldObj() = 0;
  virtual Variant AddKeyFields(Variant& keyFields) = 0;
  virtual Variant SetText(Variant& keyFields, const std::string& text) = 0;
  // Places the order of the positions added (once) and answers its number of result rows. The
  // back end keeps the order with all its positions or nothing of it; an answer with errors (a
  // refused create) has kept nothing.
  virtual int32_t GetSizeCreate(Variant& ignored) = 0;
  // Runs the status query (once) and answers its number of result rows.
  virtual int16_t GetSizeShow() = 0;
  // Errors of the "create" or the "show" request.
  virtual int16_t GetErrorSize(const std::string& request) = 0;
  virtual Variant GetError(int32_t index, int16_t& position, std::string& message, std::string& text1,
                           std::string& text2) = 0;
  // A row with getOrder and getPositionNumber.
  virtual Variant GetRecordsetCreate(int32_t index) = 0;
  // A row with the status getters of the position.
  virtual Variant GetRecordsetShow(int32_t index) = 0;
};

// Both stock lookups: keys setWarehouse, setItem (and setInventoryUnit on "VK5").
class IStockLookup : public Component {
 public:
  static constexpr const char* kTypeName = "PellaryStockLookup";
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  virtual Variant StartComponent(const std::string& componentId) = 0;
  virtual Variant KeyFieldObj() = 0;
  virtual Variant AddKeyFields(Variant& keyFields) = 0;
  virtual int16_t GetSizeShow() = 0;
  virtual int16_t GetErrorSize(const std::string& request) = 0;
  virtual Variant GetError(int32_t index, int16_t& position, std::string& message, std::string& text1,
                           std::string& text2) = 0;
  // A row with getWarehouse and the stock getters of the generation.
  virtual Variant GetRecordset(int32_t index) = 0;
};

// A java.util.Date of the object bridge: created holding the current date and time; the setters
// are lenient as Java's are (a day beyond the month's end rolls into the next month).
class IJavaDate : public Component {
 public:
  static constexpr const char* kTypeName = "Date";
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  virtual Variant setDate(int16_t dayOfMonth) = 0;
  virtual Variant setMonth(int16_t monthFromZero) = 0;
  virtual Variant setYear(int16_t yearFrom1900) = 0;
  // The date it denotes (not a member of the bridge: for the stand-ins reading it).
  virtual DateValue value() const = 0;
};

const TypeLibrary& selectorTypeLibrary();
const TypeLibrary& orderTypeLibrary();
const TypeLibrary& stockLookupTypeLibrary();
const TypeLibrary& javaDateTypeLibrary();

}  // namespace stovial::suite
