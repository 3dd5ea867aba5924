// The catalog components: Ferrol.Product, Ferrol.Property and Ferrol.UNSPSC, and the result
// sets they hand back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dictionary.h"
#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kProductProgId = "Ferrol.Product";
inline constexpr const char* kPropertyProgId = "Ferrol.Property";
inline constexpr const char* kUnspscProgId = "Ferrol.UNSPSC";

// The error GetProduct raises for a product the catalog does not hold (any longer).
inline constexpr int32_t kProductNotInCatalog = static_cast<int32_t>(0x80040E22);

// Rows of a catalog query, read front to back.
class ICatalogResultSet : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "CatalogResultSet";
  std::string typeName() const override { return kTypeName; }
  virtual bool Eof() const = 0;  // past the last row (the member EOF)
  virtual void MoveNext() = 0;
  // The named field of the current row (case-insensitive); 3265 when there is no such field,
  // 3021 past the last row.
  virtual Variant Fields(const std::string& name) const = 0;
  virtual std::vector<std::string> FieldNames() const = 0;
  virtual int32_t RecordCount() const = 0;
  // The start key of the next page; "" after the last page.
  virtual std::string NextPageKey() const = 0;
};

using CatalogResultSetPtr = std::shared_ptr<ICatalogResultSet>;

class IProduct : public Component {
 public:
  static constexpr const char* kTypeName = "Product";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // The product's fields keyed by column name (COMMODITYCODE, UNITCODE, PARTNUMBER,
  // BUYFROMPARTNUMBER, PRODUCTDESCRIPTION, PRODUCTEFFECTIVITYDATE, PRODUCTEXPIRYDATE, DISABLED,
  // UNSPSCCode, ...). An unknown product fails with kProductNotInCatalog.
  virtual CollectionPtr GetProduct(int32_t& productId) = 0;
  // The commodity's row (PROPERTYGROUPID) for the first code of `commodityCodes` (an array or a
  // text); no row for an unknown commodity. The context, filter texts and count are not used.
  virtual CatalogResultSetPtr QueryCommodity(const Variant& context, const std::string& filter, int32_t count,
                                             const Variant& commodityCodes, const std::string& options) = 0;
  virtual std::string GetManufacturer(int32_t& productId) = 0;
  // Products matching `condition` (SQL text over the product table, as the catalog database
  // reads it), with the listed columns, at most `rowLimit` rows in product order.
  virtual CatalogResultSetPtr QueryProducts(const Variant& context, const std::string& filter, int32_t rowLimit,
                                            const std::string& columns, const std::string& options,
                                            const std::string& keyColumn, const std::string& condition) = 0;
};

class IProperty : public Component {
 public:
  static constexpr const char* kTypeName = "Property";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // One page of property definitions (field PropertyName, ...) in name order, starting at
  // `startKey` ("" for the first page); NextPageKey names the next page.
  virtual CatalogResultSetPtr QueryProperties(const Variant& context, const std::string& startKey, int32_t pageSize,
                                              const Variant& filter, const std::string& options) = 0;
};

class IUnspsc : public Component {
 public:
  static constexpr const char* kTypeName = "UNSPSC";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // The description of a classification code; "" when unknown.
  virtual std::string GetDescription(std::string& code) = 0;
};

// The interfaces' own type libraries, under their ProgIDs, for late-bound calls through them.
const TypeLibrary& productTypeLibrary();
const TypeLibrary& propertyTypeLibrary();
const TypeLibrary& unspscTypeLibrary();

}  // namespace stovial::suite
