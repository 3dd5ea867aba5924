// Vorlith.BusinessPartner: partners, addresses and countries of the suite database.
#include "suite/interfaces/business_partner.h"

#include "platform/automation.h"
#include "platform/db/recordset.h"
#include "platform/text.h"
#include "suite/call_rows.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }

// The address fields in the order the address recordset lists them.
constexpr const char* kAddressFields[] = {"NAME1", "NAME2", "STREET", "POSTALCODE", "CITY", "COUNTRYCODE"};

// Answers lookups from the suite database, each through query. Unknown ids and codes give an empty
// answer, 0 or a recordset without rows, not an error.
class BusinessPartner : public IBusinessPartner {
 public:
  explicit BusinessPartner(SitePtr site) : site_(std::move(site)) {}

  std::string GetName(const Variant& businessPartnerId) override {
    return inCall(*this, [&]() -> std::string {
      // An absent id is answered without touching the database.
      if (businessPartnerId.isNull() || businessPartnerId.isEmpty()) return "";
      auto result =
          query("SELECT NAME FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = ?", {Variant(businessPartnerId.toInt32())});
      return textOf(cell(result, 0, "NAME"));
    });
  }

  int32_t GetAddressID(int32_t& businessPartnerId) override {
    return inCall(*this, [&]() -> int32_t {
      auto result =
          query("SELECT ADDRESSID FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = ?", {Variant(businessPartnerId)});
      Variant v = cell(result, 0, "ADDRESSID");
      // 0 stands both for an unknown partner and for one without an address.
      return v.isNull() ? 0 : v.toInt32();
    });
  }

  Variant GetAddress(int32_t& addressId) override {
    return inCall(*this, [&]() -> Variant {
      auto result = query("SELECT NAME1, NAME2, STREET, POSTALCODE, CITY, COUNTRYCODE FROM ADDRESS WHERE ADDRESSID = ?",
                          {Variant(addressId)});
      std::vector<db::FieldInfo> fields;
      // The fields are declared in the order of the SELECT above, because the values are matched
      // to them by position; a column added to one must be added to the other in the same place.
      for (const char* name : kAddressFields) {
        db::FieldInfo f;
        f.name = name;  // the declared names, whatever case the provider reports
        f.kind = db::ColumnKind::Text;
        fields.push_back(f);
      }
      std::vector<std::vector<Variant>> rows;
      for (const auto& row : result.rows) rows.push_back(row);
      // An unknown address gives a recordset with fields but no rows.
      return Variant(db::Recordset::fabricate(std::move(fields), std::move(rows)));
    });
  }

  std::string GetISOCountryCode(std::string& countryCode) override {
    return inCall(*this, [&]() -> std::string {
      // Only the value bound to the statement is trimmed; the caller's string stays as it is.
      auto result = query("SELECT ISOCODE FROM COUNTRY WHERE COUNTRYCODE = ?", {Variant(trimBlanks(countryCode))});
      return textOf(cell(result, 0, "ISOCODE"));
    });
  }

 private:
  // A statement repeated with the same values in one outermost call answers its first rows again,
  // even if the table has changed since.
  db::QueryResult query(std::string_view sql, const std::vector<Variant>& params) {
    return readForCall(site_->suiteDatabase(), sql, params);
  }

  SitePtr site_;
};

}  // namespace

void registerBusinessPartner(Host& host, SitePtr site) {
  host.registry().add(kBusinessPartnerProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<BusinessPartner>(site); });
}

}  // namespace stovial::suite
