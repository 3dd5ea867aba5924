// Basket headers: the new header row, and the user's current basket (CURRENTHEADERS).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "platform/variant.h"

namespace stovial::records {

// The user a header is created for: the last non-Null USERID caller field (any case of the
// name), else `userId`.
std::string headerOwner(const std::string& userId, const Variant& names, const Variant& values);

// Adds and fills a new header row: REQCREATEDBY the creating user, USERID and the defaults
// (partner, address, prefix, office) the owner's, then the caller's fields (never the key
// columns, nor HEADERSTATUS, STATUS or REQUISITIONTYPE, whatever the case of the name), then
// BILLTONAME. `prefix` receives the row's REQUISITIONERPREFIX.
void fillNewHeaderRow(db::Recordset& rs, const std::string& creator, const std::string& owner, const Variant& names,
                      const Variant& values, std::string& prefix);

// Makes the requisition the user's current basket (the trimmed user's only row, the basket's
// only row).
void SetHeaderCurrentWH(const std::string& userId, int32_t requisitionId);
// Deletes the requisition's CURRENTHEADERS row, whoever's it is.
void SetHeaderNonCurrentByReqID(int32_t requisitionId);
// Deletes every CURRENTHEADERS row of the user.
void SetHeaderNonCurrentByUserID(const std::string& userId);

// Refuses with eStateTransitionNotAllowed unless the basket is created (21) or rejected (24).
void requireBasketOpenForLines(int32_t requisitionId);

}  // namespace stovial::records
