// Database links: the names under which approval rules refer to basket, line and requisitioner
// data and to the catalog's product properties, with the label codes pages show them under.
//
// A link list is a collection of DBLinkDefinition arrays keyed "1", "2", ... in order. Each
// definition holds three texts: "True" for a standard link or "False" for a catalog property,
// the label code (the property name for a property) and the link name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"
#include "platform/variant.h"

namespace stovial::records {

// Indices of a DBLinkDefinition.
namespace dblink {
constexpr int32_t kStandard = 0;  // "True" or "False"
constexpr int32_t kLabelCode = 1;
constexpr int32_t kName = 2;
}  // namespace dblink

// The link list of line rules: every catalog property, then the 18 standard line links. Built
// on the first call of a thread and the same collection handed out afterwards.
CollectionPtr getDBLinksWH();
// Forgets this thread's line link list (test fixtures; a host whose catalog changed).
void forgetDBLinks();

// A new link list of basket rules: every catalog property, then the four basket links.
CollectionPtr FlexProperties_GetBasketDBLinksWH();

// Appends the four basket links under the keys from `nextKey` on; `nextKey` ends one past the
// last key used.
void AddBasketHeaderDBLinks(CollectionPtr& links, int32_t& nextKey);

// The label code of a standard link name (exact, case-sensitive), or the name itself. Votes
// complete.
std::string GetFieldLabelCode(const std::string& linkName);

}  // namespace stovial::records
