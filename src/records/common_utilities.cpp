#include "records/common_utilities.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "records/warehouse_utilities.h"
#include "suite/interfaces/catalog.h"
#include "suite/interfaces/configuration.h"
#include "workflow/line_state_machine.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

const int32_t kEnumeratedProperty = 3;

std::string& catalogConnectionString() {
  thread_local ThreadCache<std::string> connectionString;
  return *connectionString;
}

bool isGiven(const Variant& v) { return !v.isMissing() && !v.isEmpty() && !v.isNull(); }

}  // namespace

db::ConnectionPtr GetCatalogConnection() {
  db::ConnectionPtr connection;
  return withTrap(
      {"Stovial.RequisitionUtilities.GetCatalogConnection", {}, [&] { foundation::closeAll(connection); }, false}, [&] {
        std::string& kept = catalogConnectionString();
        if (trimBlanks(kept).empty()) {
          auto config = foundation::gen_getComponentAs<suite::IConfiguration>(suite::kConfigurationProgId);
          config->SelectApplication("Orvhost", 0);
          Variant value = config->GetValue("CONNECTIONS", "FerrolConnection_ConnectionString");
          kept = value.isNull() ? "" : value.toText();
        }
        connection = db::Connection::create();
        connection->SetIsolationLevel(db::ado::adXactReadCommitted);
        connection->SetMode(db::ado::adModeRead);
        connection->Open(kept, "", "");
        connection->Execute(connection->dialect().isolationLevelStatement(db::ado::adXactReadCommitted));
        return connection;
      });
}

DictionaryPtr getProperties(int32_t propertyGroupId) {
  db::ConnectionPtr connection;
  db::RecordsetPtr definitions, enumValues;
  return withTrap({"Stovial.RequisitionUtilities.getProperties",
                   {},
                   [&] { foundation::closeAll(enumValues, definitions, connection); },
                   false},
                  [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    auto result = Dictionary::create();
    connection = GetCatalogConnection();
    definitions = foundation::Sql_GetDisconnectedRecordset(
        "SELECT DEFAULTVALUE, DATATYPE, PROPERTYNAME, MANDATORY, PROPERTY.PROPERTYID FROM PROPERTY "
        "INNER JOIN PROPSBYPROPGROUP ON PROPERTY.PROPERTYID = PROPSBYPROPGROUP.PROPERTYID "
        "WHERE PROPSBYPROPGROUP.PROPERTYGROUPID = " +
            sql.Number(propertyGroupId) + " ORDER BY PROPERTYNAME",
        connection);
    for (; !definitions->Eof(); definitions->MoveNext()) {
      auto fields = definitions->Fields();
      Variant dataType = fields["DATATYPE"].Value();
      Variant offered = fields["DEFAULTVALUE"].Value();
      if (!dataType.isNull() && dataType.toInt32() == kEnumeratedProperty) {
        enumValues = foundation::Sql_GetDisconnectedRecordset(
            "SELECT VALUE FROM PROPERTYENUM WHERE PROPERTYID = " + sql.Number(fields["PROPERTYID"].Value()) +
                " ORDER BY VALUE",
            connection);
        // The first value in key order, the same on every database; fails when the list is empty.
        offered = enumValues->Fields()["VALUE"].Value();
        foundation::CloseRecordset(enumValues);
      }
      auto definition = Collection::create();
      definition->Add(fields["PROPERTYNAME"].Value(), "PROPERTYNAME");
      definition->Add(offered, "VALUE");
      definition->Add(fields["MANDATORY"].Value(), "MANDATORY");
      definition->Add(dataType, "DATATYPE");
      result->Add(Variant(fields["PROPERTYID"].Value().toText()), Variant(definition));
    }
    foundation::CloseRecordset(definitions);
    foundation::Sql_CloseConnection(connection);
    return result;
  });
}

DictionaryPtr getRequisitionLineProperties(const std::string& commodityCode) {
  return withTrap({"Stovial.RequisitionUtilities.getRequisitionLineProperties", {}, {}, false}, [&] {
    auto products = foundation::gen_getComponentAs<suite::IProduct>(suite::kProductProgId);
    suite::CatalogResultSetPtr commodity =
        products->QueryCommodity(Variant::nothing(), "", 1, Variant(VariantArray({Variant(commodityCode)})), "");
    if (!commodity || commodity->Eof()) return Dictionary::create();
    Variant group = commodity->Fields("PROPERTYGROUPID");
    return getProperties(group.isNull() ? 0 : group.toInt32());
  });
}

int16_t FindIndexInArray(int32_t value, const Variant& array) {
  const VariantArray& items = array.array();
  Variant wanted(value);
  for (int16_t i = Variant(items.lowerBound()).toInt16(); i <= items.upperBound();
       i = Variant(static_cast<int32_t>(i) + 1).toInt16()) {
    if (items.at(i).equals(wanted)) return i;
  }
  return -1;
}

void CreateRequisitionProperties(int32_t requisitionId, const std::string& prefix, int32_t lineNumber,
                                 const std::string& commodityCode, const Variant& propertyIds, const Variant& values,
                                 const Variant& mandatories, const Variant& names) {
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap({"Stovial.Requisition.CreateRequisitionProperties", {}, [&] { foundation::closeAll(rs, connection); }, true},
           [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    DictionaryPtr definitions = getRequisitionLineProperties(commodityCode);
    for (const auto& [key, item] : definitions->entries()) {
      auto definition = item.as<Collection>();
      int32_t propertyId = key.toInt32();
      connection = foundation::getConnection();
      rs = foundation::SQL_GetWritableRecordset(
          "SELECT REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, PROPERTYID, REQVALUE, "
          "PROPERTYNAME, MANDATORY FROM REQUISITIONPROPERTIES WHERE REQUISITIONID=" +
              sql.Number(requisitionId) + " AND REQUISITIONLINENUMBER=" + sql.Number(lineNumber) +
              " AND PROPERTYID=" + sql.Number(propertyId),
          connection, db::ado::adLockBatchOptimistic);
      foundation::Sql_CloseConnection(connection);
      if (rs->Eof()) {
        rs->AddNew();
        auto fields = rs->Fields();
        fields["REQUISITIONID"].SetValue(Variant(requisitionId));
        fields["REQUISITIONERPREFIX"].SetValue(Variant(prefix));
        fields["REQUISITIONLINENUMBER"].SetValue(Variant(lineNumber));
        fields["PROPERTYID"].SetValue(Variant(propertyId));
        fields["REQVALUE"].SetValue(definition->Item("VALUE"));
        fields["PROPERTYNAME"].SetValue(definition->Item("PROPERTYNAME"));
        fields["MANDATORY"].SetValue(Variant(definition->Item("MANDATORY").toBool()));
        if (isGiven(propertyIds)) {
          int16_t index = FindIndexInArray(propertyId, propertyIds);
          if (index >= 0) {
            fields["REQVALUE"].SetValue(Variant(values.array().at(index).toText()));
            fields["MANDATORY"].SetValue(mandatories.array().at(index));
            fields["PROPERTYNAME"].SetValue(Variant(names.array().at(index).toText()));
          }
        }
        rs->Update();
        foundation::saveBatchAndClose(rs, connection);
      } else {
        foundation::closeAll(rs, connection);
      }
    }
  });
}

namespace {

bool isKeyColumn(const std::string& table, const std::string& column) {
  if (table == "REQUISITIONHEADER") return column == "REQUISITIONID";
  if (table == "REQUISITIONLINE") return column == "REQUISITIONID" || column == "REQUISITIONLINENUMBER";
  if (table == "REQUISITIONATTACHEDFILE") return column == "REQUISITIONFILEID";
  return false;
}

}  // namespace

void CopyFields(const std::string& table, db::Recordset& source, db::Recordset& target) {
  foundation::withTrap({"CommonUtilities.CopyFields", {}, {}, true}, [&] {
    auto from = source.Fields();
    auto to = target.Fields();
    for (int32_t i = 0; i < from.Count(); ++i) {
      const std::string name = from[i].Name();
      if (isKeyColumn(table, name) || !to.Contains(name)) continue;
      to[name].SetValue(from[i].Value());
    }
  });
}

void copyRows(const std::string& label, const std::string& table, const std::string& columns,
              const std::string& sourceCondition, const std::string& targetCondition, int32_t targetId,
              const std::string& targetPrefix, const Variant& targetLine) {
  db::RecordsetPtr source, target;
  db::ConnectionPtr connection;
  const foundation::Trap trap{label, {}, [&] { foundation::closeAll(source, target, connection); }, true};
  foundation::withTrap(trap, [&] {
    source = foundation::Sql_GetDisconnectedRecordset(
        "SELECT " + columns + " FROM " + table + " WHERE " + sourceCondition, nullptr);
    if (source->Eof()) return;
    connection = foundation::getConnection();
    target = foundation::Sql_GetUpdateableRecordset(
        "SELECT " + columns + " FROM " + table + " WHERE " + targetCondition, connection, db::ado::adLockOptimistic);
    for (; !source->Eof(); source->MoveNext()) {
      target->AddNew();
      CopyFields(table == "REQUISITIONATTACHEDFILE" ? table : "", *source, *target);
      auto f = target->Fields();
      f["REQUISITIONID"].SetValue(Variant(targetId));
      f["REQUISITIONERPREFIX"].SetValue(Variant(targetPrefix));
      f["REQUISITIONLINENUMBER"].SetValue(targetLine);
      target->Update();
    }
  });
}

std::string lineCondition(int32_t requisitionId, int32_t line) {
  return "REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
         " AND REQUISITIONLINENUMBER = " + db::sqlFormat().Number(line);
}

void CopyRequisitionProperties(int32_t sourceId, const std::string&, int32_t sourceLine, int32_t targetId,
                               const std::string& targetPrefix, int32_t targetLine) {
  copyRows("Stovial.Requisition.CopyRequisitionProperties", "REQUISITIONPROPERTIES",
           "REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, PROPERTYID, REQVALUE, PROPERTYNAME, MANDATORY",
           lineCondition(sourceId, sourceLine), lineCondition(targetId, targetLine), targetId, targetPrefix,
           Variant(targetLine));
}

const char* const kAttachmentColumns =
    "REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, REQUISITIONFILEID, REQUISITIONFILENAME, "
    "REQUISITIONFILEDESCRIPTION";

void copyAttachmentFolder(int32_t sourceId, const std::string& sourcePrefix, int32_t sourceLine, int32_t targetId,
                          const std::string& targetPrefix, int32_t targetLine) {
  const std::string from = GetAttachmentFolderPath(sourceId, sourcePrefix, sourceLine);
  const std::string to = GetAttachmentFolderPath(targetId, targetPrefix, targetLine);
  if (files::FolderExists(to)) files::DeleteFolder(to);
  if (files::FolderExists(from)) files::CopyFolder(from, to);
}

void CopyFileAttachments(int32_t sourceId, const std::string& sourcePrefix, int32_t sourceLine, int32_t targetId,
                         const std::string& targetPrefix, int32_t targetLine) {
  const char* const label = "Stovial.Requisition.CopyFileAttachments";
  copyRows(label, "REQUISITIONATTACHEDFILE", kAttachmentColumns, lineCondition(sourceId, sourceLine),
           lineCondition(targetId, targetLine), targetId, targetPrefix, Variant(targetLine));
  foundation::withTrap({label, {}, {}, true}, [&] {
    copyAttachmentFolder(sourceId, sourcePrefix, sourceLine, targetId, targetPrefix, targetLine);
  });
}

bool IsProductUnavailable(int32_t productId) {
  auto products = foundation::gen_getComponentAs<suite::IProduct>(suite::kProductProgId);
  int32_t id = productId;
  CollectionPtr product = products->GetProduct(id);
  return !workflow::productFailureLabels(product->Item("PRODUCTEFFECTIVITYDATE"), product->Item("PRODUCTEXPIRYDATE"),
                                         product->Item("DISABLED"), true)
              .empty();
}

}  // namespace stovial::records
