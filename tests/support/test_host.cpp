/*
 * Builds the test host: the component's classes are registered first, then a log factory whose
 * logs share the host's one vector; removal registers a factory that returns null.
 */
#include "support/test_host.h"

#include "records/registration.h"

namespace stovial::testing {

TestHost::TestHost() : scope_(host_), entries_(std::make_shared<std::vector<LogEntry>>()) {
  records::registerClasses(host_);
  auto entries = entries_;
  host_.registry().add(suite::kLogProgId, TransactionAttribute::None,
                       [entries] { return std::make_shared<RecordingLog>(entries); });
}

void TestHost::removeLog() {
  host_.registry().add(suite::kLogProgId, TransactionAttribute::None, [] { return nullptr; });
}

}  // namespace stovial::testing
