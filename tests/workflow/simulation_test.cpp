// Simulations of sample baskets: which approvers a submission would need and its result, with and
// without ad hoc approvers, with the requisition database and the pickup folder unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "workflow_site.h"

namespace stovial::workflow {
namespace {

class Simulation : public testing::WorkflowSite {
 protected:
  void adHoc(int32_t id, int32_t revision, const std::string& approver, int32_t sequence, bool parallel = false) {
    // The revision is stored with the approver, so one basket can hold different ad hoc approvers
    // for different revisions.
    execute(
        "INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER) VALUES (" +
        std::to_string(id) + ", " + std::to_string(revision) + ", '" + approver + "', " + std::to_string(sequence) +
        ", " + (parallel ? "1" : "0") + ")");
  }
  // "key:user:status:sequence" of every entry of a SimulationResult, key by key.
  static std::vector<std::string> described(const DictionaryPtr& simulation) {
    std::vector<std::string> out;
    for (const auto& [key, item] : simulation->entries())
      for (const auto& [user, entry] : item.as<Dictionary>()->entries()) {
        // An entry is an array in which position 0 is the status and position 6 the sequence.
        // Nothing is sorted here, so the expected lists also fix the order in which the simulation
        // returns its keys and users.
        const VariantArray& values = entry.array();
        out.push_back(key.toText() + ":" + user.toText() + ":" + values.at(0).toText() + ":" + values.at(6).toText());
      }
    return out;
  }
  // Every row of the tables a simulation could touch, and the mails waiting in the pickup folder.
  std::vector<std::string> databaseText() {
    std::vector<std::string> out;
    for (const char* table : {"REQUISITIONHEADER", "REQUISITIONLINE", "REQUISITIONLOG", "APPROVALENTRY",
                              "APPROVALENTRYHISTORY", "ADHOCAPPROVER", "TEMPREJECTEDLINE", "ERRORLOG"})
      for (const auto& row : rows(std::string("SELECT * FROM ") + table)) {
        std::string text = table;
        // NULL is written as a word, so a change from NULL to an empty text shows as a difference.
        for (const Variant& v : row) text += "|" + (v.isNull() ? std::string("NULL") : v.toText());
        out.push_back(text);
      }
    // The queries name no order and the database may return rows in any, so two snapshots are
    // comparable only when sorted. The number of mails is added afterwards and stays last.
    std::sort(out.begin(), out.end());
    out.push_back(std::to_string(site_->pickupMails().size()) + " mails");
    return out;
  }
};

struct BasketCase {
  const char* name;
  std::vector<int32_t> products;
  // Receives the basket's id and runs before the first snapshot; nullptr when the case needs no
  // preparation.
  std::function<void(int32_t)> setUp;
  // Counts as an entry status, not a basket status: 23 needs approval, 22 needs none, 21 is
  // rejected.
  int16_t result;
  std::vector<std::string> entries;
};

TEST_P(Simulation, SimulatingABasketWritesNothing) {
  const BasketCase cases[] =
      {
          {"approval required", {100, 200}, nullptr, 23, {"3:carla:23:I1", "3:dmitri:23:X1"}},
          {"an expired product asks no rule", {100, 300}, nullptr, 21, {"2:alice:21:I0"}},
          {"rules that need nothing",
           {100},
           [this](int32_t) {
    // With both sample rules moved to another office no rule applies to the basket, which gives 22
    // and no entries.
    executeSuite("UPDATE APPROVALRULE SET OFFICEDESCRIPTION = 'Nowhere' WHERE RULEID IN (1, 2)");
           },
           22,
           {}},
          {"with ad hoc approvers",
           {100},
           [this](int32_t id) {
    // Stored in reverse and with one approver of another revision. Bruno, with sequence 1, becomes
    // XA001, fatima XA002, and erik of revision 1 does not appear in the simulation of revision 0.
    adHoc(id, 0, "fatima", 2);
    adHoc(id, 0, "bruno", 1);
    adHoc(id, 1, "erik", 1);
           },
           23,
           {"3:carla:23:I1", "3:dmitri:23:X1", "3:bruno:23:XA001", "3:fatima:23:XA002"}},
                   {"a rejecting rule adds no ad hoc approver",
                    {100},
                    [this](int32_t id) {
    // The rule answers 21, so the result is a rejection. Its entry is listed with the others,
    // while fatima is left out.
    rule(10, 5, "", "erik", "X9", 21);
    adHoc(id, 0, "fatima", 1);
                    },
                    21,
                    {"3:carla:23:I1", "3:dmitri:23:X1", "3:erik:21:X9"}},
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = basket("alice", c.products);
    if (c.setUp) c.setUp(id);
    mails();
    // Taken after all preparation, so that a difference can come from the simulation alone.
    auto before = databaseText();
    Variant state;
    DictionaryPtr simulation = reader()->SimulateBasketWH("alice", id, "AL", state);
    // The type is checked by itself because toInt32 would give the same number for a wider
    // integer.
    EXPECT_EQ(state.type(), VarType::Int16);
    EXPECT_EQ(state.toInt32(), c.result);
    EXPECT_EQ(described(simulation), c.entries);
    EXPECT_EQ(databaseText(), before);
    // The rules outlive the case, so those added by tests, numbered from 10, are removed and the
    // two sample rules return to their office.
    executeSuite("DELETE FROM APPROVALRULE WHERE RULEID >= 10");
    executeSuite("UPDATE APPROVALRULE SET OFFICEDESCRIPTION = 'Main Office' WHERE RULEID IN (1, 2)");
  }
}

struct StoredCase {
  const char* name;
  // Text, because it is put into the UPDATE statement as it stands.
  const char* dmitrisStatus;  // of his stored entry
  int32_t revision;
  int32_t result;
  std::vector<std::string> entries;
};

TEST_P(Simulation, WithAdHocTheResultIsTheStoredEntriesAlone) {
  // An ad hoc approver is listed at 23 but does not count in the result: in the second case it
  // stays 22 with fatima waiting, and in the last it is 22 although bruno is the one entry. In the
  // second case carla's entry also remains at 23. Stored entries put the active carla under key 2,
  // where the simulated submission has her under 3.
  const StoredCase cases[] = {
      {"approval required", "23", 0, 23, {"2:carla:23:I1", "3:dmitri:23:X1", "3:fatima:23:XA001"}},
      {"the stored entries approve, the ad hoc approver is still added",
       "22",
       0,
       22,
       {"2:carla:23:I1", "3:dmitri:22:X1", "3:fatima:23:XA001"}},
      {"a stored rejection adds no ad hoc approver", "21", 0, 21, {"2:carla:23:I1", "3:dmitri:21:X1"}},
      {"a revision without stored entries", "23", 1, 22, {"3:bruno:23:XA001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = basket("alice", {100});
    submit("alice", {id});
    // The submission has stored the entries of carla and dmitri; changing his alone makes the
    // difference between the cases.
    execute(std::string("UPDATE APPROVALENTRY SET APPROVALSTATUS = ") + c.dmitrisStatus +
            " WHERE USERID = 'dmitri' AND REQUISITIONID = " + std::to_string(id));
    // Both revisions get an approver in all cases, so the one listed shows which revision was
    // read.
    adHoc(id, 0, "fatima", 1);
    adHoc(id, 1, "bruno", 1);
    mails();
    auto before = databaseText();
    Variant state;
    DictionaryPtr simulation = reader()->SimulateWithAdHoc("alice", id, state, c.revision);
    EXPECT_EQ(state.toInt32(), c.result);
    EXPECT_EQ(described(simulation), c.entries);
    EXPECT_EQ(databaseText(), before);
  }
}

// Instantiates the suite; without it GoogleTest would have no parameters to run the cases above
// with.
STOVIAL_WORKFLOW_PROVIDERS(Simulation);

}  // namespace
}  // namespace stovial::workflow
