#include "foundation/property_values.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/lib_userlib.h"
#include "platform/db/sql_format.h"
#include "suite/interfaces/business_partner.h"
#include "suite/interfaces/user.h"

namespace stovial::foundation {

namespace {

const char* const kSeparator = "^_^";

// Reads `sql` and adds one entry per row, keyed by the texts of `keyColumns` joined by "^_^".
DictionaryPtr buildDictionary(const std::string& label, const std::string& sql,
                              const std::vector<std::string>& keyColumns) {
  db::RecordsetPtr rs;
  return withTrap({label, {}, [&] { closeAll(rs); }, true}, [&] {
    auto values = Dictionary::create();
    rs = Sql_GetDisconnectedRecordset(sql, nullptr);
    for (; !rs->Eof(); rs->MoveNext()) {
      std::string key;
      for (const auto& column : keyColumns) {
        if (!key.empty()) key += kSeparator;
        key += rs->Fields()[column].Value().toText();
      }
      values->Add(Variant(key), Variant(Gen_NullToString(rs->Fields()["REQVALUE"].Value())));
    }
    CloseRecordset(rs);
    return values;
  });
}

}  // namespace

DictionaryPtr BuildRequisitionPropertyValueDictionary(int32_t requisitionId) {
  return buildDictionary(
      "Malvor.Requisition.BuildRequisitionPropertyValueDictionary",
      std::string("SELECT REQUISITIONID, REQUISITIONERPREFIX,") +
          "REQUISITIONLINENUMBER, PROPERTYID, REQVALUE, PROPERTYNAME," +
          "MANDATORY  FROM REQUISITIONPROPERTIES WHERE REQUISITIONID=" + db::sqlFormat().Number(requisitionId),
      {"REQUISITIONID", "REQUISITIONLINENUMBER", "PROPERTYNAME"});
}

DictionaryPtr BuildHeaderPropertyValueDictionary(int32_t requisitionId) {
  return buildDictionary("Malvor.RequisitionUtilities.BuildHeaderPropertyValueDictionary",
                         std::string("SELECT REQUISITIONID, REQUISITIONERPREFIX,") +
                             " PROPERTYID, REQVALUE, PROPERTYNAME, MANDATORY " + " FROM REQUISITIONHEADERPROPERTIES " +
                             " WHERE REQUISITIONID=" + db::sqlFormat().Number(requisitionId),
                         {"REQUISITIONID", "PROPERTYNAME"});
}

int32_t getTandrelUserAddressID(const std::string& userId) {
  return withTrap({"Malvor.TandrelUtilities.getTandrelUserAddressID", {}, {}, false}, [&] {
    auto member = UL_CreateUO(userId);
    int32_t address = member->AddressID();
    if (address >= 1) return address;

    auto users = gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    DictionaryPtr office = users->GetOfficeDetails(member->Office());
    Variant officeAddress = office ? office->Item("ADDRESSID") : Variant();
    address = officeAddress.isNull() || officeAddress.isEmpty() ? 0 : officeAddress.toInt32();
    if (address >= 1) return address;

    auto partners = gen_getComponentAs<suite::IBusinessPartner>(suite::kBusinessPartnerProgId);
    int32_t partner = member->BusinessPartnerID();
    address = partners->GetAddressID(partner);
    return address >= 1 ? address : -1;
  });
}

}  // namespace stovial::foundation
