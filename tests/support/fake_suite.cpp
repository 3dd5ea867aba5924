/*
 * Answers the suite's interfaces from one FakeSuiteState that the test and the fakes share by
 * pointer. Lookups happen at call time, so an edit to the state shows in the next answer, even
 * from an object created earlier. Some calls also write to the state: searches, mails and selected
 * calls are recorded for the test to check. What a fake remembers for itself, such as the selected
 * application or the logged-on user, belongs to that one object.
 */
#include "support/fake_suite.h"

#include "platform/db/recordset.h"
#include "platform/text.h"

namespace stovial::testing {

namespace {

class FakeSite : public suite::ISiteInfo {
 public:
  std::string ConfigDir() const override { return "/sites/main"; }
};

// The last selection made, by application, scope or file, becomes the first part of the lookup
// key. After SelectScope(3), GetValue("A", "B") reads "scope3/A/B"; after LoadFile it reads
// "site/A/B", whatever file was named.
class FakeConfiguration : public suite::IConfiguration {
 public:
  explicit FakeConfiguration(FakeSuiteStatePtr s) : s_(std::move(s)) {}
  void SelectApplication(const std::string& application, int32_t) override { application_ = application; }
  void SelectScope(int32_t scope) override { application_ = "scope" + std::to_string(scope); }
  Variant GetValue(const std::string& section, const std::string& key) override {
    auto it = s_->configuration.find(application_ + "/" + section + "/" + key);
    // A key that is not listed gives Empty and raises nothing, so a test sees a forgotten setting
    // only through what the caller does with Empty.
    return it == s_->configuration.end() ? Variant() : Variant(it->second);
  }
  DictionaryPtr GetSites(const std::string&) override {
    auto sites = Dictionary::create();
    sites->Add("main", Variant(std::make_shared<FakeSite>()));
    return sites;
  }
  void LoadFile(const std::string&) override { application_ = "site"; }
  std::string GetBaseFolder() override { return "/base"; }

 private:
  FakeSuiteStatePtr s_;
  std::string application_;
};

class FakeMembershipUser : public suite::IMembershipUser {
 public:
  explicit FakeMembershipUser(FakeSuiteStatePtr s) : s_(std::move(s)) {}
  void LoadConfiguration(const std::string&) override {}
  // Succeeds for any id present in users and ignores the other two arguments. user_ changes only
  // on success, so a failed logon leaves the earlier user in place.
  void Logon(std::string& user, std::string&, std::string&) override {
    if (!s_->users.count(user)) throw AutomationError(suite::kUnknownMember, "Dunmere.User", "Unknown user " + user);
    user_ = user;
  }
  std::string Locale() override { return record().locale; }
  int32_t AddressID() override { return record().memberAddressId; }
  std::string Office() override { return record().office; }
  int32_t BusinessPartnerID() override { return record().memberBusinessPartnerId; }
  bool RequisitionRight() override { return record().requisitionRight; }
  bool RequisitionAdminRight() override { return record().requisitionAdminRight; }
  std::string RequisitionPrefix() override { return record().prefix; }
  std::string FirstName() override { return user_; }
  std::string LastName() override { return user_; }
  int16_t DateFormat() override { return 0; }
  Variant AdminOffices() override { return s_->adminOffices; }
  Variant AdminUsers() override { return s_->adminUsers; }

 private:
  // operator[] adds a default record when the id is absent. Before a Logon user_ is "", so the
  // properties then answer from a default record stored under "".
  FakeUserRecord& record() { return s_->users[user_]; }
  FakeSuiteStatePtr s_;
  std::string user_;
};

class FakeMembers : public suite::IMembers {
 public:
  explicit FakeMembers(FakeSuiteStatePtr s) : s_(std::move(s)) {}
  // Understands one filter form, "adminoffice = X", and looks at the first element only when given
  // an array. "adminoffice = Leeds" loses its 14-character prefix, and "Leeds" is looked up in
  // officeMembers. An office listed with no members gives a recordset without rows, while an
  // unlisted office or another filter gives Nothing.
  Variant Search(int32_t, const Variant& filters, const std::string&) override {
    const std::string filter = filters.isArray() ? filters.array().at(0).toText() : filters.toText();
    // Recorded before the filter is examined, so searches also holds the filters that are answered
    // with Nothing.
    s_->searches.push_back(filter);
    const std::string prefix = "adminoffice = ";
    if (filter.rfind(prefix, 0) != 0) return Variant::nothing();
    auto found = s_->officeMembers.find(filter.substr(prefix.size()));
    if (found == s_->officeMembers.end()) return Variant::nothing();
    std::vector<std::vector<Variant>> rows;
    for (const auto& id : found->second) rows.push_back({Variant(id)});
    db::FieldInfo cn;
    cn.name = "cn";
    cn.kind = db::ColumnKind::Text;
    return Variant(db::Recordset::fabricate({cn}, std::move(rows)));
  }

 private:
  FakeSuiteStatePtr s_;
};

// Lookups by user id go through operator[], so an unknown user gets the defaults of FakeUserRecord
// (prefix "AL", business partner -1) and is added to users. From then on FakeMembershipUser::Logon
// accepts that id as well; a test of an unknown member must not ask for the user's details first.
class FakeUser : public suite::IUser {
 public:
  explicit FakeUser(FakeSuiteStatePtr s) : s_(std::move(s)) {}
  std::string GetRequisitionerPrefix(const std::string& u) override { return s_->users[u].prefix; }
  int32_t GetBusinessPartnerID(const std::string& u) override { return s_->users[u].businessPartnerId; }
  std::string GetOffice(const std::string& u) override { return s_->users[u].office; }
  DictionaryPtr GetOfficeDetails(const std::string& office) override {
    // Logged on each call, so a test can count how often the component really asks and how often
    // it uses a value it kept.
    s_->calls.push_back("Vorlith.User.GetOfficeDetails(" + office + ")");
    auto details = Dictionary::create();
    // An office that is not listed is added with its defaults, so both details come back as Null.
    const FakeOffice& o = s_->offices[office];
    details->Add("ADDRESSID", o.addressId);
    details->Add("PROPERTYGROUPID", o.propertyGroupId);
    return details;
  }
  int32_t GetPropertyGroupID(const std::string& u) override { return s_->users[u].propertyGroupId; }
  std::string GetShipToContact(const std::string& u) override { return s_->users[u].shipToContact; }
  std::string GetCostCenter(const std::string& u) override { return s_->users[u].costCenter; }
  std::string GetWarehouseCode(const Variant& u) override { return s_->users[u.toText()].warehouseCode; }
  std::string GetApproverID(const std::string& u) override { return u; }
  std::string GetGivenName(const std::string& u) override { return u; }
  std::string GetEmailAddress(const std::string& u) override { return s_->users[u].emailAddress; }
  int16_t GetNumberFormat(const std::string&) override { return 1; }
  DictionaryPtr GetWarehouses() override { return Dictionary::create(); }
  DictionaryPtr GetWarehouse(std::string&) override { return Dictionary::create(); }
  DictionaryPtr GetWorkCenter(std::string&) override { return Dictionary::create(); }
  bool IsOutOfOffice(const std::string&) override { return false; }
  std::string GetSubstitute(const std::string&) override { return ""; }
  Variant SubstituteNotice(const std::string&) override { return Variant(); }
  Variant SendMail(const std::string& recipient, const std::string& sender, const std::string& subject,
                   const std::string& body) override {
    // Nothing is sent; the mail is only kept in call order for the test to inspect.
    s_->mails.push_back({recipient, sender, subject, body});
    return Variant();
  }

 private:
  FakeSuiteStatePtr s_;
};

class FakeBusinessPartner : public suite::IBusinessPartner {
 public:
  explicit FakeBusinessPartner(FakeSuiteStatePtr s) : s_(std::move(s)) {}
  std::string GetName(const Variant& id) override { return s_->partnerNames[id.toInt32()]; }
  int32_t GetAddressID(int32_t& id) override {
    s_->calls.push_back("Vorlith.BusinessPartner.GetAddressID(" + std::to_string(id) + ")");
    // find, unlike operator[], leaves the map unchanged; a partner that is not listed has address
    // 0.
    auto it = s_->partnerAddresses.find(id);
    return it == s_->partnerAddresses.end() ? 0 : it->second;
  }
  Variant GetAddress(int32_t&) override { return Variant::nothing(); }
  std::string GetISOCountryCode(std::string& code) override { return code; }

 private:
  FakeSuiteStatePtr s_;
};

class FakeProduct : public suite::IProduct {
 public:
  explicit FakeProduct(FakeSuiteStatePtr s) : s_(std::move(s)) {}
  // The strict one among the lookups: an id that is not listed raises an error where the user fake
  // would answer with defaults. The values are added under string keys, which callers use to fetch
  // them.
  CollectionPtr GetProduct(int32_t& id) override {
    auto it = s_->products.find(id);
    if (it == s_->products.end())
      throw AutomationError(static_cast<int32_t>(0x80040E14), "Ferrol.Product", "No product " + std::to_string(id));
    auto product = Collection::create();
    product->Add(Variant(it->second.commodity), "COMMODITYCODE");
    product->Add(Variant(it->second.unit), "UNITCODE");
    product->Add(Variant(it->second.partNumber), "PARTNUMBER");
    product->Add(Variant(it->second.buyFromPartNumber), "BUYFROMPARTNUMBER");
    product->Add(Variant(it->second.description), "PRODUCTDESCRIPTION");
    return product;
  }
  suite::CatalogResultSetPtr QueryCommodity(const Variant&, const std::string&, int32_t, const Variant& codes,
                                            const std::string&) override {
    std::string code = codes.isArray() ? codes.array().at(0).toText() : codes.toText();
    std::vector<std::vector<Variant>> rows;
    auto it = s_->commodityGroups.find(code);
    // Three outcomes are possible. With commodityGroups {"A1": 7, "B2": 0}, "A1" gives one row
    // holding 7, "B2" gives one row holding Null, and any other code gives no row, so Eof() is
    // true at once.
    if (it != s_->commodityGroups.end()) rows.push_back({it->second ? Variant(it->second) : Variant::null()});
    return std::make_shared<FakeCatalogResultSet>(std::vector<std::string>{"PROPERTYGROUPID"}, rows);
  }
  std::string GetManufacturer(int32_t&) override { return ""; }
  suite::CatalogResultSetPtr QueryProducts(const Variant&, const std::string&, int32_t, const std::string&,
                                           const std::string&, const std::string&, const std::string&) override {
    return std::make_shared<FakeCatalogResultSet>(std::vector<std::string>{}, std::vector<std::vector<Variant>>{});
  }

 private:
  FakeSuiteStatePtr s_;
};

class FakeTextService : public suite::ITextService {
 public:
  explicit FakeTextService(FakeSuiteStatePtr s) : s_(std::move(s)) {}
  std::string GetText(const std::string& label, const std::string& locale) override {
    // The locale comes first in the key, the reverse of the parameter order: GetText("Total",
    // "1033") reads "1033/Total". A missing text is "".
    auto it = s_->texts.find(locale + "/" + label);
    return it == s_->texts.end() ? "" : it->second;
  }

 private:
  FakeSuiteStatePtr s_;
};

}  // namespace

// Matches the column name in any letter case and returns the value at the same index of the
// current row, so each row needs a value for every name, in the order of names_.
Variant FakeCatalogResultSet::Fields(const std::string& name) const {
  // Must come before the row is indexed, since position_ may lie past the last row. Both error
  // paths rely on raiseRuntimeError not returning.
  if (Eof()) raiseRuntimeError(3021);
  for (size_t i = 0; i < names_.size(); ++i)
    if (equalsNoCase(names_[i], name)) return rows_[position_][i];
  raiseRuntimeError(3265, name);
}

// The factories capture the shared pointer by value, which keeps the state alive as long as the
// registry holds them. Each factory call makes a new fake on the same state, but the text service
// is a single object kept in the Application.
void registerFakeSuite(Host& host, const FakeSuiteStatePtr& state) {
  auto& r = host.registry();
  r.add(suite::kConfigurationProgId, TransactionAttribute::None,
        [state] { return std::make_shared<FakeConfiguration>(state); });
  r.add(suite::kMembershipUserProgId, TransactionAttribute::None,
        [state] { return std::make_shared<FakeMembershipUser>(state); });
  r.add(suite::kMembersProgId, TransactionAttribute::None, [state] { return std::make_shared<FakeMembers>(state); });
  r.add(suite::kUserProgId, TransactionAttribute::Supports, [state] { return std::make_shared<FakeUser>(state); });
  r.add(suite::kBusinessPartnerProgId, TransactionAttribute::Supports,
        [state] { return std::make_shared<FakeBusinessPartner>(state); });
  r.add(suite::kProductProgId, TransactionAttribute::Supports,
        [state] { return std::make_shared<FakeProduct>(state); });
  host.application()->SetValue(suite::kTextServiceName, Variant(std::make_shared<FakeTextService>(state)));
}

}  // namespace stovial::testing
