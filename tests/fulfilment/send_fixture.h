// Fulfilment tests on the sample site, once per provider: baskets filled through the component
// and approved by SQL (header and lines to 23), as the approval workflow leaves them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dictionary.h"
#include "support/site_fixture.h"

namespace stovial::fulfilment {

class SendSite : public testing::SampleSiteTest {
 protected:
  // A new basket of the user with one line per product (quantity 2), approved. Returns its id.
  // A repeated product (100 or 200) needs the product first on line 1.
  int32_t approvedBasket(const std::string& userId, std::initializer_list<int32_t> products);
  // The same basket left in 21, and its approval (header and lines to 23).
  int32_t createdBasket(const std::string& userId, std::initializer_list<int32_t> products);
  void approve(int32_t id);
  // A send set of the basket's lines (keys 1, 2, ...) with the rule's document type.
  DictionaryPtr setOf(int32_t requisitionId, std::initializer_list<int32_t> lines, int32_t ruleId = 1);
  DictionaryPtr setOf(int32_t requisitionId, const std::vector<int32_t>& lines, int32_t ruleId = 1);
  // The texts of alice's basket's type-2 entries of source 2 (message id id-"AL"), oldest first.
  std::vector<std::string> entries(int32_t id);
  // The files of a site folder, by name.
  std::vector<std::string> filesIn(const std::string& relative) const;
};

}  // namespace stovial::fulfilment
