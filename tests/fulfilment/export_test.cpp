// Export of send sets: to the export folder, or to the publisher with the external attachments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <sstream>

#include "foundation/tandrel_utilities.h"
#include "fulfilment/send_fixture.h"
#include "fulfilment/warehouse_utilities.h"
#include "fulfilment/xml_reading.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/warehouse_utilities.h"
#include "support/errors.h"
#include "support/xml_readers.h"

namespace stovial::fulfilment {
namespace {

// Sends sets of lines straight through SendToCollaborationWH, or whole baskets through the
// scheduled send, and reads back what was written. The flag on the call picks the road: true
// writes a file to the export folder, false hands the document and its attachments to the
// publisher. Helpers add lines and attachments beforehand; afterwards the tests compare the files,
// the document's content, the line columns and the log.
class Export : public SendSite {
 protected:
  // The fixed clock is global. Lifting it here also covers a test that a failed ASSERT ends early.
  void TearDown() override {
    sys::setClock(std::nullopt);
    SendSite::TearDown();
  }
  // Everything is compared as text, so a boolean column reads as "True" and a missing value as
  // "NULL".
  std::string lineValue(int32_t id, int32_t line, const std::string& column) {
    Variant v = scalar("SELECT " + column + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
                       " AND REQUISITIONLINENUMBER = " + std::to_string(line));
    return v.isNull() ? "NULL" : v.toText();
  }
  // The basket's line 1 copied to the lines 2..count.
  void copyFirstLine(int32_t id, int32_t count) {
    // The column names come from the records layer's own list, so the copy needs no change here
    // when that list grows.
    std::stringstream columns(records::lineColumnList());
    std::string column, names, values;
    while (std::getline(columns, column, ',')) {
      column = trimBlanks(column);
      names += (names.empty() ? "" : ", ") + column;
      // Each column selects itself, except the line number, which takes the counter.
      // "REQUISITIONID, REQUISITIONLINENUMBER" thus gets the values "REQUISITIONID, k".
      values += (values.empty() ? "" : ", ") + (column == "REQUISITIONLINENUMBER" ? "k" : column);
    }
    execute("WITH RECURSIVE n(k) AS (SELECT 2 UNION ALL SELECT k + 1 FROM n WHERE k < " + std::to_string(count) +
            ") INSERT INTO REQUISITIONLINE (" + names + ") SELECT " + values +
            " FROM REQUISITIONLINE, n WHERE REQUISITIONID = " + std::to_string(id) + " AND REQUISITIONLINENUMBER = 1");
  }
  // An attachment row of the line (0: the header) and its file in the line's folder.
  void attach(int32_t id, const std::string& prefix, int32_t line, const std::string& name, bool internal = false) {
    // The row stores the prefix as given while the folder below is built from the trimmed one,
    // which lets a test have blanks in the table and none in the path.
    execute(
        "INSERT INTO REQUISITIONATTACHEDFILE (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
        "REQUISITIONFILENAME, REQUISITIONFILEDESCRIPTION, INTERNALATTACHMENT) VALUES (" +
        std::to_string(id) + ", '" + prefix + "', " + (line == 0 ? "NULL" : std::to_string(line)) + ", '" + name +
        "', 'file', " + (internal ? "1" : "0") + ")");
    std::string folder = records::GetAttachmentFolderPath(id, trimBlanks(prefix), line);
    files::createFolders(folder);
    files::writeFileAtomically(folder + "\\" + name, "content of " + name);
  }
  // The files of a published document, "document.xml" and each attachment as "FILEID/NAME".
  std::vector<std::string> published(const std::string& relative) const {
    std::vector<std::string> names;
    std::filesystem::path root = files::toPath(site_->file(relative));
    // Paths are made relative and get forward slashes. Sorting is needed because a directory
    // iterator promises no order.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(root).generic_string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(Export, ToFileWritesOneDocumentAndMarksTheLinesSent) {
  int32_t id = approvedBasket("alice", {100});
  // The rule is cleared first, so the 1 read back below cannot be left over from making the
  // basket.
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
  // Here the stored value equals today's day number exactly, so it has no time of day.
  EXPECT_EQ(scalar("SELECT DATESEND FROM REQUISITIONLINE").toDate().days, sys::today().days);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE LOGSTATUS = 25 AND REQUISITIONLINENUMBER = 1"), 1);
  EXPECT_TRUE(filesIn("publisher").empty());
}

TEST_P(Export, ASetOfFifteenHundredLinesIsOneDocument) {
  int32_t id = approvedBasket("alice", {100});
  copyFirstLine(id, 1500);
  std::vector<int32_t> lines(1500);
  std::iota(lines.begin(), lines.end(), 1);
  DictionaryPtr set = setOf(id, lines);
  EXPECT_EQ(SendToCollaborationWH(set, true).lines, 1500);
  std::vector<std::string> written = filesIn("export");
  ASSERT_EQ(written.size(), 1u);
  std::string text = files::ReadTextFile(site_->file("export/" + written[0]));
  std::string outline = outlineOf(text);
  size_t orderLines = 0;
  // The line end in the search text matters: without it the enclosing "WarehouseOrderLines"
  // element would be counted as well.
  for (size_t at = outline.find("{}WarehouseOrderLine\n"); at != std::string::npos;
       at = outline.find("{}WarehouseOrderLine\n", at + 1))
    ++orderLines;
  EXPECT_EQ(orderLines, 1500u);
  std::string label = std::to_string(id) + "-AL-";
  for (int32_t line : {1, 500, 501, 1001, 1500}) {
    SCOPED_TRACE(line);
    EXPECT_NE(text.find("<Id>" + label + std::to_string(line) + "</Id>"), std::string::npos);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE LINESTATUS = 25 AND SENDTOFILE = 1"), 1500);
}

TEST_P(Export, DocumentsOfTheSameSecondLandInFilesOfTheirOwn) {
  // Day 46000.5 is noon on 9 December 2025, which gives the stamp 20251209120000. With the clock
  // standing still, every name built below would collide without the counter.
  sys::setClock(DateValue{46000.5});
  for (int i = 0; i < 3; ++i) foundation::writeToFile("<a/>", site_->file("export"), "doc.xml");
  std::string stamp = "20251209120000";
  // The first file has no suffix and the next ones count from _1. The dot sorts before the
  // underscore, so the plain name comes first.
  EXPECT_EQ(filesIn("export"),
            (std::vector<std::string>{"doc" + stamp + ".xml", "doc" + stamp + "_1.xml", "doc" + stamp + "_2.xml"}));
  int32_t first = approvedBasket("alice", {100});
  int32_t second = approvedBasket("alice", {100});
  DictionaryPtr a = setOf(first, {1}), b = setOf(second, {1});
  SendToCollaborationWH(a, true);
  SendToCollaborationWH(b, true);
  // Three files from the loop and two from the exports make five. An export that overwrote the one
  // before would leave four.
  EXPECT_EQ(filesIn("export").size(), 5u);
}

TEST_P(Export, PublishingCarriesTheExternalAttachmentsOfTheLinesAndOneDocumentId) {
  EXPECT_TRUE(files::FolderExists(site_->file("publisher"))) << "laid out with the site";
  int32_t id = approvedBasket("alice", {200, 200, 200});
  // A line without a product must still take its attachment along.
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
  // The folder numbers follow the order in which the rows were attached: a.pdf is 1, b.pdf 2, the
  // internal file 3, c.pdf 4 and the header's file 5. Numbers 3 and 5 are absent because internal
  // and header attachments are not published.
  EXPECT_EQ(published(folder), (std::vector<std::string>{"1/a.pdf", "2/b.pdf", "4/c.pdf", "document.xml"}));
  EXPECT_NE(outlineOf(files::readFile(site_->file(folder + "/document.xml"))).find("{}Brannoc"), std::string::npos);
  for (int32_t line : {1, 2, 3}) {
    // The three lines share one document and so one id; the next set, sent below, gets id 2.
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
  EXPECT_EQ(published("publisher/1"), (std::vector<std::string>{"1/a.pdf", "document.xml"}));
}

TEST_P(Export, AttachmentPathsThatLeaveTheStoreAreRefused) {
  for (std::string prefix : {"A/B", "A\\B", "C:", ".."}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(testing::errorNumber([&] { records::GetAttachmentFolderPath(1, prefix, 1); }),
              records::eInvalidParameter);
  }
  std::string folder = records::GetAttachmentFolderPath(1, "AL", 1);
  // The expected ending is 30 characters long. The part before it depends on where the site lies
  // and is left out of the comparison.
  EXPECT_EQ(folder.substr(folder.size() - 30), "\\pellary\\attached files\\1_AL_1");
  for (std::string name : {"../x.pdf", "..", "a\\b", "x:y", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::errorNumber([&] { records::attachmentFilePath(folder, name); }), records::eInvalidParameter);
  }
  files::createFolders(folder);
  // The name itself is plain and would pass a check of its characters. It is refused because the
  // link leads out of the folder, so the check has to look at the resolved path.
  std::filesystem::create_symlink("/etc/passwd", files::toPath(folder + "/link.pdf"));
  EXPECT_EQ(testing::errorNumber([&] { records::attachmentFilePath(folder, "link.pdf"); }), records::eInvalidParameter);
  // Two dots inside a name are allowed, and the file need not exist for its path to be returned.
  EXPECT_NO_THROW(records::attachmentFilePath(folder, "report..final.pdf"));
}

// The place of the line's remark and the property, as both roads' documents hold them.
void expectHostileLineReadBack(const testing::ReadDocument& read, const std::string& remark) {
  // An ASSERT here leaves only this helper, not the test that called it. The checks come before
  // the pointers are used, so a missing element is reported and not dereferenced.
  ASSERT_TRUE(read.wellFormed) << read.error;
  const testing::ReadElement* line = read.root.find("Warehouse/WarehouseOrderLines/WarehouseOrderLine");
  ASSERT_NE(line, nullptr);
  ASSERT_NE(line->find("Remark"), nullptr);
  EXPECT_EQ(line->find("Remark")->text, remark);
  // The blank and the superscript of "Area m²" each become an underscore, since neither may stand
  // in an element name.
  ASSERT_NE(line->find("Properties/Area_m_"), nullptr) << "the name without its superscript";
  EXPECT_EQ(line->find("Properties/Area_m_")->text, "4");
}

// A remark set through the component with a control character and a line end, and a property
// whose name has "²", sent by the scheduled send on each road.
TEST_P(Export, StoredTextsXmlDoesNotAllowAreReplacedInTheDocumentAndLoggedOnce) {
  struct Road {
    const char* what;
    const char* commodity;  // of the document rule
    bool toFile;
  };
  // Only the control character is replaced; the line end must survive. An XML reader turns a
  // literal CR LF into LF, so finding both again means that the CR was written as a character
  // reference.
  const std::string stored = "Fragile\x1B\r\nbox", written = "Fragile\uFFFD\r\nbox";
  for (const Road& road : {Road{"to a file", "PAPER", true}, Road{"to the publisher", "OFFICE", false}}) {
    SCOPED_TRACE(road.what);
    int32_t id = createdBasket("alice", {100});
    // With the rule id cleared, the send has to pick the rule by the commodity, and that rule
    // decides the road.
    execute("UPDATE REQUISITIONLINE SET DOCUMENTRULEID = NULL, COMMODITYCODE = '" + std::string(road.commodity) +
            "' WHERE REQUISITIONID = " + std::to_string(id));
    auto writer = CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId);
    Variant names(VariantArray({Variant("LINEREMARK")})), values(VariantArray({Variant(stored)}));
    ASSERT_TRUE(writer->UpdateLineWH("alice", id, "AL", 1, names, values));
    execute(
        "INSERT INTO REQUISITIONPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, PROPERTYID, "
        "REQVALUE, PROPERTYNAME, MANDATORY) VALUES (" +
        std::to_string(id) + ", 'AL', 1, 900, '4', 'Area m\u00B2', 0)");
    approve(id);
    // Clearing the log after the preparations leaves only the send's own entries to be counted.
    site_->clearLog();
    records::SendReport report;
    writer->run(report);
    ASSERT_EQ(report.baskets.size(), 1u);
    EXPECT_EQ(report.baskets[0].kind, records::BasketSendOutcome::Kind::Sent) << report.baskets[0].text;
    EXPECT_EQ(lineValue(id, 1, "LINESTATUS"), "25");
    EXPECT_EQ(lineValue(id, 1, "LINEREMARK"), stored) << "the database keeps its value";

    std::string path = road.toFile ? site_->file("export/" + filesIn("export").back())
                                   : site_->file("publisher/" + lineValue(id, 1, "DOCUMENTID") + "/document.xml");
    std::string bytes = files::readFile(path);
    {
      SCOPED_TRACE("read by libxml2");
      expectHostileLineReadBack(testing::readWithLibxml2(bytes), written);
    }
    {
      SCOPED_TRACE("read by POCO");
      expectHostileLineReadBack(testing::readWithPoco(bytes), written);
    }

    std::vector<std::string> notes;
    for (const auto& entry : site_->logEntries())
      if (entry.message.find("U+FFFD") != std::string::npos) notes.push_back(entry.message);
    ASSERT_EQ(notes.size(), 1u) << "one entry for the document";
    std::string place = "line " + std::to_string(id) + "-AL-1 Remark";
    EXPECT_NE(notes[0].find(place), std::string::npos) << notes[0];
    // The first and the last occurrence are at the same position, so the place is named exactly
    // once in the entry.
    EXPECT_EQ(notes[0].find(place), notes[0].rfind(place)) << "named once: " << notes[0];
    EXPECT_EQ(notes[0].find("Properties"), std::string::npos) << "a mended name is no changed value: " << notes[0];
  }
}

TEST_P(Export, IllFormedUtf8OfAStoredTextIsReplacedOnThePublisherRoadToo) {
  if (GetParam() != testing::DbProvider::SQLite) GTEST_SKIP() << "PostgreSQL stores only well-formed UTF-8";
  int32_t id = approvedBasket("alice", {100});
  // "A", an overlong "/", a lone surrogate, "B" and a truncated sequence.
  execute("UPDATE REQUISITIONLINE SET LINEREMARK = CAST(X'41C0AFEDA08042E282' AS TEXT)");
  DictionaryPtr set = setOf(id, {1}, 3);
  site_->clearLog();
  EXPECT_EQ(SendToCollaborationWH(set, false).lines, 1);
  std::string bytes = files::readFile(site_->file("publisher/" + lineValue(id, 1, "DOCUMENTID") + "/document.xml"));
  testing::ReadDocument read = testing::readWithLibxml2(bytes);
  ASSERT_TRUE(read.wellFormed) << read.error;
  const testing::ReadElement* remark = read.root.find("Warehouse/WarehouseOrderLines/WarehouseOrderLine/Remark");
  ASSERT_NE(remark, nullptr);
  // C0 and AF can neither begin nor continue a sequence here and give one mark each; ED A0 80, a
  // surrogate, gives three. That makes five between A and B. E2 82 is a valid beginning that is
  // merely cut off, so it gives a single mark at the end.
  EXPECT_EQ(remark->text, "A\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDB\uFFFD");
  size_t logged = 0;
  for (const auto& entry : site_->logEntries())
    logged += entry.message.find("line " + std::to_string(id) + "-AL-1 Remark") != std::string::npos ? 1 : 0;
  EXPECT_EQ(logged, 1u);
}

STOVIAL_DB_TEST_SUITE(Export);

}  // namespace
}  // namespace stovial::fulfilment
