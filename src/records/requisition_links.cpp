// Requisition's database-link operations.
#include "records/database_links.h"
#include "records/requisition.h"

namespace stovial::records {

// Returns the collection from getDBLinksWH as it comes; which links count as non-empty is decided
// there.
CollectionPtr Requisition::GetNonEmptyDatabaseLinksWH() {
  return inCall(*this, [&]() -> CollectionPtr { return getDBLinksWH(); });
}

CollectionPtr Requisition::GetBasketDatabaseLinksWH() {
  return inCall(*this, [&]() -> CollectionPtr { return FlexProperties_GetBasketDBLinksWH(); });
}

// The link name is passed on unchanged, with no trimming or case change here.
std::string Requisition::GetDBLinkLabelCode(std::string iDBLink) {
  return inCall(*this, [&]() -> std::string { return GetFieldLabelCode(iDBLink); });
}

}  // namespace stovial::records
