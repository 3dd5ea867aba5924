#include "records/warehouse_utilities.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "platform/db/sql_format.h"
#include "records/common_utilities.h"
#include "suite/interfaces/user.h"

namespace stovial::records {

using foundation::withTrap;

DictionaryPtr getRequisitionHeaderPropertiesWH(const std::string& userId) {
  return withTrap({"Stovial.WarehouseUtilities.getRequisitionHeaderPropertiesWH", {}, {}, false}, [&] {
    auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    auto result = Dictionary::create();
    DictionaryPtr userGroup = getProperties(users->GetPropertyGroupID(userId));
    for (const auto& [key, definition] : userGroup->entries()) result->Add(key, definition);
    DictionaryPtr office = users->GetOfficeDetails(users->GetOffice(userId));
    Variant officeGroup = office ? office->Item("PROPERTYGROUPID") : Variant::null();
    if (!officeGroup.isNull() && !officeGroup.isEmpty()) {
      DictionaryPtr officeDefinitions = getProperties(officeGroup.toInt32());
      for (const auto& [key, definition] : officeDefinitions->entries())
        if (!result->Exists(key)) result->Add(key, definition);
    }
    return result;
  });
}

void CreateRequisitionHeaderPropertiesWH(int32_t requisitionId, const std::string& prefix, const std::string& userId) {
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap({"Stovial.Requisition.CreateRequisitionHeaderPropertiesWH",
            {},
            [&] { foundation::closeAll(rs, connection); },
            true},
           [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    DictionaryPtr definitions = getRequisitionHeaderPropertiesWH(userId);
    if (definitions->Count() == 0) return;
    connection = foundation::getConnection();
    rs = foundation::SQL_GetWritableRecordset(
        "SELECT REQUISITIONID, REQUISITIONERPREFIX, PROPERTYID, REQVALUE, PROPERTYNAME, MANDATORY FROM "
        "REQUISITIONHEADERPROPERTIES WHERE REQUISITIONID=" +
            sql.Number(requisitionId),
        connection, db::ado::adLockBatchOptimistic);
    foundation::Sql_CloseConnection(connection);
    for (const auto& [key, item] : definitions->entries()) {
      auto definition = item.as<Collection>();
      rs->SetFilter(Variant("PROPERTYID = " + sql.Number(key.toInt32())));
      if (rs->Eof()) {
        rs->AddNew();
        auto fields = rs->Fields();
        fields["REQUISITIONID"].SetValue(Variant(requisitionId));
        fields["REQUISITIONERPREFIX"].SetValue(Variant(prefix));
        fields["PROPERTYID"].SetValue(Variant(key.toInt32()));
        fields["REQVALUE"].SetValue(definition->Item("VALUE"));
        fields["PROPERTYNAME"].SetValue(definition->Item("PROPERTYNAME"));
        fields["MANDATORY"].SetValue(Variant(definition->Item("MANDATORY").toBool()));
        rs->Update();
      }
      rs->SetFilter(Variant(""));
    }
    connection = foundation::getConnection();
    rs->SetActiveConnection(connection);
    rs->UpdateBatch(db::ado::adAffectAll);
    foundation::CloseRecordset(rs);
    foundation::Sql_CloseConnection(connection);
  });
}

}  // namespace stovial::records
