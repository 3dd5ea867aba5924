// Documents of hostile texts and names, written by the platform's writer and read back by
// libxml2 and by POCO's parser.
#include "platform/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation.h"
#include "support/errors.h"
#include "support/xml_readers.h"

namespace stovial::xml {
namespace {

using stovial::testing::ReadDocument;
using stovial::testing::readWithLibxml2;
using stovial::testing::readWithPoco;

// The replacement character in UTF-8. It is a std::string so that the tables can join it to
// literals with +, and it must stay above kValues, which is initialised from it in order of
// definition.
const std::string kFFFD = "\xEF\xBF\xBD";

// One parser behind a common signature. Running two independent ones keeps a leniency of either
// from hiding a mistake of the writer.
struct Reader {
  const char* name;
  ReadDocument (*read)(std::string_view);
};
const Reader kReaders[] = {{"libxml2", readWithLibxml2}, {"POCO", readWithPoco}};

// A row's two texts are equal exactly when the stored one may stand in a document unchanged.
// ReplacedTextsAreNamedWhereTheyAre derives its expectations from that equality, so a new row has
// to keep to it.
struct ValueCase {
  const char* what;
  std::string stored;
  std::string expected;  // as read back
};

// The number of replacements follows the decoder's units: the surrogate ED A0 80 gives three, the
// truncated E2 82 one. The NUL row passes a length because a plain literal would end at the zero
// byte.
const ValueCase kValues[] = {
    {"NUL", std::string("a\0b", 3), "a" + kFFFD + "b"},
    {"SOH", "a\x01z", "a" + kFFFD + "z"},
    {"ESC", "a\x1B[0m", "a" + kFFFD + "[0m"},
    {"FS to US", "\x1C\x1D\x1E\x1F", kFFFD + kFFFD + kFFFD + kFFFD},
    {"DEL is allowed", "a\x7Fz", "a\x7Fz"},
    {"NEL (C1) is allowed", "a\xC2\x85z", "a\xC2\x85z"},
    {"U+FFFE", "a\xEF\xBF\xBEz", "a" + kFFFD + "z"},
    {"U+FFFF", "\xEF\xBF\xBF", kFFFD},
    {"U+FFFD stays", kFFFD, kFFFD},
    {"noncharacter U+FDD0 is allowed", "\xEF\xB7\x90", "\xEF\xB7\x90"},
    {"lone surrogate ED A0 80", "a\xED\xA0\x80z", "a" + kFFFD + kFFFD + kFFFD + "z"},
    {"truncated at the end", "a\xE2\x82", "a" + kFFFD},
    {"truncated before ASCII", "\xF0\x9F\x98z", kFFFD + "z"},
    {"overlong C0 AF", "a\xC0\xAFz", "a" + kFFFD + kFFFD + "z"},
    {"stray continuation byte", "\x80", kFFFD},
    {"Latin-1 byte", "caf\xE9", "caf" + kFFFD},
    {"supplementary character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"CR", "a\rb", "a\rb"},
    {"CR LF", "a\r\nb", "a\r\nb"},
    {"LF", "a\nb", "a\nb"},
    {"TAB", "a\tb", "a\tb"},
    {"markup", "<a href=\"x\">&amp;'</a>]]>", "<a href=\"x\">&amp;'</a>]]>"},
    {"blanks only", "  ", "  "},
};

// A document of one element holding the value as its text and as an attribute.
std::string documentOf(const std::string& value) {
  Document document;
  Element root = document.createNode("r", "urn:example:r");
  // The child has no namespace while the root has one, so the check of namespaceUri on reading
  // back shows whether the root's default namespace leaked into the child.
  Element child = document.createNode("v", "");
  child.setText(value);
  child.setAttribute("a", value);
  root.appendChild(child);
  document.appendChild(root);
  return document.xml();
}

// The value the reader finds in the element "v" under the root, as text and as attribute "a".
void expectReadBack(const Reader& reader, const std::string& text, const std::string& expected) {
  // A failed ASSERT leaves just this function, so the caller still goes on to the next reader. v
  // points into read, which therefore has to stay alive until the last check.
  ReadDocument read = reader.read(text);
  ASSERT_TRUE(read.wellFormed) << read.error << "\n" << text;
  const auto* v = read.root.find("v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->namespaceUri, "");
  EXPECT_EQ(v->text, expected);
  ASSERT_NE(v->attribute("a"), nullptr);
  EXPECT_EQ(*v->attribute("a"), expected);
}

TEST(XmlDocumentText, HostileValuesReadBackWithReplacementsAndTheirLineEnds) {
  for (const ValueCase& c : kValues) {
    std::string text = documentOf(c.stored);
    // Tested on the finished document, not on the stored value: after replacement even a value
    // with a NUL must yield text made of allowed characters.
    EXPECT_TRUE(isDocumentText(text)) << c.what;
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(c.what) + " read by " + reader.name);
      expectReadBack(reader, text, c.expected);
    }
  }
}

TEST(XmlDocumentText, ReplacedTextsAreNamedWhereTheyAre) {
  for (const ValueCase& c : kValues) {
    SCOPED_TRACE(c.what);
    // Taken from the table rather than from isDocumentText, so that the function under test does
    // not supply its own expectation.
    bool replaced = c.stored != c.expected;
    EXPECT_EQ(isDocumentText(c.stored), !replaced);
    EXPECT_EQ(documentText(c.stored), c.expected);
    Document document;
    Element root = document.createNode("r", "");
    Element line = document.createNode("Line", "");
    Element properties = document.createNode("Properties", "");
    Element value = document.createNode("Colour", "");
    value.setText(c.stored);
    properties.appendChild(value);
    line.setAttribute("code", c.stored);
    line.appendChild(properties);
    root.appendChild(line);
    root.setText("own " + c.stored);
    using Paths = std::vector<std::string>;
    // Paths are relative to the element asked: "@code" is its own attribute, "Properties/Colour" a
    // descendant's text, "." its own text. The attribute comes before the child, and the
    // comparison depends on that order.
    Paths inLine = replaced ? Paths{"@code", "Properties/Colour"} : Paths{};
    Paths inRoot = replaced ? Paths{"."} : Paths{};  // setText replaced the root's children
    EXPECT_EQ(line.replacedTexts(), inLine);
    EXPECT_EQ(root.replacedTexts(), inRoot);
  }
}

// A parser turns a literal CR LF into LF and, in an attribute, a literal tab or line feed into a
// blank. So CR is written as a reference in both places, tab and LF in attributes alone: "a\r\nb"
// becomes "a&#13;\nb" as text and "a&#13;&#10;b" as an attribute.
TEST(XmlDocumentText, ReferencesForLineEndsAndMarkupAsWritten) {
  struct Case {
    std::string stored, text, attribute;
  };
  const Case cases[] = {
      {"a\r\nb", "a&#13;\nb", "a&#13;&#10;b"},
      {"\tx\t", "\tx\t", "&#9;x&#9;"},
      {"<&>\"'", "&lt;&amp;&gt;&quot;&apos;", "&lt;&amp;&gt;&quot;&apos;"},
      {std::string("\0", 1), kFFFD, kFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escape(c.stored), c.text);
    EXPECT_EQ(escapeAttribute(c.stored), c.attribute);
  }
  Document document;
  // The namespace URI is written as an attribute value, so its tab needs the same reference as one
  // in an ordinary attribute.
  Element root = document.createNode("r", "urn:a\tb");
  root.setAttribute("x", "1\r");
  root.setText("t\r");
  document.appendChild(root);
  EXPECT_EQ(document.xml(), "<r xmlns=\"urn:a&#9;b\" x=\"1&#13;\">t&#13;</r>");
}

// As with the values, stored and written names are equal exactly when the stored one is already
// valid.
struct NameCase {
  const char* what;
  std::string stored;
  std::string element;  // the name written
};

const NameCase kNames[] = {
    {"superscript two", "m\u00B2", "m_"},
    {"degree sign first", "\u00B0C", "_C"},
    {"no-break space", "a\u00A0z", "a_z"},
    {"multiplication sign", "2\u00D73", "_2_3"},
    {"combining acute first", "\u0301e", "_\u0301e"},
    {"digit first", "2nd copy", "_2nd_copy"},
    {"Arabic-Indic digit first", "\u0661x", "_\u0661x"},
    {"middle dot inside is kept", "a\u00B7z", "a\u00B7z"},
    {"e acute is kept", "Caf\u00E9", "Caf\u00E9"},
    {"CJK ideographs are kept", "\u5C3A\u5BF8", "\u5C3A\u5BF8"},
    {"Hangul is kept", "\uAC00", "\uAC00"},
    {"a letter later than the classes", "\u0222x", "_x"},
    {"supplementary letter", "a\U00010000", "a_"},
    {"ill-formed byte", "a\xFFz", "a_z"},
    {"truncated sequence", "a\xE2\x82", "a_"},
    {"colon", "a:b", "a_b"},
    {"empty", "", "_"},
    {"underscore first", "_x.y-z", "_x.y-z"},
};

// The root's one child as the reader finds it: named `name`, text "1", an attribute `name`.
void expectNamed(const Reader& reader, const std::string& text, const std::string& name) {
  ReadDocument read = reader.read(text);
  ASSERT_TRUE(read.wellFormed) << read.error << "\n" << text;
  // Has to stop the function on failure, since the checks below index the first child.
  ASSERT_EQ(read.root.children.size(), 1u);
  EXPECT_EQ(read.root.children[0].name, name);
  EXPECT_EQ(read.root.children[0].text, "1");
  EXPECT_NE(read.root.children[0].attribute(name), nullptr);
}

TEST(XmlNames, HostileNamesBecomeNamesBothParsersRead) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    bool valid = c.stored == c.element;
    EXPECT_EQ(isNCName(c.stored), valid);
    EXPECT_EQ(ncName(c.stored), c.element);
    // The result of ncName must itself pass isNCName, so converting a name twice changes nothing
    // more.
    EXPECT_TRUE(isNCName(c.element));
    // Elements and attributes do not repair a bad name, they raise kInvalidName. Callers with
    // names from data have to pass them through ncName first, as the document below does.
    if (!valid) {
      Document document;
      EXPECT_EQ(stovial::testing::errorNumber([&] { document.createNode(c.stored, ""); }), kInvalidName);
      Element element = document.createNode("r", "");
      EXPECT_EQ(stovial::testing::errorNumber([&] { element.setAttribute(c.stored, "v"); }), kInvalidName);
    }
    Document document;
    Element root = document.createNode("r", "urn:example:r");
    Element element = document.createNode(ncName(c.stored), "");
    element.setText("1");
    element.setAttribute(ncName(c.stored), "2");
    root.appendChild(element);
    document.appendChild(root);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string("read by ") + reader.name);
      expectNamed(reader, document.xml(), c.element);
    }
  }
}

// The readers refuse what the writer must never produce, so the tests above can fail.
TEST(XmlNames, TheReadersRefuseRawHostileTextAndNames) {
  // Written by hand, past the writer. The last one shows that a reference to a control character
  // is refused just like the raw character, which is why such characters are replaced and not
  // escaped.
  const std::string documents[] = {
      std::string("<r>a\x01z</r>"),
      "<r>a\xEF\xBF\xBEz</r>",
      "<r>a\xC0\xAFz</r>",
      "<r>a\xED\xA0\x80z</r>",
      "<m\u00B2/>",
      "<a\u00D7z/>",
      "<\u0301e/>",
      "<r a=\"&#1;\"/>",
  };
  for (const std::string& text : documents)
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(text + " read by " + reader.name);
      EXPECT_FALSE(reader.read(text).wellFormed);
    }
}

}  // namespace
}  // namespace stovial::xml
