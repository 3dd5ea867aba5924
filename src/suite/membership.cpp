// Dunmere.User and Dunmere.Members: the membership directory, kept in the suite database.
#include "suite/interfaces/membership.h"

#include <optional>

#include "platform/automation.h"
#include "platform/db/recordset.h"
#include "platform/files.h"
#include "platform/text.h"
#include "suite/call_rows.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

constexpr const char* kUserSource = "Dunmere.User";
// The casts are needed because these hex literals exceed the int32_t range; 0x80070005 becomes
// -2147024891. This code is raised by a failed Logon, while kNotLoggedOn is raised by a property
// read when there is no user to answer for.
constexpr int32_t kLogonRefused = static_cast<int32_t>(0x80070005);
constexpr int32_t kNotLoggedOn = static_cast<int32_t>(0x80040E4D);

// A snapshot of one user's row. A NULL column keeps no trace of being NULL: it reads as "", 0 or
// false, so a user without a LOCALEID answers Locale with "0".
struct MemberRecord {
  std::string userId, firstName, lastName, prefix, office;
  int32_t locale = 0, dateFormat = 0, addressId = 0, businessPartnerId = 0;
  bool right = false, adminRight = false;
};

// The Null and Empty tests in these helpers come first so that the conversions run only on a real
// value.
int32_t intOr(const Variant& v, int32_t fallback) { return v.isNull() || v.isEmpty() ? fallback : v.toInt32(); }
std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }
bool flagOf(const Variant& v) { return !(v.isNull() || v.isEmpty()) && v.toBool(); }

// Answers nullopt for an unknown user and leaves the error to the callers, Logon and member(),
// which both raise kUnknownMember. Only the first row is read.
std::optional<MemberRecord> readMember(const Site& site, const std::string& userId) {
  db::QueryResult result = userRow(site, userId);
  if (result.rows.empty()) return std::nullopt;
  MemberRecord r;
  // Taken from the row rather than from the argument, so AdminOffices and AdminUsers later query
  // with the stored spelling of the id.
  r.userId = textOf(cell(result, 0, "USERID"));
  r.firstName = textOf(cell(result, 0, "FIRSTNAME"));
  r.lastName = textOf(cell(result, 0, "LASTNAME"));
  r.locale = intOr(cell(result, 0, "LOCALEID"), 0);
  r.dateFormat = intOr(cell(result, 0, "DATEFORMAT"), 0);
  r.right = flagOf(cell(result, 0, "REQUISITIONRIGHT"));
  r.adminRight = flagOf(cell(result, 0, "REQUISITIONADMINRIGHT"));
  r.prefix = textOf(cell(result, 0, "REQUISITIONPREFIX"));
  r.addressId = intOr(cell(result, 0, "ADDRESSID"), 0);
  r.office = textOf(cell(result, 0, "OFFICEDESCRIPTION"));
  r.businessPartnerId = intOr(cell(result, 0, "BUSINESSPARTNERID"), 0);
  return r;
}

// Turns the first column of a result into an array of texts, in row order; further columns are
// ignored and a NULL becomes "".
Variant textArray(const db::QueryResult& result) {
  std::vector<Variant> items;
  for (const auto& row : result.rows) items.push_back(Variant(textOf(row[0])));
  return Variant(VariantArray(std::move(items)));
}

// The membership user object. After Logon it answers for the logged-on user; before, for the
// host's current user (the setting "user").
class MembershipUser : public IMembershipUser {
 public:
  explicit MembershipUser(SitePtr site) : site_(std::move(site)) {}

  void LoadConfiguration(const std::string& path) override {
    // Must run before Logon. It leaves a logged-on member in place, and if load throws, the
    // configuration held before stays in force.
    return inCall(*this, [&] { configuration_ = SiteConfigurationFile::load(path); });
  }

  void Logon(std::string& userId, std::string& serviceAccount, std::string& password) override {
    return inCall(*this, [&] {
      // Forgetting the earlier user before the checks means that a refused second Logon leaves the
      // object with no user instead of still answering for the first one.
      member_.reset();
      logonTried_ = true;  // from now on the object answers only for a user it logged on
      if (!configuration_)
        throw AutomationError(kLogonRefused, kUserSource, "Logon refused: no membership configuration is loaded");
      const ServiceAccount* account = nullptr;
      // Names are compared without regard to case, and with no break the last match wins. The loop
      // variable must stay a reference, since the pointer kept here outlives the loop.
      for (const auto& a : configuration_->serviceAccounts)
        if (equalsNoCase(a.name, serviceAccount)) account = &a;
      // One message for an unknown account and a wrong password: the answer tells nothing about which.
      if (!account || !passwordMatches(*account, password))
        throw AutomationError(
            kLogonRefused, kUserSource,
            "Logon refused: the membership service account '" + serviceAccount + "' or its password is wrong");
      auto record = readMember(*site_, userId);
      if (!record)
        throw AutomationError(kUnknownMember, kUserSource,
                              "The user '" + userId + "' is not known to the membership directory");
      // Reached only after the configuration, account and user checks have passed, so a failed
      // Logon never stores a record.
      member_ = std::move(record);
    });
  }

  std::string Locale() override { return std::to_string(member().locale); }
  int32_t AddressID() override { return member().addressId; }
  std::string Office() override { return member().office; }
  int32_t BusinessPartnerID() override { return member().businessPartnerId; }
  bool RequisitionRight() override { return member().right; }
  bool RequisitionAdminRight() override { return member().adminRight; }
  std::string RequisitionPrefix() override { return member().prefix; }
  std::string FirstName() override { return member().firstName; }
  std::string LastName() override { return member().lastName; }
  // Converted through Variant instead of a plain cast, which would silently drop the high bits and
  // turn 65537 into 1.
  int16_t DateFormat() override { return Variant(member().dateFormat).toInt16(); }

  // Needs only a user id, not a directory record: a host user without a row gets the result of the
  // query here, whereas the property getters raise kUnknownMember.
  Variant AdminOffices() override {
    return inCall(*this, [&]() -> Variant {
      std::string user = subjectUser();
      // Bounds 0 to -1 make an array without elements, so a caller looping from lower to upper
      // bound does nothing. No user is not an error here.
      if (user.empty()) return Variant(VariantArray::withBounds(0, -1));
      return textArray(readStatement(
          site_->suiteDatabase(),
          "SELECT OFFICEDESCRIPTION FROM ADMINOFFICE WHERE USERID = ? ORDER BY OFFICEDESCRIPTION", {Variant(user)}));
    });
  }

  Variant AdminUsers() override {
    return inCall(*this, [&]() -> Variant {
      std::string user = subjectUser();
      if (user.empty()) return Variant(VariantArray::withBounds(0, -1));
      return textArray(readStatement(
          site_->suiteDatabase(),
          "SELECT ADMINISTEREDUSERID FROM ADMINUSER WHERE USERID = ? ORDER BY ADMINISTEREDUSERID", {Variant(user)}));
    });
  }

 private:
  // Picks whom the object answers for: the loaded member, then nobody if a Logon was tried and
  // failed, then the host's "user" setting. "" means nobody, which is also the answer when there
  // is no current host.
  std::string subjectUser() const {
    if (member_) return member_->userId;
    if (logonTried_) return "";
    Host* host = Host::currentOrNull();
    return host ? host->setting("user") : std::string();
  }

  // Loads the record on the first property read and keeps it. From then on a changed host setting
  // has no effect on this object until Logon replaces the member. A failed load stores nothing, so
  // the next read tries again.
  const MemberRecord& member() {
    if (member_) return *member_;
    // The explicit reference return type matters: a deduced one would yield a copy, and member()
    // would return a reference to a temporary.
    return inCall(*this, [&]() -> const MemberRecord& {
      std::string user = subjectUser();
      if (user.empty()) throw AutomationError(kNotLoggedOn, kUserSource, "The membership user object is not logged on");
      auto record = readMember(*site_, user);
      if (!record)
        throw AutomationError(kUnknownMember, kUserSource,
                              "The user '" + user + "' is not known to the membership directory");
      member_ = std::move(record);
      return *member_;
    });
  }

  SitePtr site_;
  std::optional<SiteConfigurationFile> configuration_;
  std::optional<MemberRecord> member_;
  bool logonTried_ = false;
};

// Dunmere.Members: searches of the directory by "attribute = value" filters. The value, everything
// after the first "=" without its surrounding blanks, is bound as a literal.
class Members : public IMembers {
 public:
  explicit Members(SitePtr site) : site_(std::move(site)) {}

  // Scope and attributes are ignored; whatever the caller asks for, the rows carry only "cn".
  Variant Search(int32_t, const Variant& filters, const std::string&) override {
    return inCall(*this, [&]() -> Variant {
      std::string filter;
      if (filters.isArray()) {
        const VariantArray& a = filters.array();
        // An empty list of filters finds nothing and skips the database. Otherwise only the first
        // element is used, read at the array's own lower bound because that need not be 0.
        if (a.empty()) return Variant::nothing();
        filter = a.at(a.lowerBound()).toText();
      } else {
        filter = filters.toText();
      }
      auto eq = filter.find('=');
      if (eq == std::string::npos)
        throw AutomationError(static_cast<int32_t>(0x80072020), "Dunmere.Members",
                              "The search filter must have the form 'attribute = value': " + filter);
      // For "Office = A=B" the attribute becomes "office" and the value "A=B". A filter starting
      // with "=" gives an empty attribute, which the last branch refuses.
      std::string attribute = lowerCase(trimBlanks(filter.substr(0, eq)));
      Variant value(trimBlanks(filter.substr(eq + 1)));
      std::string sql;
      // The attribute only selects one of these fixed statements and never enters the SQL text; a
      // new searchable attribute needs its own branch.
      if (attribute == "adminoffice")
        sql = "SELECT USERID FROM SUITEUSER WHERE OFFICEDESCRIPTION = ? ORDER BY USERID";  // the office's members
      else if (attribute == "office")
        sql = "SELECT USERID FROM SUITEUSER WHERE OFFICEDESCRIPTION = ? ORDER BY USERID";
      else if (attribute == "cn")
        sql = "SELECT USERID FROM SUITEUSER WHERE USERID = ? ORDER BY USERID";
      else if (attribute == "mail")
        sql = "SELECT USERID FROM SUITEUSER WHERE EMAIL = ? ORDER BY USERID";
      else
        throw AutomationError(static_cast<int32_t>(0x80072020), "Dunmere.Members",
                              "The directory cannot be searched by '" + attribute + "'");
      auto result = readStatement(site_->suiteDatabase(), sql, {value});
      // No match answers Nothing instead of an empty recordset, so callers must test for it before
      // reading fields.
      if (result.rows.empty()) return Variant::nothing();
      std::vector<std::vector<Variant>> rows;
      // Each row holds exactly one value, to match the single field "cn" described below.
      for (const auto& row : result.rows) rows.push_back({Variant(textOf(row[0]))});
      db::FieldInfo cn;
      cn.name = "cn";
      cn.kind = db::ColumnKind::Text;
      return Variant(db::Recordset::fabricate({cn}, std::move(rows)));
    });
  }

 private:
  SitePtr site_;
};

}  // namespace

void registerMembership(Host& host, SitePtr site) {
  // The factory makes a new object per call, which keeps one caller's logon state apart from
  // another's. Capturing site by value lets the factory outlive this function's parameter.
  host.registry().add(kMembershipUserProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<MembershipUser>(site); });
  host.registry().add(kMembersProgId, TransactionAttribute::None, [site] { return std::make_shared<Members>(site); });
}

}  // namespace stovial::suite
