#include "records/database_links.h"

#include <array>
#include <map>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "platform/thread_cache.h"
#include "suite/interfaces/catalog.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

constexpr int32_t kPropertyPageSize = 50;

const std::array<const char*, 18> kLineLinks = {
    "RequisitionItemCode",
    "RequisitionItemDescription",
    "RequisitionQuantity",
    "RequisitionUnitCode",
    "RequisitionAddressName1",
    "RequisitionAddressName2",
    "RequisitionCommodityCode",
    "RequisitionStatus",
    "RequisitionSearchCode",
    "RequisitionCostCenter",
    "RequisitionDateRequired",
    "RequisitionProductEntryManufacturer",
    "RequisitionHeaderReferenceNumber",
    "RequisitionRequisitionerID",
    "RequisitionRequisitionerApproverID",
    "RequisitionRequisitionerOffice",
    "RequisitionWarehouse",
    "RequisitionWorkCenter",
};

const std::array<const char*, 4> kBasketLinks = {
    "RequisitionRequisitionerID",
    "RequisitionHeaderReferenceNumber",
    "RequisitionRequisitionerApproverID",
    "RequisitionRequisitionerOffice",
};

const std::map<std::string, std::string, std::less<>>& labelCodes() {
  static const std::map<std::string, std::string, std::less<>> codes = {
      {"RequisitionItemCode", "SLBRE0001"},
      {"RequisitionItemDescription", "SLBRE0002"},
      {"RequisitionQuantity", "SLBRE0003"},
      {"RequisitionUnitCode", "SLBRE0004"},
      {"RequisitionContractCode", "SLBRE0005"},
      {"RequisitionCost", "SLBRE0228"},
      {"RequisitionBuyFromEmail", "SLBRE0007"},
      {"RequisitionBuyFromPartNumber", "SLBRE0009"},
      {"RequisitionBuyFromBusinessPartner", "SLBRE0010"},
      {"RequisitionAddressName1", "SLBRE0011"},
      {"RequisitionAddressName2", "SLBRE0012"},
      {"RequisitionCommodityCode", "SLBRE0013"},
      {"RequisitionStatus", "SLBRE0018"},
      {"RequisitionSearchCode", "SLBRE0221"},
      {"RequisitionCostCenter", "SLBRE0020"},
      {"RequisitionDateRequired", "SLBRE0021"},
      {"RequisitionBudgetCode", "SLBRE0022"},
      {"RequisitionChargeType", "SLBRE0024"},
      {"RequisitionProductEntryManufacturer", "SLBRE0026"},
      {"RequisitionHeaderReferenceNumber", "SLBRE0027"},
      {"RequisitionHeaderCreditCardNo", "SLBRE0105"},
      {"RequisitionHeaderBillToBusinessPartner", "SLBRE0125"},
      {"RequisitionBuyer", "SLBRE0030"},
      {"RequisitionBuyerOffice", "SLBRE0031"},
      {"RequisitionRequisitionerID", "SLBRE0032"},
      {"RequisitionRequisitionerApproverID", "SLBRE0033"},
      {"RequisitionRequisitionerOffice", "SLBRE0034"},
      {"RequisitionWarehouse", "SLBRE0035"},
      {"RequisitionWorkCenter", "SLBRE0036"},
      {"RequisitionTotalBasketCost", "SLBRE0037"},
      {"RequisitionCurrencyCode", "SLBRE0104"},
      {"RequisitionHeaderCreditCard", "SLBRE0126"},
      {"RequisitionHeaderCreditCardExpiryDate", "SLBRE0803"},
  };
  return codes;
}

CollectionPtr& keptLineLinks() {
  thread_local ThreadCache<CollectionPtr> links;
  return *links;
}

Variant definition(const char* standard, const std::string& labelCode, const std::string& name) {
  return Variant(VariantArray({Variant(standard), Variant(labelCode), Variant(name)}));
}

void append(const CollectionPtr& links, int32_t& nextKey, Variant definition) {
  links->Add(std::move(definition), std::to_string(nextKey));
  ++nextKey;
}

void appendStandard(const CollectionPtr& links, int32_t& nextKey, const char* name) {
  append(links, nextKey, definition("True", GetFieldLabelCode(name), name));
}

// Appends every catalog property, page by page, as ("False", name, name).
void appendCatalogProperties(const CollectionPtr& links, int32_t& nextKey) {
  auto properties = foundation::gen_getComponentAs<suite::IProperty>(suite::kPropertyProgId);
  std::string startKey;
  do {
    suite::CatalogResultSetPtr page =
        properties->QueryProperties(Variant::nothing(), startKey, kPropertyPageSize, Variant::missing(), "");
    for (; !page->Eof(); page->MoveNext()) {
      std::string name = page->Fields("PropertyName").toText();
      append(links, nextKey, definition("False", name, name));
    }
    startKey = page->NextPageKey();
  } while (!startKey.empty());
}

}  // namespace

CollectionPtr getDBLinksWH() {
  CollectionPtr& kept = keptLineLinks();
  if (kept) return kept;
  return withTrap({"Stovial.WarehouseUtilities.getDBLinksWH", {}, {}, true}, [&] {
    auto links = Collection::create();
    int32_t nextKey = 1;
    appendCatalogProperties(links, nextKey);
    for (const char* name : kLineLinks) appendStandard(links, nextKey, name);
    kept = links;
    return links;
  });
}

CollectionPtr FlexProperties_GetBasketDBLinksWH() {
  return withTrap({"Stovial.WarehouseUtilities.FlexProperties_GetBasketDBLinksWH", {}, {}, true}, [] {
    auto links = Collection::create();
    int32_t nextKey = 1;
    appendCatalogProperties(links, nextKey);
    AddBasketHeaderDBLinks(links, nextKey);
    return links;
  });
}

void AddBasketHeaderDBLinks(CollectionPtr& links, int32_t& nextKey) {
  for (const char* name : kBasketLinks) appendStandard(links, nextKey, name);
}

std::string GetFieldLabelCode(const std::string& linkName) {
  const auto& codes = labelCodes();
  auto it = codes.find(linkName);
  std::string code = it == codes.end() ? linkName : it->second;
  foundation::MTS_SetComplete();
  return code;
}

}  // namespace stovial::records
