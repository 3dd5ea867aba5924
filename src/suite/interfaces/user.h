// Vorlith.User: the suite's user component (users, offices, warehouses, work centres,
// substitutes, mail). User ids are texts; dictionaries are keyed by column name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"
#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kUserProgId = "Vorlith.User";

class IUser : public Component {
 public:
  static constexpr const char* kTypeName = "User";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  virtual std::string GetRequisitionerPrefix(const std::string& userId) = 0;
  // -1 when the user has no business partner.
  virtual int32_t GetBusinessPartnerID(const std::string& userId) = 0;
  // The user's office (its OFFICEDESCRIPTION, the key of GetOfficeDetails).
  virtual std::string GetOffice(const std::string& userId) = 0;
  // ADDRESSID and PROPERTYGROUPID of an office; either may be Null.
  virtual DictionaryPtr GetOfficeDetails(const std::string& office) = 0;
  virtual int32_t GetPropertyGroupID(const std::string& userId) = 0;
  virtual std::string GetShipToContact(const std::string& userId) = 0;
  // "" when the user has no cost centre.
  virtual std::string GetCostCenter(const std::string& userId) = 0;
  virtual std::string GetWarehouseCode(const Variant& userId) = 0;
  virtual std::string GetApproverID(const std::string& userId) = 0;
  virtual std::string GetGivenName(const std::string& userId) = 0;
  // "" when the user has no mail address.
  virtual std::string GetEmailAddress(const std::string& userId) = 0;
  virtual int16_t GetNumberFormat(const std::string& userId) = 0;
  // The warehouses of the host's current user (all when the host names none), keyed by code;
  // each item the warehouse's record as GetWarehouse gives it.
  virtual DictionaryPtr GetWarehouses() = 0;
  // WAREHOUSEDESCRIPTION and TQSID (numeric text, or blank) of a warehouse.
  virtual DictionaryPtr GetWarehouse(std::string& warehouseCode) = 0;
  // WORKCENTERDESCRIPTION of a work centre.
  virtual DictionaryPtr GetWorkCenter(std::string& code) = 0;
  virtual bool IsOutOfOffice(const std::string& userId) = 0;
  // "" when the user has no substitute.
  virtual std::string GetSubstitute(const std::string& userId) = 0;
  // Tells a new approver that approvals were handed over to them.
  virtual Variant SubstituteNotice(const std::string& newApproverId) = 0;
  // Sends one mail from the sender's address to the recipient's.
  virtual Variant SendMail(const std::string& recipientId, const std::string& senderId, const std::string& subject,
                           const std::string& body) = 0;
};

// The interface's own type library, under its ProgID, for late-bound calls through it.
const TypeLibrary& userTypeLibrary();

}  // namespace stovial::suite
