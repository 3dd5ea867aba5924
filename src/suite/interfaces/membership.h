// Dunmere.User and Dunmere.Members: the membership directory.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kMembershipUserProgId = "Dunmere.User";
inline constexpr const char* kMembersProgId = "Dunmere.Members";

// The error Logon raises for a user id the directory does not know.
inline constexpr int32_t kUnknownMember = static_cast<int32_t>(0x80072030);

class IMembershipUser : public Component {
 public:
  static constexpr const char* kTypeName = "MembershipUser";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // Uses the membership settings of a site configuration file.
  virtual void LoadConfiguration(const std::string& path) = 0;
  // Answers for `userId` from now on; refuses a wrong service account or password.
  virtual void Logon(std::string& userId, std::string& serviceAccount, std::string& password) = 0;

  virtual std::string Locale() = 0;  // text of a Windows locale id
  virtual int32_t AddressID() = 0;
  virtual std::string Office() = 0;
  virtual int32_t BusinessPartnerID() = 0;
  virtual bool RequisitionRight() = 0;
  virtual bool RequisitionAdminRight() = 0;
  virtual std::string RequisitionPrefix() = 0;
  virtual std::string FirstName() = 0;
  virtual std::string LastName() = 0;
  virtual int16_t DateFormat() = 0;
  // Offices and users the current membership user administers (upper bound -1 for none).
  virtual Variant AdminOffices() = 0;
  virtual Variant AdminUsers() = 0;
};

class IMembers : public Component {
 public:
  static constexpr const char* kTypeName = "Members";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // Searches the directory; a recordset with field "cn", or Nothing.
  virtual Variant Search(int32_t scope, const Variant& filters, const std::string& attributes) = 0;
};

// The interfaces' own type libraries, under their ProgIDs, for late-bound calls through them.
const TypeLibrary& membershipUserTypeLibrary();
const TypeLibrary& membersTypeLibrary();

}  // namespace stovial::suite
