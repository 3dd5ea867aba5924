// Late-bound calls through a suite interface reach any implementation of it, a test fake too.
#include <gtest/gtest.h>

#include "platform/automation.h"
#include "suite/interfaces/business_partner.h"
#include "support/fake_suite.h"
#include "support/test_host.h"

namespace stovial::suite {
namespace {

TEST(InterfaceDispatch, AFakeAnswersByMemberNameAndWritesTheReferenceBack) {
  testing::TestHost host;
  auto state = std::make_shared<testing::FakeSuiteState>();
  state->partnerAddresses[7] = 42;
  testing::registerFakeSuite(host.host(), state);
  auto partner = CreateObject(kBusinessPartnerProgId);

  Arguments args{Variant("7")};
  EXPECT_EQ(partner->invoke("getaddressid", args).toInt32(), 42);
  // The by-reference partner id comes back as the member's 32-bit value.
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].type(), VarType::Int32);
  EXPECT_EQ(args[0].toInt32(), 7);
  EXPECT_EQ(state->calls, std::vector<std::string>{"Vorlith.BusinessPartner.GetAddressID(7)"});
  EXPECT_EQ(partner->typeName(), IBusinessPartner::kTypeName);
}

}  // namespace
}  // namespace stovial::suite
