// The warehouse-order document of a send set, read back with a namespace-aware parser.
#include <gtest/gtest.h>

#include "fulfilment/send_fixture.h"
#include "fulfilment/xml_reading.h"
#include "fulfilment/xml_requisition.h"
#include "platform/xml.h"

namespace stovial::fulfilment {
namespace {

using XmlDocument = SendSite;

TEST_P(XmlDocument, APaperBasketForAFileAsTheExpectedDocument) {
  int32_t id = approvedBasket("alice", {100});
  // With no WHERE clause this sets the reference on every header row, which is enough here because
  // the approved basket is the one under test.
  execute("UPDATE REQUISITIONHEADER SET REFERENCENUMBER = 'REF-7'");
  // A fixed date keeps the document comparable with the stored fixture from run to run.
  execute("UPDATE REQUISITIONLINE SET DATEREQUIRED = '2099-06-30 00:00:00'");
  // The name mixes spaces, brackets, a slash and a question mark, none of which an element name
  // may hold. By the replacement rule tested in PropertyElementNames it becomes
  // Cost__project__Type_.
  execute(
      "INSERT INTO REQUISITIONHEADERPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, PROPERTYID, REQVALUE, "
      "PROPERTYNAME, MANDATORY) VALUES (" +
      std::to_string(id) + ", 'AL', 900, 'Project X', 'Cost (project)/Type?', 0)");
  execute(
      "INSERT INTO REQUISITIONHEADERPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, PROPERTYID, REQVALUE, "
      "PROPERTYNAME, MANDATORY) VALUES (" +
      std::to_string(id) + ", 'AL', 901, NULL, 'Unset', 0)");
  DictionaryPtr set = setOf(id, {1});
  std::string text = CreateXMLDocumentWH(set, true)->xml();
  // Outlines carry neither prefixes nor namespace declarations, so the checks on the raw text
  // below cover how the namespaces are written.
  EXPECT_EQ(outlineOf(text), outlineOf(fixtureText("fulfilment/paper_basket.xml")));
  // Searching backwards from position 0 can match only at the very start, so the result is 0 or
  // npos.
  EXPECT_EQ(text.rfind("<BizTalk xmlns=\"urn:schemas-biztalk-org:BizTalk/biztalk-0.81.xml\">", 0), 0u) << text;
  // The empty xmlns takes the element back out of the default namespace that the BizTalk root
  // declares for its descendants.
  EXPECT_NE(text.find("<Requisitioner xmlns=\"\">"), std::string::npos);
  EXPECT_EQ(text.find("xmlns:"), std::string::npos) << "no prefixes";
  EXPECT_EQ(text.find("<?xml"), std::string::npos);
}

TEST_P(XmlDocument, APublishedDocumentEndsWithTheRoutingBlockAndHasALineForEachEntry) {
  int32_t id = approvedBasket("alice", {100, 200});
  execute("UPDATE REQUISITIONLINE SET LINEREMARK = 'Urgent', WAREHOUSECODE = '  ' WHERE REQUISITIONLINENUMBER = 2");
  DictionaryPtr set = setOf(id, {2, 1}, 3);
  // Runs after setOf, so a Size copied into the set would predate this update.
  execute("UPDATE REQUISITIONPROPERTIES SET REQVALUE = 'L' WHERE PROPERTYNAME = 'Size'");
  std::string outline = outlineOf(CreateXMLDocumentWH(set, false)->xml());
  // The "= " is the separator outlineOf puts between an element's name and its text, so this finds
  // an element whose text starts with the line's identifier.
  size_t second = outline.find("= " + std::to_string(id) + "-AL-2");
  size_t first = outline.find("= " + std::to_string(id) + "-AL-1");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(second, first) << "lines in the set's key order";
  EXPECT_NE(outline.find("        {}Remark = Urgent\n"), std::string::npos);
  EXPECT_EQ(outline.find("Remark", first), std::string::npos) << "a Null remark has no element";
  // The newline straight after the name shows that the outline found no text. Eight spaces mean
  // depth 4, at two spaces a level.
  EXPECT_NE(outline.find("        {}Warehouse\n"), std::string::npos) << "a blank warehouse gives an empty element";
  EXPECT_NE(outline.find("          {}Size = L\n"), std::string::npos) << outline;
  std::string routing =
      "    {}Brannoc\n      {}DOCTYPE-ID = WAREHOUSEORDER\n      {}RECEIVER\n      {}CONTACT = alice\n"
      "      {}USESDISTLIST = 1\n";
  EXPECT_EQ(outline.substr(outline.size() - routing.size()), routing);
}

TEST_P(XmlDocument, ReplacedTextsAreLoggedOncePerDocumentByLineOrBasketAndElement) {
  int32_t id = approvedBasket("alice", {100, 100});
  std::string basket = std::to_string(id) + "-AL";
  // XML 1.0 does not allow the control characters used here and below, even as character
  // references, so the document cannot carry them as they are.
  execute("UPDATE REQUISITIONHEADER SET REFERENCENUMBER = 'R\x1F'");
  execute("UPDATE REQUISITIONLINE SET LINEREMARK = 'a\x01', ITEMDESCRIPTION = 'b\x02' WHERE REQUISITIONLINENUMBER = 2");
  execute(
      "INSERT INTO REQUISITIONHEADERPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, PROPERTYID, REQVALUE, "
      "PROPERTYNAME, MANDATORY) VALUES (" +
      std::to_string(id) + ", 'AL', 900, 'red\x0B', 'Colour', 0)");
  // Reads the log afresh on each call, so clearLog must come before the document whose entries are
  // to be counted.
  auto notes = [&] {
    std::vector<std::string> found;
    for (const auto& entry : site_->logEntries())
      if (entry.message.find("U+FFFD") != std::string::npos) found.push_back(entry.message);
    return found;
  };
  for (bool toFile : {true, false}) {
    SCOPED_TRACE(toFile ? "to a file" : "to the publisher");
    site_->clearLog();
    DictionaryPtr set = setOf(id, {1, 2});
    EXPECT_TRUE(xml::isDocumentText(CreateXMLDocumentWH(set, toFile)->xml()));
    std::vector<std::string> logged = notes();
    // Four texts are replaced but one entry is expected. ASSERT stops the test here, since the
    // next checks index logged[0].
    ASSERT_EQ(logged.size(), 1u);
    // The order is fixed too: basket header, basket properties, then the lines, each named by its
    // identifier and element.
    EXPECT_NE(logged[0].find(": basket " + basket + " ReferenceNumber; basket " + basket + " Properties/Colour; line " +
                             basket + "-2 ItemDescription; line " + basket + "-2 Remark."),
              std::string::npos)
        << logged[0];
    EXPECT_EQ(logged[0].find(basket + "-1"), std::string::npos) << "line 1 holds no such text";
  }
  site_->clearLog();
  // This basket is created after the updates above, so none of them put a control character in its
  // rows.
  DictionaryPtr clean = setOf(approvedBasket("alice", {100}), {1});
  CreateXMLDocumentWH(clean, true);
  EXPECT_TRUE(notes().empty()) << "no entry where nothing was replaced";
}

// Each character a name cannot hold becomes one underscore, with runs kept: in "Size (cm)/Type?"
// the space and bracket give two. Replacement goes by character, not byte, so the two-byte ² gives
// one. A character that is valid only later in a name, such as a digit, a hyphen or the combining
// U+0301, stays and gets an underscore in front. An empty name becomes a lone underscore.
TEST(PropertyElementNames, ReplacedCharactersGiveAnXmlName) {
  struct Case {
    std::string property, element;
  };
  for (const Case& c :
       {Case{"Size (cm)/Type?", "Size__cm__Type_"}, Case{"Colour", "Colour"}, Case{"Owner's name", "Owner_s_name"},
        Case{"a:b&c", "a_b_c"}, Case{"2nd copy", "_2nd_copy"}, Case{"-x", "_-x"}, Case{"", "_"}, Case{"Größe", "Größe"},
        Case{"x.y-z_1", "x.y-z_1"}, Case{"Area m²", "Area_m_"}, Case{"Temp °C", "Temp__C"}, Case{"\u0301x", "_\u0301x"},
        Case{"Breite×Höhe", "Breite_Höhe"}, Case{"寸法", "寸法"}}) {
    EXPECT_EQ(propertyElementName(c.property), c.element) << c.property;
    EXPECT_TRUE(xml::isNCName(propertyElementName(c.property))) << c.property;
  }
}

TEST(XmlText, InvalidNamesFailAndTextIsEscaped) {
  xml::Document document;
  EXPECT_THROW(document.createNode("a b", ""), AutomationError);
  // A colon is refused as well: the namespace goes in the second argument, not in a prefix.
  EXPECT_THROW(document.createNode("p:x", ""), AutomationError);
  xml::Element root = document.createNode("r", "urn:a");
  xml::Element child = document.createNode("c", "");
  child.setText("<&>\"");
  xml::Element inner = document.createNode("d", "urn:b");
  root.appendChild(child);
  root.appendChild(inner);
  document.appendChild(root);
  // Each element whose namespace differs from its parent's declares its own default, so c needs an
  // empty xmlns to leave urn:a.
  EXPECT_EQ(document.xml(), "<r xmlns=\"urn:a\"><c xmlns=\"\">&lt;&amp;&gt;&quot;</c><d xmlns=\"urn:b\"/></r>");
}

// Tests written with TEST_P run only for an instantiated suite; the plain TEST cases above do not
// depend on this.
STOVIAL_DB_TEST_SUITE(XmlDocument);

}  // namespace
}  // namespace stovial::fulfilment
