/*
 * Fills baskets through the requisition component, sets their states by SQL and reads back what a
 * send left in the tables, folders and logs. The second half replaces the registered factories of
 * the ERP order wrapper and the publisher with ones that wrap the original component. Each wrapped
 * call first passes through enterScript, which counts it, runs the test's hook and may raise, and
 * is then forwarded. Wrappers made by one factory share one OutsideScript, so a test can change
 * the behaviour between two runs. The script has to be installed before the run it is meant to
 * affect.
 */
#include "fulfilment/send_fixture.h"

#include <algorithm>
#include <set>

#include "platform/files.h"
#include "records/requisition_t.h"

namespace stovial::fulfilment {

int32_t SendSite::approvedBasket(const std::string& userId, std::initializer_list<int32_t> products) {
  int32_t id = createdBasket(userId, products);
  approve(id);
  return id;
}

// Returns the basket id from the key of the last product added; the products are expected to land
// in the same basket. An empty list adds nothing and returns 0.
int32_t SendSite::createdBasket(const std::string& userId, std::initializer_list<int32_t> products) {
  auto writer = CreateObject(records::kRequisitionTProgId);
  int32_t id = 0;
  std::set<int32_t> added;
  for (int32_t product : products) {
    // The component adds a product already in the basket to its line: a repeated product is
    // added as the other one and its line made the product's by SQL.
    bool again = !added.insert(product).second;
    int32_t other = product == 100 ? 200 : 100;
    Variant key = writer->invoke("AddToRequisitionWH", {Variant(userId), Variant(again ? other : product), Variant(2)});
    id = key.as<Dictionary>()->Item(Variant("REQUISITIONID")).toInt32();
    if (again)
      execute("UPDATE REQUISITIONLINE SET PRODUCTID = " + std::to_string(product) +
              ", COMMODITYCODE = (SELECT COMMODITYCODE FROM REQUISITIONLINE WHERE REQUISITIONID = " +
              std::to_string(id) + " AND PRODUCTID = " + std::to_string(product) +
              " AND REQUISITIONLINENUMBER = 1) WHERE REQUISITIONID = " + std::to_string(id) +
              " AND REQUISITIONLINENUMBER = " + key.as<Dictionary>()->Item(Variant("REQUISITIONLINENUMBER")).toText());
  }
  return id;
}

// Removing the CURRENTHEADERS row detaches the basket from its user, so the next createdBasket for
// the same user starts a new one instead of adding lines to a basket already approved.
void SendSite::approve(int32_t id) {
  std::string where = " WHERE REQUISITIONID = " + std::to_string(id);
  execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 23" + where);
  execute("UPDATE REQUISITIONLINE SET LINESTATUS = 23" + where);
  execute("DELETE FROM CURRENTHEADERS" + where);
}

DictionaryPtr SendSite::setOf(int32_t requisitionId, std::initializer_list<int32_t> lines, int32_t ruleId) {
  return setOf(requisitionId, std::vector<int32_t>(lines), ruleId);
}

DictionaryPtr SendSite::setOf(int32_t requisitionId, const std::vector<int32_t>& lines, int32_t ruleId) {
  auto set = Dictionary::create();
  int16_t key = 1;
  std::string prefix =
      scalar("SELECT REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(requisitionId))
          .toText();
  for (int32_t line : lines) {
    auto entry = Dictionary::create();
    entry->Add(Variant("REQUISITIONID"), Variant(requisitionId));
    entry->Add(Variant("REQUISITIONERPREFIX"), Variant(prefix));
    entry->Add(Variant("REQUISITIONLINENUMBER"), Variant(line));
    entry->Add(Variant("RULEID"), Variant(ruleId));
    entry->Add(Variant("DOCTYPEID"), Variant("WAREHOUSEORDER"));
    // The postfix increment yields an int16_t, so the Variant key keeps that type; an expression
    // such as key + 1 would be promoted to int.
    set->Add(Variant(key++), Variant(entry));
  }
  return set;
}

std::vector<std::string> SendSite::entries(int32_t id) {
  std::vector<std::string> texts;
  for (const auto& row : site_->rows(site_->requisitionConnectionString(),
                                     "SELECT ERRORTEXT FROM ERRORLOG WHERE ERRORSOURCE = 2 AND ERRORTYPE = 2 AND "
                                     "ERRORMESSAGEID = '" +
                                         std::to_string(id) + "-AL' ORDER BY ERRORLOGID"))
    texts.push_back(row[0].toText());
  return texts;
}

// The names are sorted so that tests can compare the result with a fixed vector, whatever order
// the folder is listed in.
std::vector<std::string> SendSite::filesIn(const std::string& relative) const {
  std::vector<std::string> names;
  for (const std::string& path : files::listFiles(site_->file(relative))) names.push_back(files::fileName(path));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace stovial::fulfilment

namespace stovial::fulfilment {

namespace {

// A result row the script answers.
class ScriptedRow : public AutomationObject {
 public:
  ScriptedRow(std::string order, std::string position) : order_(std::move(order)), position_(std::move(position)) {}
  // The library is built once and shared by all rows, so the handlers capture nothing and take the
  // row from self.
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("ScriptedRow");
      MethodInfo order;
      order.name = "getOrder";
      order.handler = [](AutomationObject& self, Arguments&) {
        return Variant(dynamic_cast<ScriptedRow&>(self).order_);
      };
      lib.add(std::move(order));
      MethodInfo position;
      position.name = "getPositionNumber";
      position.handler = [](AutomationObject& self, Arguments&) {
        return Variant(dynamic_cast<ScriptedRow&>(self).position_);
      };
      lib.add(std::move(position));
      return lib;
    }();
    return &library;
  }

 private:
  std::string order_, position_;
};

// The count is raised before the hook runs, so a hook reading script.calls already sees the
// current call. The failure needs an exact match: with failingCall 2 the second call raises, while
// the first and third pass. An empty failing matches no member.
void enterScript(OutsideScript& script, const std::string& member) {
  int call = ++script.calls[member];
  if (script.before) script.before(member);
  if (member == script.failing && call == script.failingCall)
    throw AutomationError(static_cast<int32_t>(0x80040480), "ScriptedOutside", "The call " + member + " failed");
}

}  // namespace

// Runs ahead of the forwarding in each member, so a call that is scripted to fail never reaches
// the ERP.
void ScriptedOrder::enter(const std::string& member) { enterScript(*script_, member); }

Variant ScriptedOrder::StartComponent(const std::string& componentId) {
  enter("StartComponent");
  return erp_->StartComponent(componentId);
}
Variant ScriptedOrder::KeyFieldObj() {
  enter("KeyFieldObj");
  return erp_->KeyFieldObj();
}
Variant ScriptedOrder::AddKeyFields(Variant& keyFields) {
  enter("AddKeyFields");
  return erp_->AddKeyFields(keyFields);
}
Variant ScriptedOrder::SetText(Variant& keyFields, const std::string& text) {
  enter("SetText");
  return erp_->SetText(keyFields, text);
}
// The ERP is called first, so the order is stored even when the answer is then lost or replaced.
// loseAnswer takes precedence over scripted rows; an empty but present list answers 0.
int32_t ScriptedOrder::GetSizeCreate(Variant& ignored) {
  enter("GetSizeCreate");
  int32_t rows = erp_->GetSizeCreate(ignored);
  if (script_->loseAnswer)
    throw AutomationError(static_cast<int32_t>(0x80040480), "ScriptedOutside", "The ERP's answer was lost");
  return script_->rows ? static_cast<int32_t>(script_->rows->size()) : rows;
}
int16_t ScriptedOrder::GetSizeShow() {
  enter("GetSizeShow");
  return erp_->GetSizeShow();
}
// Scripted rows suppress the ERP's errors too, which lets a test present an answer with neither
// rows nor errors.
int16_t ScriptedOrder::GetErrorSize(const std::string& request) {
  enter("GetErrorSize");
  return script_->rows ? int16_t{0} : erp_->GetErrorSize(request);
}
Variant ScriptedOrder::GetError(int32_t index, int16_t& position, std::string& message, std::string& text1,
                                std::string& text2) {
  enter("GetError");
  return erp_->GetError(index, position, message, text1, text2);
}
// The index counts from 0, and at() raises std::out_of_range for an index beyond the scripted
// rows.
Variant ScriptedOrder::GetRecordsetCreate(int32_t index) {
  enter("GetRecordsetCreate");
  if (!script_->rows) return erp_->GetRecordsetCreate(index);
  const auto& row = script_->rows->at(static_cast<size_t>(index));
  return Variant(std::static_pointer_cast<AutomationObject>(std::make_shared<ScriptedRow>(row.first, row.second)));
}
Variant ScriptedOrder::GetRecordsetShow(int32_t index) {
  enter("GetRecordsetShow");
  return erp_->GetRecordsetShow(index);
}

// The real publisher stores the document before the answer is lost, so a document exists whose id
// the caller never learns.
int32_t ScriptedPublisher::Publish(const std::string& document, CollectionPtr& attachments) {
  enterScript(*script_, "Publish");
  int32_t id = publisher_->Publish(document, attachments);
  if (script_->loseAnswer)
    throw AutomationError(static_cast<int32_t>(0x80040470), "ScriptedOutside", "The publisher's answer was lost");
  return id;
}

// The report is filled by reference and survives the exception. An AutomationError that comes
// without a failed basket in the report fails the test instead of being swallowed.
records::SendReport SendSite::run() {
  records::SendReport report;
  try {
    CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report);
  } catch (const AutomationError& e) {
    EXPECT_GT(report.failures(), 0) << "a run raises for failed baskets alone: " << e.description();
  }
  return report;
}

std::shared_ptr<OutsideScript> SendSite::scriptErp() {
  auto script = std::make_shared<OutsideScript>();
  ComponentRegistry& registry = site_->host().registry();
  const ComponentRegistry::Entry* entry = registry.find(suite::kOrderProgId);
  // The factory is copied out before add registers another under the same id, so the new one can
  // still create the real wrapper. Calling scriptErp twice would wrap the scripted wrapper again,
  // and both scripts would then apply.
  ComponentFactory original = entry->factory;
  registry.add(suite::kOrderProgId, entry->attribute, [original, script] {
    return std::make_shared<ScriptedOrder>(std::dynamic_pointer_cast<suite::IPellaryOrder>(original()), script);
  });
  return script;
}

std::shared_ptr<OutsideScript> SendSite::scriptPublisher() {
  auto script = std::make_shared<OutsideScript>();
  ComponentRegistry& registry = site_->host().registry();
  const ComponentRegistry::Entry* entry = registry.find(suite::kPublisherProgId);
  ComponentFactory original = entry->factory;
  registry.add(suite::kPublisherProgId, entry->attribute, [original, script] {
    return std::make_shared<ScriptedPublisher>(std::dynamic_pointer_cast<suite::IPublisher>(original()), script);
  });
  return script;
}

Variant SendSite::erp(const std::string& sql) { return site_->scalar(site_->suiteConnectionString(), sql); }

int32_t SendSite::erpOrders() { return erp("SELECT COUNT(*) FROM ERPORDER").toInt32(); }

std::vector<int32_t> SendSite::openAttempts(int32_t id) {
  std::vector<int32_t> ids;
  for (const auto& row : rows("SELECT SENDATTEMPTID FROM SENDATTEMPT WHERE STATE = 'open' AND REQUISITIONID = " +
                              std::to_string(id) + " ORDER BY SENDATTEMPTID"))
    ids.push_back(row[0].toInt32());
  return ids;
}

// Searches the whole log for a substring, so a test that repeats a scenario has to clear the log
// first or it may match an earlier entry.
bool SendSite::logged(const std::string& text) const {
  for (const auto& entry : site_->logEntries())
    if (entry.message.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace stovial::fulfilment
