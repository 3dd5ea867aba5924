#include "foundation/lib_mts.h"

#include "platform/host.h"

namespace stovial::foundation {

void MTS_SetAbort() {
  if (auto context = GetObjectContext()) context->SetAbort();
}

void MTS_SetComplete() {
  if (auto context = GetObjectContext()) context->SetComplete();
}

}  // namespace stovial::foundation
