// Business-code tests: a requisition database per provider (DbTest), a host with the
// component's classes and the programmable suite fakes, whose configuration names the database.
// This thread's caches are cleared before and after each test.
#pragma once

#include <cstdint>
#include <string>

#include "support/db_fixture.h"
#include "support/fake_suite.h"
#include "support/test_host.h"

namespace stovial::testing {

class BusinessDbTest : public DbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A header row of the user; returns its id.
  int32_t insertHeaderRow(const std::string& userId, const std::string& prefix, int32_t requisitionType,
                          int32_t headerStatus);
  int32_t count(const std::string& sql) { return db().scalar(sql).toInt32(); }

  TestHost host_;
  FakeSuiteStatePtr suite_ = std::make_shared<FakeSuiteState>();
};

}  // namespace stovial::testing
