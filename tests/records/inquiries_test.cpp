/*
 * Tests three inquiries of the Requisition class: splitting baskets by state, finding a user's
 * address id and listing the requisitioners a user administers. The state split reads header rows
 * inserted by each test, while the other two take their answers from the users, offices and
 * members set on suite_. Most tests run a table of cases, so a case that reuses a fixture field
 * must set it again itself.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "records/enums.h"
#include "records/requisition.h"
#include "records_fixture.h"
#include "support/errors.h"

namespace stovial::records {
namespace {

using testing::raisedError;

Variant list(std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); }

// Both bounds are inclusive, so an empty array with bounds 0 and -1 gives no round and an empty
// vector.
std::vector<std::string> texts(const Variant& v) {
  std::vector<std::string> out;
  const VariantArray& a = v.array();
  for (int32_t i = a.lowerBound(); i <= a.upperBound(); ++i) out.push_back(a.at(i).toText());
  return out;
}

class Inquiries : public testing::RecordsDbTest {
 protected:
  // Creates a new object for each call, so no result can depend on what an earlier object held.
  std::shared_ptr<Requisition> reader() { return CreateObjectAs<Requisition>(kRequisitionProgId); }
};

TEST_P(Inquiries, StateSplitListsEachFoundBasketOnceInTheDatabasesOrder) {
  const int32_t created = insertHeaderRow("alice", "AB", 1, 21);
  const int32_t approved = insertHeaderRow("alice", "AB", 1, 23);
  const int32_t createdToo = insertHeaderRow("bruno", "BR", 1, 21);
  Variant success("untouched"), failure("untouched");
  // State 21 counts as created and 23 as approved. The ids are passed with createdToo first, yet
  // the result starts with created. The unknown 99999 ends up in neither list, and each entry is
  // the id, a dash and the prefix.
  reader()->getBasketStatusWH(list({Variant(createdToo), Variant(99999), Variant(approved), Variant(created)}),
                              MalvorStateWH::CreatedWH, success, failure);
  EXPECT_EQ(texts(success),
            (std::vector<std::string>{std::to_string(created) + "-AB", std::to_string(createdToo) + "-BR"}));
  EXPECT_EQ(texts(failure), std::vector<std::string>{std::to_string(approved) + "-AB"});

  // A state no basket is in: an empty success list.
  reader()->getBasketStatusWH(list({Variant(created)}), MalvorStateWH::sendWH, success, failure);
  // success still held the two baskets of the first call, so an upper bound of -1 shows it was
  // replaced and not merely left alone.
  EXPECT_EQ(success.array().upperBound(), -1);
  EXPECT_EQ(texts(failure), std::vector<std::string>{std::to_string(created) + "-AB"});
}

// The lists are counted in 16 bits: 32,767 ids are taken, one more is an overflow (6) before
// any query.
TEST_P(Inquiries, StateSplitTakes32767IdsAndRefusesMore) {
  const int32_t created = insertHeaderRow("alice", "AB", 1, 21);
  const int32_t approved = insertHeaderRow("alice", "AB", 1, 23);
  std::vector<Variant> ids;
  // 32,765 fillers from 100000 to 132764, which match no basket, plus the two real ids make
  // exactly 32,767. The real ones stand last, so the list must be read to its end.
  for (int32_t i = 0; i < 32765; ++i) ids.emplace_back(100000 + i);
  ids.emplace_back(approved);
  ids.emplace_back(created);
  Variant success, failure;
  reader()->getBasketStatusWH(list(ids), MalvorStateWH::CreatedWH, success, failure);
  EXPECT_EQ(texts(success), std::vector<std::string>{std::to_string(created) + "-AB"});
  EXPECT_EQ(texts(failure), std::vector<std::string>{std::to_string(approved) + "-AB"});

  // The 32,768th entry is text that can't be read as an id. Getting error 6 rather than a
  // conversion error shows that the count is checked before the entries.
  ids.emplace_back("no number, never read");
  Variant untouched("untouched");
  // One variable serves as both outputs, so a write to either would show in the check below.
  EXPECT_EQ(raisedError([&] {
              reader()->getBasketStatusWH(list(ids), MalvorStateWH::CreatedWH, untouched, untouched);
            }).number(),
            6);
  EXPECT_EQ(untouched.toText(), "untouched");
}

TEST_P(Inquiries, StateSplitLeavesTheOutputsAloneWhenNothingIsFoundAndRefusesANonInteger) {
  insertHeaderRow("alice", "AB", 1, 21);
  struct Case {
    const char* what;
    Variant ids;
    bool fails;
  };
  // The basket inserted above is in none of these lists. The last id, 5000000000, is a valid
  // number but exceeds the 32-bit limit of 2147483647.
  const std::vector<Case> cases = {
      {"no ids", Variant(VariantArray::withBounds(0, -1)), false},
      {"ids of no basket", list({Variant(99998), Variant(99999)}), false},
      {"an id that is no number", list({Variant("x")}), true},
      {"an id beyond 32 bits", list({Variant(5000000000.0)}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Variant success("untouched"), failure("untouched");
    if (c.fails) {
      EXPECT_NE(
          raisedError([&] { reader()->getBasketStatusWH(c.ids, MalvorStateWH::CreatedWH, success, failure); }).number(),
          0);
    } else {
      reader()->getBasketStatusWH(c.ids, MalvorStateWH::CreatedWH, success, failure);
    }
    // Checked for failing and succeeding cases alike: a caller must set its own starting values,
    // since nothing is written when no basket is found.
    EXPECT_EQ(success.toText(), "untouched");
    EXPECT_EQ(failure.toText(), "untouched");
  }
}

TEST_P(Inquiries, AddressIdFallsBackFromTheUserToTheOfficeToThePartner) {
  struct Case {
    const char* what;
    int32_t own;
    Variant office;
    int32_t partner;
    int32_t expected;
  };
  // An address id counts only when it is above zero: with own -3 and office 0 the search goes on
  // to the partner's 7. When no step gives one, the answer is -1.
  const std::vector<Case> cases = {
      {"own address", 5, Variant(6), 7, 5},
      {"office address", 0, Variant(6), 7, 6},
      {"Null office address", 0, Variant::null(), 7, 7},
      {"partner address", -3, Variant(0), 7, 7},
      {"none at all", 0, Variant::null(), 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round sets all three sources again, so no address is left over from the case before.
    auto& dana = suite_->user("dana");
    dana.memberAddressId = c.own;
    dana.office = "Dana Office";
    dana.memberBusinessPartnerId = 40;
    suite_->offices["Dana Office"].addressId = c.office;
    suite_->partnerAddresses[40] = c.partner;
    std::string id = "dana";
    EXPECT_EQ(reader()->getTandrelAddressID(id), c.expected);
  }
}

TEST_P(Inquiries, RequisitionersAreTheOfficesMembersThenTheAdminUsersNotYetListed) {
  struct Case {
    const char* what;
    Variant offices, users;
    std::string expected;
  };
  // Admin users are dropped when already listed, whatever their case: "U1" adds nothing after
  // "u1". Members of two offices are not compared with each other, so u2 appears twice for offices
  // a and c. If the first office is Empty, no office is searched, and "a" adds no members.
  const std::vector<Case> cases = {
      {"two offices and an admin user listed by one", list({Variant("a"), Variant("b")}), list({Variant("u2")}),
       "u1#u2#u3"},
      {"an admin user differing only in case", list({Variant("a")}), list({Variant("U1"), Variant("u9")}), "u1#u2#u9"},
      {"a user listed by two offices", list({Variant("a"), Variant("c")}), list({}), "u1#u2#u2"},
      {"an office without members", list({Variant("empty")}), list({Variant("u4")}), "u4"},
      {"offices whose first is Empty", list({Variant(), Variant("a")}), list({Variant("u5")}), "u5"},
      {"nothing administered", list({}), list({}), ""},
      {"an office with the search's characters", list({Variant("R&D (North) *")}), list({}), "rd1"},
  };
  // Set once, because the cases change just the administered offices and users. The office "empty"
  // has no entry here.
  suite_->officeMembers["a"] = {"u1", "u2"};
  suite_->officeMembers["b"] = {"u3"};
  suite_->officeMembers["c"] = {"u2"};
  suite_->officeMembers["R&D (North) *"] = {"rd1"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    suite_->adminOffices = c.offices;
    suite_->adminUsers = c.users;
    EXPECT_EQ(reader()->getRequisitioners(), c.expected);
  }
  // The search text must carry the office name with its ampersand, brackets and asterisk
  // unchanged, not just return the right member.
  EXPECT_NE(std::find(suite_->searches.begin(), suite_->searches.end(), "adminoffice = R&D (North) *"),
            suite_->searches.end());
}

STOVIAL_DB_TEST_SUITE(Inquiries);

}  // namespace
}  // namespace stovial::records
