// Export of send sets: to the export folder, or to the publisher with the external attachments.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/tandrel_utilities.h"
#include "fulfilment/send_fixture.h"
#include "fulfilment/warehouse_utilities.h"
#include "fulfilment/xml_reading.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/warehouse_utilities.h"
#include "support/errors.h"

namespace stovial::fulfilment {
namespace {

class Export : public SendSite {
 protected:
  void TearDown() override {
    sys::setClock(std::nullopt);
    SendSite::TearDown();
  }
  std::string lineValue(int32_t id, int32_t line, const std::string& column) {
    Variant v = scalar("SELECT " + column + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
                       " AND REQUISITIONLINENUMBER = " + std::to_string(line));
    return v.isNull() ? "NULL" : v.toText();
  }
  // An attachment row of the line (0: the header) and its file in the line's folder.
  void attach(int32_t id, const std::string& prefix, int32_t line, const std::string& name, bool internal = false) {
    execute(
        "INSERT INTO REQUISITIONATTACHEDFILE (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
        "REQUISITIONFILENAME, REQUISITIONFILEDESCRIPTION, INTERNALATTACHMENT) VALUES (" +
        std::to_string(id) + ", '" + prefix + "', " + (line == 0 ? "NULL" : std::to_string(line)) + ", '" + name +
        "', 'file', " + (internal ? "1" : "0") + ")");
    std::string folder = records::GetAttachmentFolderPath(id, trimBlanks(prefix), line);
    files::createFolders(folder);
    files::writeFileAtomically(folder + "\\" + name, "content of " + name);
  }
};

TEST_P(Export, ToFileWritesOneDocumentAndMarksTheLinesSent) {
  int32_t id = approvedBasket("alice", {100});
  execute("UPDATE REQUISITIONLINE SET DOCUMENTRULEID = NULL");
  DictionaryPtr set = setOf(id, {1});
  EXPECT_EQ(SendToCollaborationWH(set, true).lines, 1);
  std::vector<std::string> written = filesIn("export");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].rfind("warehouseorder", 0), 0u);
  std::string text = files::ReadTextFile(site_->file("export/" + written[0]));
  EXPECT_NE(outlineOf(text).find("{}CommonName = alice"), std::string::npos);
  EXPECT_EQ(lineValue(id, 1, "LINESTATUS"), "25");
  EXPECT_EQ(lineValue(id, 1, "SENDTOFILE"), "True");
  EXPECT_EQ(lineValue(id, 1, "DOCUMENTID"), "NULL");
  EXPECT_EQ(lineValue(id, 1, "DOCUMENTRULEID"), "1");
  EXPECT_EQ(scalar("SELECT DATESEND FROM REQUISITIONLINE").toDate().days, sys::today().days);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE LOGSTATUS = 25 AND REQUISITIONLINENUMBER = 1"), 1);
  EXPECT_TRUE(filesIn("publisher").empty());
}

TEST_P(Export, DocumentsOfTheSameSecondLandInFilesOfTheirOwn) {
  sys::setClock(DateValue{46000.5});
  for (int i = 0; i < 3; ++i) foundation::writeToFile("<a/>", site_->file("export"), "doc.xml");
  std::string stamp = "20251209120000";
  EXPECT_EQ(filesIn("export"),
            (std::vector<std::string>{"doc" + stamp + ".xml", "doc" + stamp + "_1.xml", "doc" + stamp + "_2.xml"}));
  int32_t first = approvedBasket("alice", {100});
  int32_t second = approvedBasket("alice", {100});
  DictionaryPtr a = setOf(first, {1}), b = setOf(second, {1});
  SendToCollaborationWH(a, true);
  SendToCollaborationWH(b, true);
  EXPECT_EQ(filesIn("export").size(), 5u);
}

TEST_P(Export, PublishingCarriesTheExternalAttachmentsOfTheLinesAndOneDocumentId) {
  EXPECT_TRUE(files::FolderExists(site_->file("publisher"))) << "laid out with the site";
  int32_t id = approvedBasket("alice", {200, 200, 200});
  execute("UPDATE REQUISITIONLINE SET PRODUCTID = NULL WHERE REQUISITIONLINENUMBER = 3");
  attach(id, "AL", 1, "a.pdf");
  attach(id, "AL", 1, "b.pdf");
  attach(id, "AL", 1, "secret.pdf", true);
  attach(id, "AL", 3, "c.pdf");
  attach(id, "AL", 0, "header.pdf");
  DictionaryPtr set = setOf(id, {1, 2, 3}, 3);
  EXPECT_EQ(SendToCollaborationWH(set, false).lines, 3);
  std::vector<std::string> documents = filesIn("publisher");
  ASSERT_EQ(std::count(documents.begin(), documents.end(), "last-id"), 1);
  std::string folder = "publisher/1";
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "document.xml"}));
  EXPECT_NE(outlineOf(files::readFile(site_->file(folder + "/document.xml"))).find("{}Brannoc"), std::string::npos);
  for (int32_t line : {1, 2, 3}) {
    EXPECT_EQ(lineValue(id, line, "DOCUMENTID"), "1");
    EXPECT_EQ(lineValue(id, line, "LINESTATUS"), "25");
  }
  int32_t next = approvedBasket("alice", {200});
  DictionaryPtr again = setOf(next, {1}, 3);
  SendToCollaborationWH(again, false);
  EXPECT_EQ(lineValue(next, 1, "DOCUMENTID"), "2");
}

TEST_P(Export, APrefixStoredWithBlanksFindsTheFolderOfTheTrimmedPrefix) {
  int32_t id = approvedBasket("alice", {200});
  attach(id, "AL  ", 1, "a.pdf");
  DictionaryPtr set = setOf(id, {1}, 3);
  SendToCollaborationWH(set, false);
  EXPECT_EQ(filesIn("publisher/1"), (std::vector<std::string>{"a.pdf", "document.xml"}));
}

TEST_P(Export, AttachmentPathsThatLeaveTheStoreAreRefused) {
  for (std::string prefix : {"A/B", "A\\B", "C:", ".."}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(testing::errorNumber([&] { records::GetAttachmentFolderPath(1, prefix, 1); }),
              records::eInvalidParameter);
  }
  std::string folder = records::GetAttachmentFolderPath(1, "AL", 1);
  EXPECT_EQ(folder.substr(folder.size() - 30), "\\pellary\\attached files\\1_AL_1");
  for (std::string name : {"../x.pdf", "..", "a\\b", "x:y", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::errorNumber([&] { records::attachmentFilePath(folder, name); }), records::eInvalidParameter);
  }
  files::createFolders(folder);
  std::filesystem::create_symlink("/etc/passwd", files::toPath(folder + "/link.pdf"));
  EXPECT_EQ(testing::errorNumber([&] { records::attachmentFilePath(folder, "link.pdf"); }), records::eInvalidParameter);
  EXPECT_NO_THROW(records::attachmentFilePath(folder, "report..final.pdf"));
}

STOVIAL_DB_TEST_SUITE(Export);

}  // namespace
}  // namespace stovial::fulfilment
