// Registration of the stand-ins of the suite's components for a site.
#pragma once

#include <string>

#include "platform/host.h"
#include "suite/site.h"

namespace stovial::suite {

// Loads DIR/site.xml, sets the host settings the site names (the site folder, the log file, the
// mail folders, the current user, ...), registers every stand-in under its ProgID together with
// the mail object, and puts the text service into the Application object. When the host is
// current on this thread, the thread works on the site from now (see workOnSite).
SitePtr registerStandIns(Host& host, const std::string& siteFolder);

// The single registrations (registerStandIns calls them all).
void registerConfiguration(Host& host, SitePtr site);
void registerMembership(Host& host, SitePtr site);
void registerUser(Host& host, SitePtr site);
void registerBusinessPartner(Host& host, SitePtr site);
void registerCatalog(Host& host, SitePtr site);
void registerDataFunctions(Host& host, SitePtr site);
void registerErrorLog(Host& host, SitePtr site);
// The publisher keeps its documents in this folder of the site (`stovial init` creates it).
inline constexpr const char* kPublisherFolder = "publisher";
void registerPublisher(Host& host, SitePtr site);
void registerTextService(Host& host, SitePtr site);
void registerApproval(Host& host, SitePtr site);

}  // namespace stovial::suite
