// Fulfilment tests on the sample site, once per provider: baskets filled through the component
// and approved by SQL (header and lines to 23), as the approval workflow leaves them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dictionary.h"
#include "support/site_fixture.h"

namespace stovial::fulfilment {

class SendSite : public ::testing::TestWithParam<testing::DbProvider> {
 protected:
  void SetUp() override;
  void TearDown() override { site_.reset(); }

  // A new basket of the user with one line per product (quantity 2), approved. Returns its id.
  // A repeated product (100 or 200) needs the product first on line 1.
  int32_t approvedBasket(const std::string& userId, std::initializer_list<int32_t> products);
  // The same basket left in 21, and its approval (header and lines to 23).
  int32_t createdBasket(const std::string& userId, std::initializer_list<int32_t> products);
  void approve(int32_t id);
  void execute(const std::string& sql) { site_->execute(site_->requisitionConnectionString(), sql); }
  Variant scalar(const std::string& sql) { return site_->scalar(site_->requisitionConnectionString(), sql); }
  int32_t count(const std::string& sql) { return scalar(sql).toInt32(); }
  // A send set of the basket's lines (keys 1, 2, ...) with the rule's document type.
  DictionaryPtr setOf(int32_t requisitionId, std::initializer_list<int32_t> lines, int32_t ruleId = 1);
  // The texts of alice's basket's type-2 entries of source 2 (message id id-"AL"), oldest first.
  std::vector<std::string> entries(int32_t id);
  // The files of a site folder, by name.
  std::vector<std::string> filesIn(const std::string& relative) const;

  std::unique_ptr<testing::SiteFixture> site_;
};

}  // namespace stovial::fulfilment
