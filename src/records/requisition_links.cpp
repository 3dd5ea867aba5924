// Requisition's database-link operations.
#include "records/database_links.h"
#include "records/requisition.h"

namespace stovial::records {

CollectionPtr Requisition::GetNonEmptyDatabaseLinksWH() {
  CallScope scope(*this);
  return getDBLinksWH();
}

CollectionPtr Requisition::GetBasketDatabaseLinksWH() {
  CallScope scope(*this);
  return FlexProperties_GetBasketDBLinksWH();
}

std::string Requisition::GetDBLinkLabelCode(std::string iDBLink) {
  CallScope scope(*this);
  return GetFieldLabelCode(iDBLink);
}

}  // namespace stovial::records
