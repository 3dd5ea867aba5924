// Registers the component's three classes with a host.
#pragma once

#include "platform/host.h"

namespace stovial::records {

void registerClasses(Host& host);

}  // namespace stovial::records
