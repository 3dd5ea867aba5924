#include "fulfilment/warehouse_utilities.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "fulfilment/document_rules.h"
#include "fulfilment/xml_requisition.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/warehouse_utilities.h"
#include "suite/interfaces/publisher.h"
#include "workflow/line_state_machine.h"

namespace stovial::fulfilment {

using foundation::closeAll;
using foundation::withTrap;

namespace {

std::string lineWhere(int32_t requisitionId, int32_t lineNumber) {
  return " WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
         " AND REQUISITIONLINENUMBER = " + db::sqlFormat().Number(lineNumber);
}

// The line's external attachments, added to `attachments` as full paths under their file ids.
void addExternalAttachments(int32_t requisitionId, int32_t lineNumber, Collection& attachments) {
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, REQUISITIONFILEID, REQUISITIONFILENAME, "
      "REQUISITIONFILEDESCRIPTION FROM REQUISITIONATTACHEDFILE" +
          lineWhere(requisitionId, lineNumber) + " AND INTERNALATTACHMENT = 0",
      nullptr);
  for (; !rs->Eof(); rs->MoveNext()) {
    // The folder of the row's own prefix; a prefix stored with blanks may have its folder under
    // the trimmed prefix.
    std::string prefix = foundation::Gen_NullToString(rs->Fields()["REQUISITIONERPREFIX"].Value());
    std::string folder = records::GetAttachmentFolderPath(requisitionId, prefix, lineNumber);
    if (!files::FolderExists(folder))
      folder = records::GetAttachmentFolderPath(requisitionId, trimBlanks(prefix), lineNumber);
    std::string path =
        records::attachmentFilePath(folder, foundation::Gen_NullToString(rs->Fields()["REQUISITIONFILENAME"].Value()));
    attachments.Add(Variant(path), rs->Fields()["REQUISITIONFILEID"].Value().toText());
  }
  foundation::CloseRecordset(rs);
}

}  // namespace

int16_t SendToCollaborationWH(DictionaryPtr& set, bool toFile) {
  db::RecordsetPtr line;
  db::ConnectionPtr connection;
  return withTrap({"Stovial.WarehouseUtilities.SendToCollaborationWH", {}, [&] { closeAll(line, connection); }, true},
                  [&] {
    std::shared_ptr<xml::Document> document = CreateXMLDocumentWH(set, toFile);
    int32_t documentId = 0;
    if (toFile) {
      std::string folderName = "SendDirectoryWH", stemName = "SendFileWH";
      std::string folder = foundation::GetParameter(folderName);
      std::string stem = foundation::GetParameter(stemName);
      foundation::writeToFile(document->xml(), folder, stem);
    } else {
      CollectionPtr attachments = Collection::create();
      for (const auto& [key, item] : set->entries()) {
        DictionaryPtr entry = item.as<Dictionary>();
        addExternalAttachments(entry->Item(Variant("REQUISITIONID")).toInt32(),
                               entry->Item(Variant("REQUISITIONLINENUMBER")).toInt32(), *attachments);
      }
      auto publisher = foundation::gen_getComponentAs<suite::IPublisher>(suite::kPublisherProgId);
      documentId = publisher->Publish(document->xml(), attachments);
    }

    int16_t count = 0;
    for (const auto& [key, item] : set->entries()) {
      DictionaryPtr entry = item.as<Dictionary>();
      int32_t requisitionId = entry->Item(Variant("REQUISITIONID")).toInt32();
      connection = foundation::getConnection();
      line = foundation::SQL_GetWritableRecordset(
          "SELECT " + records::lineColumnList() + " FROM REQUISITIONLINE" +
              lineWhere(requisitionId, entry->Item(Variant("REQUISITIONLINENUMBER")).toInt32()),
          connection, db::ado::adLockOptimistic);
      auto f = line->Fields();
      if (trimBlanks(foundation::Gen_NullToString(f["DOCUMENTRULEID"].Value())).empty())
        UpdateBusinessRuleDetailsToLine(entry->Item(Variant("RULEID")).toInt32(), line);
      if (toFile)
        f["SENDTOFILE"].SetValue(Variant(1));
      else
        f["DOCUMENTID"].SetValue(Variant(documentId));
      workflow::HandleStateTransitionWH(records::ReadRequisitionerID(requisitionId), line,
                                        static_cast<int32_t>(records::MalvorStateWH::ApprovedWH),
                                        static_cast<int32_t>(records::MalvorStateWH::sendWH));
      closeAll(line, connection);
      ++count;
    }
    return count;
  });
}

}  // namespace stovial::fulfilment
