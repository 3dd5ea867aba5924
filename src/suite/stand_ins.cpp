/*
 * Prepares a host for one site in a fixed order: the settings first, then the operator log and the
 * mail objects, then the suite's components, which are all given the one site loaded here and
 * returned to the caller.
 */
#include "suite/stand_ins.h"

#include "platform/files.h"
#include "platform/mail.h"
#include "platform/thread_cache.h"
#include "suite/operator_log.h"

namespace stovial::suite {

SitePtr registerStandIns(Host& host, const std::string& siteFolder) {
  SitePtr site = Site::load(siteFolder);
  host.setSetting(kSiteSetting, site->folder());
  host.setSetting(kLogFileSetting, files::joinPath(site->folder(), "log/stovial.log"));
  host.setSetting(mail::kPickupFolderSetting, files::joinPath(site->folder(), "mail/pickup"));
  // The site's own settings come after the three set above, so an entry with one of those names
  // replaces the default.
  for (const auto& [name, value] : site->hostSettings()) host.setSetting(name, value);
  if (Host::currentOrNull() == &host) workOnSite(site->folder());

  registerOperatorLog(host);
  mail::registerNewMail(host);
  mail::registerDropDirectory(host);
  registerConfiguration(host, site);
  registerMembership(host, site);
  registerUser(host, site);
  registerBusinessPartner(host, site);
  registerCatalog(host, site);
  registerDataFunctions(host, site);
  registerErrorLog(host, site);
  registerPublisher(host, site);
  registerApproval(host, site);
  registerTextService(host, site);
  registerErp(host, site);
  return site;
}

}  // namespace stovial::suite
