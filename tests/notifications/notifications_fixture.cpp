/*
 * Supplies the notification tests with golden text comparison, a stored sample basket and a way to
 * run code inside a transactional call. expectGolden reads the expected text through goldenText
 * and, on a mismatch, shows both sides through visible. The NotificationSite constructor registers
 * the caller class that callVotesAbort later creates. insertBasket has to run before lineRow can
 * find a line of the basket.
 */
#include "notifications/notifications_fixture.h"

#include <fstream>
#include <sstream>

#include "foundation/lib_sql.h"
#include "notifications/warehouse_utilities.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "platform/mail.h"

namespace stovial::testing {

// Opened in binary mode, so that CR LF pairs and trailing blanks arrive unchanged. A missing file
// is recorded as a failure and gives an empty string, which lets the test go on to its other
// texts.
std::string goldenText(const std::string& name) {
  std::string path = std::string(STOVIAL_SOURCE_DIR) + "/tests/fixtures/notifications/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "no golden text " << path;
    return "";
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string visible(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Marks just the blank directly before a line end or the end of the text: "a", two blanks and
    // CR LF become "a <SP><CR><LF>". The size test comes first, so the last character does not
    // look past the end.
    if (c == ' ' && (i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n')) {
      out += "<SP>";
    } else if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      // Keeps a real line break after the mark, so that the failure message still shows the text
      // line by line.
      out += "<LF>\n";
    } else {
      out += c;
    }
  }
  return out;
}

void expectGolden(const std::string& actual, const std::string& name) {
  std::string expected = goldenText(name);
  if (actual == expected) return;
  EXPECT_EQ(visible(actual), visible(expected)) << "golden text " << name;
  // Different texts can look the same here, for instance a trailing blank and the literal
  // characters "<SP>". Without this the comparison above would pass although the bytes differ.
  if (visible(actual) == visible(expected)) ADD_FAILURE() << "golden text " << name << " differs in its bytes";
}

NotificationSite::NotificationSite(DbProvider provider) : fixture_(provider) {
  // Requires makes an instance join its creator's transaction, or start one when there is none;
  // callVotesAbort needs both.
  fixture_.host().registry().add("Test.NotificationCaller", TransactionAttribute::Requires,
                                 [] { return std::make_shared<Caller>(); });
}

bool NotificationSite::callVotesAbort(const std::function<void()>& body) {
  // The body runs in an object that joined the caller's transaction: its last vote abort dooms it.
  auto caller = CreateObjectAs<Caller>("Test.NotificationCaller");
  try {
    caller->within([&] {
      // Created through the outer caller's context, which is what brings the inner object into the
      // same transaction.
      auto inner = std::dynamic_pointer_cast<Caller>(GetObjectContext()->CreateInstance("Test.NotificationCaller"));
      inner->within(body);
    });
  } catch (const AutomationError& e) {
    // Just the error for an aborted transaction becomes a result. Any other error comes from the
    // body or the setup and is passed on, so that it cannot be mistaken for a vote.
    if (e.number() == kTransactionAborted) return true;
    throw;
  }
  return false;
}

void NotificationSite::insertHeader(int32_t id, const std::string& prefix) {
  // The id is fixed by the caller instead of generated, and PostgreSQL refuses an explicit value
  // for an identity column that is always generated unless this clause is given.
  std::string overriding = fixture_.provider() == DbProvider::PostgreSQL ? " OVERRIDING SYSTEM VALUE" : "";
  execute(
      "INSERT INTO REQUISITIONHEADER (REQUISITIONID, REQUISITIONERPREFIX, USERID, REQCREATEDBY, STATUS, "
      "REQUISITIONTYPE, HEADERSTATUS)" +
      overriding + " VALUES (" + std::to_string(id) + ", " + db::sqlFormat().Text(prefix) +
      ", 'alice', 'alice', 3, 1, 22)");
}

void NotificationSite::insertBasket() {
  insertHeader(kBasketId, kBasketPrefix);
  execute(
      "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, REQUISITIONTYPE, RUSHREQUISITION, "
      "BUSINESSPARTNERID, COMMODITYCODE, UNITCODE, PARTNUMBERLINE, ITEMDESCRIPTION, LINEQUANTITY, LINESTATUS, "
      "DATEREQUIRED, REQUISITIONERPREFIX) VALUES "
      "(4711, 1, 1, 1, 1, 'PPE', 'PR', 'GL-100', 'Safety gloves', 2.5, 23, '2024-03-15 00:00:00', 'AL '), "
      "(4711, 2, 1, 0, NULL, 'PAPER', 'BOX', 'PA-500', 'Copy paper A4', 10, 21, '2024-04-01 00:00:00', 'AL ')");
  execute(
      "INSERT INTO REQUISITIONPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, PROPERTYID, "
      "REQVALUE, PROPERTYNAME, MANDATORY) VALUES "
      "(4711, 'AL ', 1, 1, 'L', 'Size', 0), (4711, 'AL ', 1, 2, 'Blue', 'Colour', 1)");
  // A NULL line number attaches the file to the basket as a whole instead of to a line.
  execute(
      "INSERT INTO REQUISITIONATTACHEDFILE (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
      "REQUISITIONFILENAME, REQUISITIONFILEDESCRIPTION, INTERNALATTACHMENT) VALUES "
      "(4711, 'AL ', 1, 'sizes.pdf', 'Size chart', 1), (4711, 'AL ', 1, 'offer.pdf', 'Offer', 0), "
      "(4711, 'AL ', NULL, 'budget.xlsx', 'Budget', 1)");
  // Stored out of SEQUENCENUMBER order, so that the reasons show the query's order.
  execute(
      "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, APPROVALSTATUS, "
      "USERID, SEQUENCENUMBER, REASONS, PROGRESS, VISIBILITY, UNIQUEID) VALUES "
      "(4711, 'AL ', NULL, 23, 'dmitri', 'X1', 'Needed for the new site.', 1, 1, '0123456789ABCDEF0123456789ABCDEF'), "
      "(4711, 'AL ', 1, 23, 'dmitri', 'X2', 'Gloves of size L only.', 1, 1, 'FEDCBA9876543210FEDCBA9876543210'), "
      "(4711, 'AL ', NULL, 21, 'carla', 'I1', 'Within the office budget.', 1, 1, NULL), "
      "(4711, 'AL ', NULL, 21, '  ', 'I0', 'Orphan reason', 1, 1, NULL), "
      "(4711, 'AL ', NULL, 21, 'erik', 'X0', NULL, 1, 1, NULL), "
      "(4711, 'AL ', NULL, 21, 'fatima', 'I2', '', 1, 1, NULL)");
}

db::RecordsetPtr NotificationSite::lineRow(int32_t lineNumber, int32_t requisitionId) {
  auto row = foundation::Sql_GetDisconnectedRecordset(
      "SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(requisitionId) +
          " AND REQUISITIONLINENUMBER = " + std::to_string(lineNumber),
      nullptr);
  // A missing line is recorded as a failure, but the empty recordset is still returned, so the
  // caller goes on with no current row.
  EXPECT_FALSE(row->Eof()) << "no line " << requisitionId << "/" << lineNumber;
  return row;
}

}  // namespace stovial::testing
