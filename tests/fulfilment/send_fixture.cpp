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

std::vector<std::string> SendSite::filesIn(const std::string& relative) const {
  std::vector<std::string> names;
  for (const std::string& path : files::listFiles(site_->file(relative))) names.push_back(files::fileName(path));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace stovial::fulfilment
