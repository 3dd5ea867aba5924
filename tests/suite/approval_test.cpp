// The approval-rule engine: rule evaluation, the result table and the ad hoc approvers.
#include "suite/interfaces/approval.h"

#include <gtest/gtest.h>

#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "platform/automation.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using testing::DbProvider;
using testing::SiteFixture;

// An approver set in the readable form "user:status:sequence".
std::vector<std::string> summary(const DictionaryPtr& approvers) {
  std::vector<std::string> out;
  if (!approvers) return out;
  for (const auto& [key, item] : approvers->entries()) {
    const VariantArray& e = item.array();
    out.push_back(key.toText() + ":" + e.at(approver::kStatus).toText() + ":" +
                  e.at(approver::kSequenceNumber).toText());
  }
  return out;
}

CollectionPtr values(std::vector<std::pair<std::string, std::string>> items) {
  auto c = Collection::create();
  for (auto& [key, value] : items) c->Add(Variant(value), key);
  return c;
}

VariantArray approverEntry(int32_t status, const std::string& user, Variant approvalId, const std::string& description,
                           const std::string& sequence) {
  return VariantArray({Variant(status), Variant(true), Variant(user), approvalId, Variant(description),
                       Variant(description), Variant(sequence), Variant(int32_t{0})});
}

class Approval : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
    site_ = std::make_unique<SiteFixture>(GetParam());
  }
  std::shared_ptr<IApproval> engine() { return CreateObjectAs<IApproval>(kApprovalProgId); }
  DictionaryPtr evaluate(CollectionPtr v, const std::string& office, int32_t type, const Variant& commodity,
                         DictionaryPtr approvers = nullptr) {
    bool last = true;
    return engine()->EvaluateRules(v, office, type, commodity, approvers, last);
  }
  void addRules(const std::string& rows) {
    site_->execute(
        site_->suiteConnectionString(),
        "INSERT INTO APPROVALRULE (RULEID, DOCUMENTTYPE, OFFICEDESCRIPTION, COMMODITYCODE, LINKNAME, "
        "COMPARISON, LINKVALUE, APPROVERID, APPROVALID, DESCRIPTION, SEQUENCENUMBER, APPROVALSTATUS) VALUES " +
            rows);
  }
  std::unique_ptr<SiteFixture> site_;
};

TEST_P(Approval, BasketRulesOfTheSampleSite) {
  DictionaryPtr basket = evaluate(values({}), "Main Office", 5, Variant::missing());
  EXPECT_EQ(summary(basket), (std::vector<std::string>{"carla:23:I1", "dmitri:23:X1"}));
  Variant carlaEntry = basket->Item(Variant("carla"));
  const VariantArray& carla = carlaEntry.array();
  EXPECT_TRUE(carla.at(approver::kEntryEmail).toBool());
  EXPECT_EQ(carla.at(approver::kUserId).toText(), "carla");
  EXPECT_EQ(carla.at(approver::kApprovalId).toInt32(), 1);
  EXPECT_EQ(carla.at(approver::kDescription).toText(), "Office approval");
  EXPECT_EQ(carla.at(approver::kDetailedDescription).toText(), "Baskets of the Main Office need the office approval");
  EXPECT_EQ(carla.at(approver::kApprovalType).toInt32(), 0);
  EXPECT_EQ(summary(evaluate(values({}), " main office ", 5, Variant::missing())).size(), 2u);
  EXPECT_TRUE(summary(evaluate(values({}), "Branch Office", 5, Variant::missing())).empty());
  EXPECT_TRUE(summary(evaluate(nullptr, "", 5, Variant::missing())).empty());
}

TEST_P(Approval, LineRulesMatchTheCommodity) {
  struct Case {
    Variant commodity;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {Variant("PPE"), {}, {"dmitri:23:X2"}},
      {Variant("ppe"), {}, {"dmitri:23:X2"}},
      {Variant("PAPER"), {}, {}},
      {Variant::missing(), {{"RequisitionCommodityCode", "PPE"}}, {"dmitri:23:X2"}},
      {Variant::missing(), {{"RequisitionCommodityCode", "PAPER"}}, {}},
      {Variant::missing(), {}, {}},
      {Variant("PAPER"), {{"RequisitionCommodityCode", "PPE"}}, {}},  // the argument decides
  };
  for (const auto& c : cases)
    EXPECT_EQ(summary(evaluate(values(c.values), "Main Office", 6, c.commodity)), c.expected) << c.commodity.toText();
}

TEST_P(Approval, PropertyValueConditionsCompareNumbersAndTexts) {
  addRules(
      "(10, 6, NULL, NULL, 'RequisitionQuantity', '>', '10', 'erik', 10, 'Large quantity', 'X3', 23),"
      "(11, 6, NULL, NULL, 'RequisitionItemDescription', 'CONTAINS', 'GLOVES', 'fatima', 11, 'Gloves', 'X4', 22),"
      "(12, 6, NULL, NULL, 'RequisitionQuantity', '>=', '100', 'bruno', 12, 'Too many', 'X5', 21),"
      "(13, 6, NULL, NULL, 'Size', '=', 'xl', 'alice', 13, 'Extra large', 'X6', 23),"
      "(14, 6, NULL, NULL, 'NoSuchLink', '<>', 'x', 'carla', 14, 'Never', 'X7', 23)");
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{{"RequisitionQuantity", "9"}}, {}},
      {{{"RequisitionQuantity", "10"}}, {}},
      {{{"RequisitionQuantity", "10.5"}}, {"erik:23:X3"}},
      {{{"RequisitionQuantity", "100"}}, {"erik:23:X3", "bruno:21:X5"}},
      {{{"RequisitionQuantity", "9"}, {"RequisitionItemDescription", "Safety gloves"}}, {"fatima:22:X4"}},
      {{{"Size", "XL"}}, {"alice:23:X6"}},
      {{{"Size", "L"}}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(summary(evaluate(values(c.values), "", 6, Variant("OFFICE"))), c.expected) << c.values.size();

  addRules("(15, 6, NULL, NULL, 'RequisitionQuantity', '~', '1', 'carla', 15, 'Broken', 'X8', 23)");
  EXPECT_THROW(evaluate(values({{"RequisitionQuantity", "1"}}), "", 6, Variant::missing()), AutomationError);
}

TEST_P(Approval, ChainedEvaluationsKeepOneEntryPerApproverAndTheStricterStatus) {
  DictionaryPtr chained = evaluate(values({}), "Main Office", 5, Variant::missing());
  chained = evaluate(values({}), "Main Office", 6, Variant("PPE"), chained);
  EXPECT_EQ(summary(chained), (std::vector<std::string>{"carla:23:I1", "dmitri:23:X1"}));

  addRules("(20, 6, NULL, 'PAPER', NULL, NULL, NULL, 'carla', 20, 'Paper refused', 'X9', 21)");
  chained = evaluate(values({}), "Main Office", 6, Variant("PAPER"), chained);
  EXPECT_EQ(summary(chained), (std::vector<std::string>{"carla:21:I1", "dmitri:23:X1"}));
  EXPECT_EQ(engine()->GetResult(chained), 21);
}

TEST_P(Approval, ResultTable) {
  struct Case {
    std::vector<int32_t> statuses;
    int32_t result;
  };
  for (const Case& c : {Case{{}, 22}, Case{{22}, 22}, Case{{22, 22}, 22}, Case{{23}, 23}, Case{{22, 23}, 23},
                        Case{{21}, 21}, Case{{23, 21, 22}, 21}, Case{{22, 23, 21}, 21}}) {
    auto set = Dictionary::create();
    int n = 0;
    for (int32_t s : c.statuses) {
      std::string user = "u" + std::to_string(++n);
      set->Add(Variant(user), Variant(approverEntry(s, user, Variant(n), "", "X1")));
    }
    EXPECT_EQ(engine()->GetResult(set), c.result) << c.statuses.size();
  }
  DictionaryPtr nothing;
  EXPECT_EQ(engine()->GetResult(nothing), 22);
}

TEST_P(Approval, AddApproversMergesTheRevisionsAdHocApprovers) {
  site_->execute(site_->requisitionConnectionString(),
                 "INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER) "
                 "VALUES (5, 0, 'erik', 1, 0), (5, 0, 'carla', 2, 0), (5, 0, 'alice', 2, 1), (5, 1, 'bruno', 1, 0), "
                 "(6, 0, 'fatima', 1, 0)");
  auto set = Dictionary::create();
  set->Add(Variant("carla"), Variant(approverEntry(23, "carla", Variant(int32_t{1}), "Office approval", "X1")));
  engine()->AddApprovers(set, 5, 0, 0, 0, "", true);
  EXPECT_EQ(summary(set), (std::vector<std::string>{"carla:23:X1", "erik:23:XA001", "alice:23:XA002"}));
  Variant erikEntry = set->Item(Variant("erik"));
  const VariantArray& erik = erikEntry.array();
  EXPECT_EQ(erik.at(approver::kApprovalId).toText(), "");
  EXPECT_EQ(erik.at(approver::kDescription).toText(), "Zusätzlicher Genehmiger");  // erik's language
  EXPECT_EQ(set->Item(Variant("alice")).array().at(approver::kDescription).toText(), "Ad hoc approver");
  EXPECT_TRUE(erik.at(approver::kEntryEmail).toBool());

  // An ad hoc entry stored earlier keeps its approval id and takes its new place.
  auto stored = Dictionary::create();
  stored->Add(Variant("erik"),
              Variant(approverEntry(23, "erik", Variant(int32_t{77}), "Zusätzlicher Genehmiger", "XA005")));
  engine()->AddApprovers(stored, 5, 0, 0, 0, "alice", true);
  EXPECT_EQ(summary(stored), (std::vector<std::string>{"erik:23:XA001", "alice:23:XA002", "carla:23:XA002"}));
  EXPECT_EQ(stored->Item(Variant("erik")).array().at(approver::kApprovalId).toInt32(), 77);

  DictionaryPtr none;
  engine()->AddApprovers(none, 5, 1, 0, 0, "", true);
  EXPECT_EQ(summary(none), std::vector<std::string>{"bruno:23:XA001"});
  DictionaryPtr empty = Dictionary::create();
  engine()->AddApprovers(empty, 99, 0, 0, 0, "", true);
  EXPECT_EQ(empty->Count(), 0);
}

TEST_P(Approval, AdHocApproversAreReadOnTheCallersSession) {
  runInNewTransaction([&] {
    auto connection = foundation::getConnection();
    connection->Execute(
        "INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER) "
        "VALUES (7, 0, 'dmitri', 1, 0)");
    auto engine = foundation::gen_getComponentAs<IApproval>(kApprovalProgId);
    DictionaryPtr set = Dictionary::create();
    engine->AddApprovers(set, 7, 0, 0, 0, "", true);
    EXPECT_EQ(summary(set), std::vector<std::string>{"dmitri:23:XA001"});  // not committed yet
    bool last = true;
    CollectionPtr v = values({});
    DictionaryPtr rules = engine->EvaluateRules(v, "Main Office", 5, Variant::missing(), set, last);
    EXPECT_EQ(summary(rules), (std::vector<std::string>{"dmitri:23:XA001", "carla:23:I1"}));
  });
}

TEST_P(Approval, LateBoundCallsMayLeaveTheCommodityOut) {
  auto engine = CreateObject(kApprovalProgId);
  Arguments args = {Variant(values({})), Variant("Main Office"),        Variant(int32_t{6}),
                    Variant::missing(),  Variant(Dictionary::create()), Variant(true)};
  Variant result = engine->invoke("EvaluateRules", args);
  EXPECT_EQ(result.as<Dictionary>()->Count(), 0);
  Arguments missingSet = {Variant(values({})), Variant("Main Office"), Variant(int32_t{6}),
                          Variant::missing(),  Variant::missing(),     Variant(true)};
  EXPECT_THROW(engine->invoke("EvaluateRules", missingSet), AutomationError);
}

STOVIAL_DB_TEST_SUITE(Approval);

}  // namespace
}  // namespace stovial::suite
