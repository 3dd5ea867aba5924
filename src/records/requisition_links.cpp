// Requisition's database-link operations.
#include "records/not_available.h"
#include "records/requisition.h"

namespace stovial::records {

CollectionPtr Requisition::GetNonEmptyDatabaseLinksWH() {
  CallScope scope(*this);
  raiseNotAvailable("Stovial.Requisition.GetNonEmptyDatabaseLinksWH");
}

CollectionPtr Requisition::GetBasketDatabaseLinksWH() {
  CallScope scope(*this);
  raiseNotAvailable("Stovial.Requisition.GetBasketDatabaseLinksWH");
}

std::string Requisition::GetDBLinkLabelCode(std::string) {
  CallScope scope(*this);
  raiseNotAvailable("Stovial.Requisition.GetDBLinkLabelCode");
}

}  // namespace stovial::records
