#include "fulfilment/erp_integration.h"

#include "foundation/lib_error_handling.h"
#include "foundation/tandrel_utilities.h"
#include "platform/automation.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/enums.h"
#include "suite/interfaces/erp.h"
#include "suite/interfaces/user.h"

namespace stovial::fulfilment {

using foundation::Information;
using foundation::withTrap;

namespace {

constexpr const char* kNoBackendLabel = "SLBRE2621";

Variant member(const Variant& object, const char* name) { return object.toObject()->invoke(name, Arguments{}); }

std::string componentIdOf(const Variant& backend) {
  return member(backend, "BackendProperties").as<Collection>()->Item(Variant("componentid")).toText();
}

[[noreturn]] void noUsableBackend() { throw AutomationError(records::eNoProperTQSLinkedWH, "", ""); }

}  // namespace

std::string getLdapComponentWH(const std::string& warehouseCode, int32_t& tqsId, std::string& generation) {
  std::string info;
  return withTrap(
      {"Stovial.WarehouseUtilities.getLdapComponentWH", [&] { return Information(Variant(info)); }, {}, true}, [&] {
        auto selector = CreateObjectAs<suite::IBackendSelector>(suite::kSelectorProgId);
        info = foundation::getDefaultI18N(kNoBackendLabel);
        Variant backend;
        bool found = false;
        if (!trimBlanks(warehouseCode).empty()) {
          auto user = CreateObjectAs<suite::IUser>(suite::kUserProgId);
          std::string code = warehouseCode;
          Variant linked = user->GetWarehouse(code)->Item(Variant("TQSID"));
          if (linked.isNumericText()) {
            backend = selector->GetBackend(linked.toInt32());
            found = true;
          }
        }
        if (!found) backend = selector->GetDefaultBackend();
        std::string type = upperCase(member(backend, "BackendType").toText());
        if (type != "VK5" && type != "VK4") noUsableBackend();
        std::string componentId = componentIdOf(backend);
        int32_t id = member(backend, "tqsid").toInt32();
        tqsId = id;
        generation = type;
        return componentId;
      });
}

std::string getLdapComponentForTQSID(int32_t tqsId) {
  std::string info;
  return withTrap(
      {"Stovial.ERPIntegration.getLdapComponentForTQSID", [&] { return Information(Variant(info)); }, {}, true}, [&] {
        auto selector = CreateObjectAs<suite::IBackendSelector>(suite::kSelectorProgId);
        info = foundation::getDefaultI18N(kNoBackendLabel);
        Variant backend = selector->GetBackend(tqsId);
        if (upperCase(member(backend, "BackendType").toText()) != "VK5") noUsableBackend();
        return componentIdOf(backend);
      });
}

std::string ERPIntegration_SendBasketSetsToErpWH(DictionaryPtr& set) {
  Variant rule =
      set->Count() == 0 ? Variant(0) : set->entries().front().second.as<Dictionary>()->Item(Variant("RULEID"));
  return "the lines of document rule " + rule.toText() +
         " go to the ERP, which this installation cannot reach yet; they wait for it";
}

}  // namespace stovial::fulfilment
