/*
 * Works out a basket's header properties, copies them and the header attachments between baskets,
 * and guards the paths of attachments. Property definitions are merged first and then stored as
 * rows, with rows already there left alone. The path functions build a path from checked parts and
 * pass it through insideStore; the two that return a string only turn a refusal into an exception.
 * The two functions that write property rows close their recordsets and connection in the cleanup
 * of their trap.
 */
#include "records/warehouse_utilities.h"

#include <filesystem>
#include <system_error>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "records/common_utilities.h"
#include "records/enums.h"
#include "suite/interfaces/configuration.h"
#include "suite/interfaces/user.h"

namespace stovial::records {

using foundation::withTrap;

// Merges two sets of definitions keyed by property id, the user's going in first so that it wins.
// If the user's group defines 5 and 7 and the office's 7 and 9, the result holds 5, the user's 7,
// and 9.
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
    // Only this basket's rows are loaded, so the filter on PROPERTYID below is enough to tell
    // whether a property already exists.
    rs = foundation::SQL_GetWritableRecordset(
        "SELECT REQUISITIONID, REQUISITIONERPREFIX, PROPERTYID, REQVALUE, PROPERTYNAME, MANDATORY FROM "
        "REQUISITIONHEADERPROPERTIES WHERE REQUISITIONID=" +
            sql.Number(requisitionId),
        connection, db::ado::adLockBatchOptimistic);
    foundation::Sql_CloseConnection(connection);
    for (const auto& [key, item] : definitions->entries()) {
      auto definition = item.as<Collection>();
      rs->SetFilter(Variant("PROPERTYID = " + sql.Number(key.toInt32())));
      // A property that already has a row is passed over, so its stored value survives and a
      // repeated call adds nothing for it.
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
      // Lifts the filter so that the whole set is in view again, both for the next property and
      // for the batch save after the loop.
      rs->SetFilter(Variant(""));
    }
    foundation::saveBatchAndClose(rs, connection);
  });
}

namespace {

const char* const kAttachmentLabel = "Stovial.WarehouseUtilities.GetAttachmentFolderPath";

// A name part that could leave its folder: a separator, a drive colon, or a "." / ".." segment
// (without separators the part is its only segment).
bool leavesFolder(const std::string& part) {
  // Only a part that is exactly ".." is caught by the last test; "a..b" is an ordinary name and
  // passes.
  return part.find_first_of("\\/:") != std::string::npos || part == "." || part == "..";
}

std::string baseFolder() {
  return foundation::gen_getComponentAs<suite::IConfiguration>(suite::kConfigurationProgId)->GetBaseFolder();
}

// The path, or why it is refused when its canonical form (links resolved) does not lie strictly
// under the attachment store: neither the base folder nor the store itself are accepted.
GuardedPath insideStore(const std::string& path) {
  std::error_code ec;
  auto store = std::filesystem::weakly_canonical(files::toPath(baseFolder() + "\\pellary\\attached files"), ec);
  // weakly_canonical accepts a path whose tail does not exist yet, so a folder can be checked
  // before it is created. If the store itself could not be resolved, target is set to store, which
  // the test below refuses.
  auto target = ec ? store : std::filesystem::weakly_canonical(files::toPath(path), ec);
  auto rel = target.lexically_relative(store);
  // For the folder 12_AB_0 in the store, rel is "12_AB_0" and passes; the store itself gives ".",
  // a neighbouring folder starts with "..", and a path with another root gives an empty rel.
  if (ec || rel.empty() || rel == "." || *rel.begin() == "..")
    return {"", "The attachment path " + path + " lies outside the attachment store"};
  // The path goes back as it was built, not in its resolved form.
  return {path, ""};
}

const std::string& accepted(const GuardedPath& guarded) {
  if (!guarded.refused.empty()) throw AutomationError(eInvalidParameter, kAttachmentLabel, guarded.refused);
  return guarded.path;
}

}  // namespace

GuardedPath attachmentFolder(int32_t requisitionId, const std::string& prefix, int32_t lineNumber) {
  if (leavesFolder(prefix)) return {"", "The prefix \"" + prefix + "\" cannot name an attachment folder"};
  return insideStore(baseFolder() + "\\pellary\\attached files\\" + std::to_string(requisitionId) + "_" + prefix + "_" +
                     std::to_string(lineNumber));
}

GuardedPath attachedFile(const std::string& folder, const std::string& fileName) {
  if (fileName.empty() || leavesFolder(fileName))
    return {"", "The file name \"" + fileName + "\" cannot name an attached file"};
  return insideStore(folder + "\\" + fileName);
}

std::string GetAttachmentFolderPath(int32_t requisitionId, const std::string& prefix, int32_t lineNumber) {
  return accepted(attachmentFolder(requisitionId, prefix, lineNumber));
}

std::string attachmentFilePath(const std::string& folder, const std::string& fileName) {
  return accepted(attachedFile(folder, fileName));
}

// The rows go first and the folder after them, so an exception from copyRows leaves the target's
// folder untouched.
void CopyHeaderAttachmentsWH(int32_t sourceId, const std::string& sourcePrefix, int32_t targetId,
                             const std::string& targetPrefix) {
  const char* const label = "Stovial.WarehouseUtilities.CopyHeaderAttachmentsWH";
  const std::string headerRows = " AND REQUISITIONLINENUMBER IS NULL";
  copyRows(label, "REQUISITIONATTACHEDFILE", kAttachmentColumns,
           "REQUISITIONID = " + db::sqlFormat().Number(sourceId) + headerRows,
           "REQUISITIONID = " + db::sqlFormat().Number(targetId) + headerRows, targetId, targetPrefix, Variant::null());
  foundation::withTrap({label, {}, {}, true},
                       [&] { copyAttachmentFolder(sourceId, sourcePrefix, 0, targetId, targetPrefix, 0); });
}

void CopyHeaderProperties(int32_t sourceId, int32_t targetId, const std::string& targetPrefix) {
  // Reading and adding on the same basket would double its rows.
  if (sourceId == targetId) return;
  db::RecordsetPtr source, target;
  db::ConnectionPtr connection;
  const foundation::Trap trap{
      "Stovial.Requisition.CopyHeaderProperties", {}, [&] { foundation::closeAll(source, target, connection); }, true};
  foundation::withTrap(trap, [&] {
    source = foundation::Sql_GetDisconnectedRecordset(
        "SELECT * FROM REQUISITIONHEADERPROPERTIES WHERE REQUISITIONID = " + db::sqlFormat().Number(sourceId), nullptr);
    if (source->Eof()) return;
    connection = foundation::getConnection();
    target = foundation::Sql_GetUpdateableRecordset(
        "SELECT * FROM REQUISITIONHEADERPROPERTIES WHERE REQUISITIONID = " + db::sqlFormat().Number(targetId),
        connection, db::ado::adLockOptimistic);
    for (; !source->Eof(); source->MoveNext()) {
      target->AddNew();
      // CopyFields has to run before the two assignments below: they put the target's prefix and
      // id over whatever it took from the source row.
      CopyFields("REQUISITIONHEADERPROPERTIES", *source, *target);
      target->Fields()["REQUISITIONERPREFIX"].SetValue(Variant(targetPrefix));
      target->Fields()["REQUISITIONID"].SetValue(Variant(targetId));
      target->Update();
    }
  });
}

}  // namespace stovial::records
