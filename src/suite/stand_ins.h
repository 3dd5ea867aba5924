// Registration of the stand-ins of the suite's components for a site.
#pragma once

#include <string>
#include <vector>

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
// The ERP back ends: selector, order wrapper, both stock lookups and the bridge's dates.
void registerErp(Host& host, SitePtr site);

// Tests of the ERP, on the calling thread: the next call of `member` (any wrapper or key-field
// setter) raises; the next create request answers no result rows (with one error of the whole
// request).
void erpFailNextCall(const std::string& member);
void erpNoResultRowsNextCreate();
// The next call of `member` waits `milliseconds` before it runs (to overlap it with other work).
void erpDelayNextCall(const std::string& member, int32_t milliseconds);
// The next create request is stored as usual (a valid one with its order and positions), then
// raises as a lost connection does (0x800706BE); the wrapper answers nothing more (accepted,
// answer lost).
void erpLoseAnswerNextCreate();
// The next create request answers no result rows and no errors, and stores nothing.
void erpAnswerNothingNextCreate();
// The next create request, when valid, fails after writing the order and before its positions:
// the ERP's transaction keeps nothing, and the call raises (a refused one answers as usual).
void erpFailWhileStoringNextCreate();
// Drops what this thread asked for (one create mode is pending at a time: the last one asked).
void erpClearInjections();
// The same for the calls of every process on the site (`stovial erp inject`): the injection in
// its words, "fail MEMBER", "delay MEMBER MILLISECONDS", "no-rows", "lose-answer",
// "answer-nothing" or "fail-storing", is left for the first call it fits. False, leaving nothing,
// when the words name no injection (an unknown mode or member, a delay that is no whole number
// of milliseconds from 0 to 60000).
bool erpInjectOnSite(const SitePtr& site, const std::vector<std::string>& injection);
// Drops the injections left for the site's calls; returns how many there were.
int32_t erpClearSiteInjections(const SitePtr& site);
// The ERP's order positions, each "ORDER POSITION ITEM QUANTITY UNIT WAREHOUSE STATUS", in order.
std::vector<std::string> erpOrderPositions(const SitePtr& site);
// Moves an order position to `status` (30: closable); False when the ERP has no such position.
bool erpSetStatus(const SitePtr& site, const std::string& orderNumber, int32_t position, int16_t status);

}  // namespace stovial::suite
