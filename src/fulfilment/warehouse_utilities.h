// Export of a send set (module WarehouseUtilities): the warehouse-order document written into
// the export folder or published with the lines' external attachments; each line of the set is
// then marked sent.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"

namespace stovial::fulfilment {

// Exports the set and moves its lines to 25; returns the number of lines handled. Attachment
// paths go through the attachment folder guard (a refused path raises eInvalidParameter).
int16_t SendToCollaborationWH(DictionaryPtr& set, bool toFile);

}  // namespace stovial::fulfilment
