// Small programmable fakes of the suite's components, for tests that need exact control over
// what a component answers. Each keeps its answers in a shared state the test edits.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "suite/interfaces/business_partner.h"
#include "suite/interfaces/catalog.h"
#include "suite/interfaces/configuration.h"
#include "suite/interfaces/membership.h"
#include "suite/interfaces/text_service.h"
#include "suite/interfaces/user.h"

namespace stovial::testing {

struct FakeUserRecord {
  std::string prefix = "AL";
  int32_t businessPartnerId = -1;
  std::string office = "Main Office";
  int32_t propertyGroupId = 0;
  std::string shipToContact, costCenter, warehouseCode;
  std::string emailAddress;
  // Membership side.
  int32_t memberAddressId = 0;
  int32_t memberBusinessPartnerId = 0;
  bool requisitionRight = true;
  bool requisitionAdminRight = false;
  std::string locale = "1033";
};

struct FakeProductRecord {
  std::string commodity, unit, partNumber, buyFromPartNumber, description;
};

struct FakeOffice {
  Variant addressId = Variant::null();
  Variant propertyGroupId = Variant::null();
};

struct SentMail {
  std::string recipient, sender, subject, body;
};

// Everything the fakes answer, and what they were asked.
struct FakeSuiteState {
  // application/section/key -> value, e.g. {"Tandrel/CONNECTIONS/TandrelConnection_ConnectionString", ...}
  std::map<std::string, std::string> configuration;
  std::map<std::string, FakeUserRecord> users;
  std::map<std::string, FakeOffice> offices;
  std::map<std::string, int32_t> commodityGroups;  // commodity code -> PROPERTYGROUPID (0 for Null)
  std::map<int32_t, int32_t> partnerAddresses;     // business partner -> address id
  std::map<int32_t, std::string> partnerNames;
  std::map<int32_t, FakeProductRecord> products;  // GetProduct of an id not listed fails
  std::map<std::string, std::string> texts;       // "locale/label" -> text
  std::vector<std::string> calls;                 // "Component.Member(argument)" in call order
  std::vector<SentMail> mails;                    // Vorlith.User.SendMail, in call order
  // Dunmere.User's AdminOffices and AdminUsers, and Dunmere.Members' "adminoffice = X" answers.
  Variant adminOffices = Variant(VariantArray());
  Variant adminUsers = Variant(VariantArray());
  std::map<std::string, std::vector<std::string>> officeMembers;  // an office not listed: Nothing
  std::vector<std::string> searches;                              // the filters Search was given
  FakeUserRecord& user(const std::string& id) { return users[id]; }
};
using FakeSuiteStatePtr = std::shared_ptr<FakeSuiteState>;

// Registers the configuration, membership user, user, business partner and product fakes, and
// puts a text service answering from `texts` into the host's Application object.
void registerFakeSuite(Host& host, const FakeSuiteStatePtr& state);

// A catalog result set over fixed rows.
class FakeCatalogResultSet : public suite::ICatalogResultSet {
 public:
  FakeCatalogResultSet(std::vector<std::string> names, std::vector<std::vector<Variant>> rows)
      : names_(std::move(names)), rows_(std::move(rows)) {}
  bool Eof() const override { return position_ >= rows_.size(); }
  void MoveNext() override { ++position_; }
  Variant Fields(const std::string& name) const override;
  std::vector<std::string> FieldNames() const override { return names_; }
  int32_t RecordCount() const override { return static_cast<int32_t>(rows_.size()); }
  std::string NextPageKey() const override { return ""; }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<Variant>> rows_;
  size_t position_ = 0;
};

}  // namespace stovial::testing
