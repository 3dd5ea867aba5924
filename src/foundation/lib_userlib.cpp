#include "foundation/lib_userlib.h"

#include "foundation/lib_error_handling.h"
#include "platform/text.h"
#include "suite/interfaces/configuration.h"

namespace stovial::foundation {

std::shared_ptr<suite::IMembershipUser> UL_CreateUO(const std::string& userId) {
  return withTrap({"Lib_UserLib.UL_CreateUO", {}, {}, false}, [&] {
    auto config = CreateObjectAs<suite::IConfiguration>(suite::kConfigurationProgId);
    DictionaryPtr sites = config->GetSites("Tandrel");
    std::string folder;
    bool found = false;
    if (sites) {
      for (const auto& [key, item] : sites->entries()) {
        if (trimBlanks(key.toText()).empty()) continue;
        auto site = item.as<suite::ISiteInfo>();
        if (!site) raiseRuntimeError(vberr::kObjectRequired, "site " + key.toText());
        folder = site->ConfigDir();
        found = true;
      }
    }
    // Without a site the path would be the root-relative "\siteconfiguration.xml": refuse instead.
    if (!found) raiseRuntimeError(vberr::kInvalidProcedureCall, "no site of application Tandrel is configured");
    std::string path = folder + "\\siteconfiguration.xml";
    config->LoadFile(path);
    std::string account = config->GetValue("MEMBERSHIP", "MemScriptUser").toText();
    std::string password = config->GetValue("MEMBERSHIP", "MemScriptCode").toText();
    std::string root = config->GetValue("MEMBERSHIP", "LDAPRoot").toText();
    if (!root.empty()) account += "," + root;

    auto user = CreateObjectAs<suite::IMembershipUser>(suite::kMembershipUserProgId);
    user->LoadConfiguration(path);
    std::string id = userId;
    user->Logon(id, account, password);
    return user;
  });
}

bool UL_UserKnown(const std::string& userId) {
  try {
    UL_CreateUO(userId);
    return true;
  } catch (const AutomationError& e) {
    if (e.number() != suite::kUnknownMember) throw;
    return false;
  }
}

}  // namespace stovial::foundation
