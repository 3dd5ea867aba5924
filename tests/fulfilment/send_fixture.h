// Fulfilment tests on the sample site, once per provider: baskets filled through the component
// and approved by SQL (header and lines to 23), as the approval workflow leaves them; the ERP's
// order wrapper and the publisher as a test makes them behave.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dictionary.h"
#include "records/requisition_t.h"
#include "suite/interfaces/erp.h"
#include "suite/interfaces/publisher.h"
#include "support/site_fixture.h"

namespace stovial::fulfilment {

// What a test makes of the site's order wrapper and publisher. Calls are counted over every
// wrapper the test creates.
struct OutsideScript {
  std::function<void(const std::string& member)> before;  // runs before each member call
  std::string failing;                                    // the member that raises...
  int failingCall = 1;                                    // ...on its n-th call
  bool loseAnswer = false;  // GetSizeCreate and Publish: the request is stored, then the call raises
  // Result rows (order, position) answered instead of the ERP's, with no errors; the request is
  // stored all the same.
  std::optional<std::vector<std::pair<std::string, std::string>>> rows;
  std::map<std::string, int> calls;  // by member
};

// The registered order wrapper, behaving as the script says.
class ScriptedOrder : public suite::IPellaryOrder {
 public:
  ScriptedOrder(std::shared_ptr<suite::IPellaryOrder> erp, std::shared_ptr<OutsideScript> script)
      : erp_(std::move(erp)), script_(std::move(script)) {}
  Variant StartComponent(const std::string& componentId) override;
  Variant KeyFieldObj() override;
  Variant AddKeyFields(Variant& keyFields) override;
  Variant SetText(Variant& keyFields, const std::string& text) override;
  int32_t GetSizeCreate(Variant& ignored) override;
  int16_t GetSizeShow() override;
  int16_t GetErrorSize(const std::string& request) override;
  Variant GetError(int32_t index, int16_t& position, std::string& message, std::string& text1,
                   std::string& text2) override;
  Variant GetRecordsetCreate(int32_t index) override;
  Variant GetRecordsetShow(int32_t index) override;

 private:
  void enter(const std::string& member);
  std::shared_ptr<suite::IPellaryOrder> erp_;
  std::shared_ptr<OutsideScript> script_;
};

// The registered publisher, behaving as the script says (loseAnswer, failing "Publish").
class ScriptedPublisher : public suite::IPublisher {
 public:
  ScriptedPublisher(std::shared_ptr<suite::IPublisher> publisher, std::shared_ptr<OutsideScript> script)
      : publisher_(std::move(publisher)), script_(std::move(script)) {}
  int32_t Publish(const std::string& document, CollectionPtr& attachments) override;

 private:
  std::shared_ptr<suite::IPublisher> publisher_;
  std::shared_ptr<OutsideScript> script_;
};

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

  // One scheduled send through the component; the error it raises for failed baskets is left to
  // the report.
  records::SendReport run();
  // From now on the order wrapper, or the publisher, behaves as the script says.
  std::shared_ptr<OutsideScript> scriptErp();
  std::shared_ptr<OutsideScript> scriptPublisher();
  // A value of the ERP stand-in's tables.
  Variant erp(const std::string& sql);
  // The ERP's orders.
  int32_t erpOrders();
  // The basket's open send attempts' ids.
  std::vector<int32_t> openAttempts(int32_t id);
  // Whether an operator log entry holds the text.
  bool logged(const std::string& text) const;
};

}  // namespace stovial::fulfilment
