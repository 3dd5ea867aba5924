// Header state changes on the sample site: the switch of header and lines to each target state
// with the owner's mails and the logs, STATUS and the current basket, and the save of a caller's
// header row.
#include <gtest/gtest.h>

#include "foundation/lib_sql.h"
#include "records/requisition_tables.h"
#include "workflow/header_transitions.h"
#include "workflow/warehouse_utilities.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

// Checks header state changes against the database, the logs and the mails they leave. Each test
// makes baskets through the site fixture, calls an operation directly and reads the tables back
// with plain queries. The two tests of the state switch hand it a writable header row from
// headerRow(), and the test of saving edits such a row itself. Several statements name no basket,
// so they rely on the tables holding just the rows the test put there.
class HeaderStates : public testing::WorkflowSite {
 protected:
  db::RecordsetPtr headerRow(int32_t id) {
    return foundation::SQL_GetWritableRecordset(
        "SELECT " + records::headerColumnList() + " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id),
        nullptr, db::ado::adLockOptimistic);
  }
  std::vector<int32_t> lineStates(int32_t id) {
    std::vector<int32_t> states;
    for (const auto& row : rows("SELECT LINESTATUS FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
                                " ORDER BY REQUISITIONLINENUMBER"))
      states.push_back(row[0].toInt32());
    return states;
  }
};

struct SwitchCase {
  int32_t from, to;
  std::vector<int32_t> before, after;
  std::vector<int32_t> headerLogs, line1Logs;
  std::vector<std::string> subjects;  // the owner's mails
};

TEST_P(HeaderStates, TheSwitchMovesHeaderAndLinesAsTheTargetStateSays) {
  const SwitchCase cases[] = {
      {22, 21, {22, 24, 23}, {21, 21, 21}, {}, {}, {}},
      {22, 22, {21, 24, 21}, {22, 24, 22}, {}, {}, {}},
      {22, 23, {22, 24, 22}, {23, 24, 23}, {23}, {23}, {"Your requisition has been approved"}},
      {21, 23, {21, 21, 21}, {21, 21, 21}, {23}, {23}, {}},
      {22, 24, {22, 24, 21}, {24, 24, 24}, {24}, {24}, {"Your requisition has been rejected"}},
      {22, 28, {25, 26, 22}, {28, 28, 28}, {28}, {28}, {}},
      {22, 26, {22, 22, 22}, {22, 22, 22}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    int32_t id = basket("alice", {100, 100, 100});
    execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = " + std::to_string(c.from));
    for (int32_t line = 1; line <= 3; ++line)
      execute("UPDATE REQUISITIONLINE SET LINESTATUS = " + std::to_string(c.before[line - 1]) +
              " WHERE REQUISITIONLINENUMBER = " + std::to_string(line));
    // Rows and mails from making the basket go first, so that the lists compared below hold the
    // switch's own.
    execute("DELETE FROM REQUISITIONLOG");
    mails();
    UpdateHeaderAndLineStatusWH(id, "AL", "alice", c.from, c.to, headerRow(id));
    // For 22 to 26 the expected header state is the old one, 22.
    EXPECT_EQ(headerStatus(id), c.to == 26 ? c.from : c.to);
    EXPECT_EQ(lineStates(id), c.after);
    EXPECT_EQ(logStates(id, 0), c.headerLogs);
    EXPECT_EQ(logStates(id, 1), c.line1Logs);
    std::vector<std::string> subjects;
    for (const auto& mail : mails()) {
      EXPECT_EQ(mail.to, "alice@example.com");
      subjects.push_back(mail.subject);
    }
    EXPECT_EQ(subjects, c.subjects);
    // The updates above name no basket, so each case has to leave both tables empty for the next.
    execute("DELETE FROM REQUISITIONLINE");
    execute("DELETE FROM REQUISITIONHEADER");
  }
}

TEST_P(HeaderStates, ACancelTellsEveryApproverWhoseStepWasReachedOnce) {
  int32_t id = basket("alice", {100});
  // carla has two reached entries and must get one mail; bruno's entry has PROGRESS 0 and brings
  // none. The owner is not among the recipients either.
  for (const auto& [user, progress] :
       std::vector<std::pair<std::string, int32_t>>{{"carla", 1}, {"carla", 1}, {"dmitri", 1}, {"bruno", 0}})
    execute(
        "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, APPROVALSTATUS, USERID, SEQUENCENUMBER, "
        "PROGRESS, VISIBILITY, ENTRYEMAIL) VALUES (" +
        std::to_string(id) + ", 'AL', 23, '" + user + "', 'I1', " + std::to_string(progress) + ", 1, 1)");
  UpdateHeaderAndLineStatusWH(id, "AL", "alice", 22, 28, headerRow(id));
  EXPECT_EQ(recipients(mails()), (std::vector<std::string>{"carla@example.com", "dmitri@example.com"}));
}

TEST_P(HeaderStates, StatusAndTheCurrentBasket) {
  int32_t first = basket("alice", {100});
  int32_t second = basket("alice", {100});
  execute("INSERT INTO CURRENTHEADERS (USERID, REQUISITIONTYPE, REQUISITIONID) VALUES ('alice', 1, " +
          std::to_string(second) + ")");
  std::string alice = "alice", prefix = "AL";
  int32_t state = 4;
  SetHeaderStateWH(alice, second, prefix, state);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CURRENTHEADERS"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER WHERE STATUS = 4"), 0);

  // With -1 as the basket both of alice's headers get STATUS 2, while HEADERSTATUS stays 21 and
  // nothing is logged. The same state for a single basket, further down, moves its HEADERSTATUS to
  // 26 and logs that.
  int32_t all = -1;
  state = 2;
  execute("DELETE FROM REQUISITIONLOG");
  SetHeaderStateWH(alice, all, prefix, state);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER WHERE STATUS = 2 AND HEADERSTATUS = 21"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG"), 0);

  SetHeaderStateWH(alice, first, prefix, state);
  EXPECT_EQ(headerStatus(first), 26);
  EXPECT_EQ(logStates(first, 0), std::vector<int32_t>{26});
  EXPECT_EQ(headerStatus(second), 21);

  std::string carla = "carla";  // no requisition right
  EXPECT_EQ(testing::errorNumber([&] { SetHeaderStateWH(carla, first, prefix, state); }), records::eUserNotAuthorized);
}

TEST_P(HeaderStates, ACallersHeaderRowIsSaved) {
  int32_t id = basket("alice", {100});
  auto row = headerRow(id);
  row->Fields()["REMARK"].SetValue(Variant("saved"));
  SaveRecordset(row);
  EXPECT_EQ(scalar("SELECT REMARK FROM REQUISITIONHEADER").toText(), "saved");
  EXPECT_TRUE(AllLinesWithStateWH(id, 21));
  EXPECT_FALSE(AllLinesWithStateWH(id, 22));
  execute("DELETE FROM REQUISITIONLINE");
  // Without lines no line is in another state, so the answer is true even for 22, which was false
  // while the line in 21 existed.
  EXPECT_TRUE(AllLinesWithStateWH(id, 22));
}

STOVIAL_WORKFLOW_PROVIDERS(HeaderStates);

}  // namespace
}  // namespace stovial::workflow
