// Ferrol.Product, Ferrol.Property and Ferrol.UNSPSC: the catalog database of the site (tables
// PRODUCT, COMMODITY, UNSPSC and the catalog's PROPERTY).
#include "suite/interfaces/catalog.h"

#include <cctype>

#include "platform/automation.h"
#include "platform/db/statements.h"
#include "platform/text.h"
#include "suite/call_rows.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

constexpr const char* kCatalogSource = "Ferrol.Product";
constexpr int32_t kCatalogError = static_cast<int32_t>(0x80040E21);

[[noreturn]] void fail(const char* source, const std::string& text) {
  throw AutomationError(kCatalogError, source, text);
}

// A forward-only cursor over rows already in memory. It stands on the first row at once, and
// values are found by position, so every row needs at least as many values as there are names.
class CatalogResultSet : public ICatalogResultSet {
 public:
  CatalogResultSet(std::vector<std::string> names, std::vector<std::vector<Variant>> rows, std::string nextPageKey = {})
      : names_(std::move(names)), rows_(std::move(rows)), next_(std::move(nextPageKey)) {}

  bool Eof() const override { return position_ >= rows_.size(); }
  void MoveNext() override {
    if (Eof()) throw AutomationError(3021, "CatalogResultSet", "Either BOF or EOF is True");
    ++position_;
  }
  // The name is checked before the position: an unknown name raises 3265 even past the last row,
  // while a known one raises 3021 there.
  Variant Fields(const std::string& name) const override {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (!equalsNoCase(names_[i], name)) continue;
      if (Eof()) throw AutomationError(3021, "CatalogResultSet", "Either BOF or EOF is True");
      return rows_[position_][i];
    }
    throw AutomationError(3265, "CatalogResultSet", "Item cannot be found in the collection: " + name);
  }
  std::vector<std::string> FieldNames() const override { return names_; }
  int32_t RecordCount() const override { return static_cast<int32_t>(rows_.size()); }
  std::string NextPageKey() const override { return next_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<Variant>> rows_;
  size_t position_ = 0;
  std::string next_;
};

// Names that pass are pasted into SQL, where a "?" mark cannot stand for a column. "UNIT_CODE"
// passes; "2ND", "A B" and an empty text do not.
bool isIdentifier(std::string_view s) {
  // The cast is needed because isalpha and isalnum are undefined for negative char values.
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::vector<std::string> columnList(const std::string& columns) {
  std::vector<std::string> names;
  std::string current;
  // The comma added at the end closes the last name, so no separate step is needed after the loop.
  // "A, ,B" gives A and B, since blank pieces are skipped.
  for (char c : columns + ",") {
    if (c != ',') {
      current += c;
      continue;
    }
    std::string name = trimBlanks(current);
    current.clear();
    if (name.empty()) continue;
    if (!isIdentifier(name)) fail(kCatalogSource, "Not a column name: " + name);
    names.push_back(name);
  }
  // A list of nothing but commas and blanks is refused, as the SELECT needs at least one column.
  if (names.empty()) fail(kCatalogSource, "No columns are named");
  return names;
}

// From an array only the first element counts, wherever its lower bound lies; an empty array, Null
// and Empty give an empty text.
std::string firstCode(const Variant& codes) {
  if (codes.isArray()) {
    const VariantArray& a = codes.array();
    return a.empty() ? std::string() : a.at(a.lowerBound()).toText();
  }
  return codes.isNull() || codes.isEmpty() ? std::string() : codes.toText();
}

// GetProduct uses this order twice, for the SELECT and for naming the values, so one entry here
// both reads a column and publishes it under its key.
constexpr const char* kProductColumns[] = {
    "PRODUCTID",    "PRODUCTDESCRIPTION",     "COMMODITYCODE",     "UNITCODE", "PARTNUMBER", "BUYFROMPARTNUMBER",
    "MANUFACTURER", "PRODUCTEFFECTIVITYDATE", "PRODUCTEXPIRYDATE", "DISABLED", "UNSPSCCode"};

class Product : public IProduct {
 public:
  explicit Product(SitePtr site) : site_(std::move(site)) {}

  // A missing product is an error here, whereas GetManufacturer answers an empty text for it.
  CollectionPtr GetProduct(int32_t& productId) override {
    return inCall(*this, [&]() -> CollectionPtr {
      std::string sql = "SELECT ";
      for (size_t i = 0; i < std::size(kProductColumns); ++i) sql += (i ? ", " : "") + std::string(kProductColumns[i]);
      sql += " FROM PRODUCT WHERE PRODUCTID = ?";
      auto result = query(sql, {Variant(productId)});
      if (result.rows.empty())
        throw AutomationError(kProductNotInCatalog, kCatalogSource,
                              "The product " + std::to_string(productId) + " is not in the catalog");
      auto fields = Collection::create();
      for (size_t i = 0; i < std::size(kProductColumns); ++i) fields->Add(result.rows[0][i], kProductColumns[i]);
      return fields;
    });
  }

  CatalogResultSetPtr QueryCommodity(const Variant&, const std::string&, int32_t, const Variant& commodityCodes,
                                     const std::string&) override {
    return inCall(*this, [&]() -> CatalogResultSetPtr {
      auto result =
          query("SELECT COMMODITYCODE, COMMODITYDESCRIPTION, PROPERTYGROUPID FROM COMMODITY WHERE COMMODITYCODE = ?",
                {Variant(trimBlanks(firstCode(commodityCodes)))});
      // The names must follow the order of the SELECT; no match gives a result set that is at its
      // end from the start.
      return std::make_shared<CatalogResultSet>(
          std::vector<std::string>{"COMMODITYCODE", "COMMODITYDESCRIPTION", "PROPERTYGROUPID"}, std::move(result.rows));
    });
  }

  std::string GetManufacturer(int32_t& productId) override {
    return inCall(*this, [&]() -> std::string {
      auto result = query("SELECT MANUFACTURER FROM PRODUCT WHERE PRODUCTID = ?", {Variant(productId)});
      Variant v = cell(result, 0, "MANUFACTURER");
      return v.isNull() ? std::string() : v.toText();
    });
  }

  // Builds the statement from checked names, the caller's condition and the limit. Columns
  // "PRODUCTID, UNITCODE", condition "DISABLED = 0", a blank key column and limit 10 give: SELECT
  // PRODUCTID, UNITCODE FROM PRODUCT WHERE (DISABLED = 0) ORDER BY PRODUCTID LIMIT 10.
  CatalogResultSetPtr QueryProducts(const Variant&, const std::string&, int32_t rowLimit, const std::string& columns,
                                    const std::string&, const std::string& keyColumn,
                                    const std::string& condition) override {
    return inCall(*this, [&]() -> CatalogResultSetPtr {
      std::vector<std::string> names = columnList(columns);
      std::string key = trimBlanks(keyColumn).empty() ? std::string("PRODUCTID") : trimBlanks(keyColumn);
      if (!isIdentifier(key)) fail(kCatalogSource, "Not a column name: " + key);
      std::string sql = "SELECT ";
      for (size_t i = 0; i < names.size(); ++i) sql += (i ? ", " : "") + names[i];
      sql += " FROM PRODUCT";
      if (!trimBlanks(condition).empty()) sql += " WHERE (" + condition + ")";
      sql += " ORDER BY " + key;
      // A limit of zero or less reads every matching product.
      if (rowLimit > 0) sql += " LIMIT " + std::to_string(rowLimit);
      // The condition is SQL text by contract; it may add conditions, never a statement.
      if (db::splitStatements(sql).size() != 1) fail(kCatalogSource, "The product condition is not one condition");
      auto result = query(sql, {});
      return std::make_shared<CatalogResultSet>(std::move(names), std::move(result.rows));
    });
  }

 private:
  db::QueryResult query(std::string_view sql, const std::vector<Variant>& params) {
    return readForCall(site_->catalogConnectionString(), sql, params);
  }

  SitePtr site_;
};

constexpr int32_t kDefaultPageSize = 50;

class Property : public IProperty {
 public:
  explicit Property(SitePtr site) : site_(std::move(site)) {}

  // Pages through the properties by id. One row more than the page is read to learn whether
  // another page follows: with page size 2 and ids 1, 2 and 3 the caller gets 1 and 2 and the next
  // key "3", and passing "3" back starts at that row because the test is >=.
  CatalogResultSetPtr QueryProperties(const Variant&, const std::string& startKey, int32_t pageSize, const Variant&,
                                      const std::string&) override {
    return inCall(*this, [&]() -> CatalogResultSetPtr {
      int32_t size = pageSize > 0 ? pageSize : kDefaultPageSize;
      int32_t start = 0;
      if (!trimBlanks(startKey).empty()) start = Variant(trimBlanks(startKey)).toInt32();
      // Property rows are read without readForCall, so they are not among the rows it keeps for
      // the call.
      auto result =
          readStatement(site_->catalogConnectionString(),
                        "SELECT PROPERTYID, PROPERTYNAME, DATATYPE, DEFAULTVALUE, MANDATORY FROM PROPERTY WHERE "
                        "PROPERTYID >= ? ORDER BY PROPERTYID LIMIT " +
                            std::to_string(size + 1),
                        {Variant(start)});
      // An empty next key means that this is the last page.
      std::string next;
      if (result.rows.size() > static_cast<size_t>(size)) {
        // The key has to be taken before resize drops the row that holds it.
        next = result.rows[static_cast<size_t>(size)][0].toText();
        result.rows.resize(static_cast<size_t>(size));
      }
      return std::make_shared<CatalogResultSet>(
          std::vector<std::string>{"PropertyID", "PropertyName", "DataType", "DefaultValue", "Mandatory"},
          std::move(result.rows), next);
    });
  }

 private:
  SitePtr site_;
};

class Unspsc : public IUnspsc {
 public:
  explicit Unspsc(SitePtr site) : site_(std::move(site)) {}

  std::string GetDescription(std::string& code) override {
    return inCall(*this, [&]() -> std::string {
      auto result = readForCall(site_->catalogConnectionString(), "SELECT DESCRIPTION FROM UNSPSC WHERE UNSPSCCODE = ?",
                                {Variant(trimBlanks(code))});
      Variant v = cell(result, 0, "DESCRIPTION");
      // An unknown code and a code without a description both give an empty text.
      return v.isNull() ? std::string() : v.toText();
    });
  }

 private:
  SitePtr site_;
};

}  // namespace

// Each factory captures the same site, so objects of the three classes share it while every
// created object is new.
void registerCatalog(Host& host, SitePtr site) {
  host.registry().add(kProductProgId, TransactionAttribute::None, [site] { return std::make_shared<Product>(site); });
  host.registry().add(kPropertyProgId, TransactionAttribute::None, [site] { return std::make_shared<Property>(site); });
  host.registry().add(kUnspscProgId, TransactionAttribute::None, [site] { return std::make_shared<Unspsc>(site); });
}

}  // namespace stovial::suite
