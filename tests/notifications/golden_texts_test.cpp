// Every text builder on the fixture basket, byte for byte against the golden texts, in English
// (carla: MM/DD/YYYY, ".") and German (bruno: DD.MM.YYYY, ","), with the texts read from the
// table outside any call and from the text service inside one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "notifications/common_utilities.h"
#include "notifications/notifications_fixture.h"
#include "notifications/warehouse_utilities.h"

namespace stovial::notifications {
namespace {

using testing::expectGolden;
using testing::kBasketId;
using testing::kBasketPrefix;
using testing::kUniqueId;
using testing::NotificationSite;

// Pairs a golden file's base name, without language folder or extension, with the call that
// produces its text. The site is passed in for the builders that need a line's row; the others
// ignore it.
struct Builder {
  const char* file;
  std::function<std::string(const std::string& user, NotificationSite& site)> build;
};

std::vector<Builder> languageBuilders() {
  // The lambdas run after this function has returned, so they capture the prefix by copy; a
  // reference to this local would dangle.
  const std::string prefix = kBasketPrefix;
  return {
      {"basket_notice", [=](auto& u, auto&) { return GetBasketEmailBody(u, "SLBRE0407", kBasketId, prefix, 3); }},
      {"basket_notice_without_introduction",
       [=](auto& u, auto&) { return GetBasketEmailBody(u, "  ", kBasketId, prefix, 4); }},
      {"basket_line_block_1", [](auto& u, auto& site) { return GetBasketLineEmailText(u, site.lineRow(1)); }},
      {"basket_line_block_2", [](auto& u, auto& site) { return GetBasketLineEmailText(u, site.lineRow(2)); }},
      {"approval_reasons_basket",
       [](auto& u, auto&) {
    // Declared inside the lambda, so that each run starts from false whatever the call before it
    // did.
    bool consolidated = false;
    return GetApprovalReasonsText(kBasketId, u, consolidated, 0).toText();
       }},
      {"approval_reasons_line_1",
       [](auto& u, auto&) {
    bool consolidated = false;
    return GetApprovalReasonsText(kBasketId, u, consolidated, 1).toText();
       }},
      {"requisition_caption", [=](auto& u, auto&) { return getRequisitionText(u, kBasketId, prefix); }},
      {"requisition_line_caption",
       [=](auto& u, auto&) {
    // The user and the captured prefix are const in here. These copies give the call modifiable
    // variables of its own, and nothing it might change reaches the next builder.
    std::string user = u, p = prefix;
    int32_t id = kBasketId, line = 2;
    return getRequisitionLineText(user, id, p, line);
       }},
      {"basket_approval_body",
       [=](auto& u, auto&) { return getBasketApprovalEmailBody(u, kBasketId, prefix, 17, kUniqueId); }},
      {"line_approval_body",
       [=](auto& u, auto&) { return getLineApprovalEmailBody(u, kBasketId, prefix, 1, 18, kUniqueId, Variant(1)); }},
      {"basket_details", [=](auto& u, auto&) { return GetBasketDetails(u, kBasketId, prefix); }},
      {"line_details_1", [](auto& u, auto& site) { return GetLineMailDetails(u, site.lineRow(1)); }},
      {"line_details_2", [](auto& u, auto& site) { return GetLineMailDetails(u, site.lineRow(2)); }},
      {"basket_approval_subject", [=](auto& u, auto&) { return getBasketApprovalSubject(u, kBasketId, prefix); }},
      {"line_approval_subject", [=](auto& u, auto&) { return getLineApprovalSubject(u, kBasketId, prefix, 1); }},
      {"approval_reminder_subject", [=](auto& u, auto&) { return getApprovalReminderSubject(u, kBasketId, prefix); }},
      {"line_approver_notice_1",
       [=](auto& u, auto& site) {
    return GetLineApproverMailBody(u, "SLBRE7525", kBasketId, prefix, 1, site.lineRow(1)).toText();
       }},
      {"line_approver_notice_2",
       [=](auto& u, auto& site) {
    return GetLineApproverMailBody(u, "", kBasketId, prefix, 2, site.lineRow(2)).toText();
       }},
      {"line_requisitioner_notice_1",
       [=](auto& u, auto& site) {
    std::string user = u, intro = "SLBRE2521", p = prefix;
    int32_t id = kBasketId, line = 1;
    auto row = site.lineRow(1);
    return GetLineRequisitionerMailBody(user, intro, id, p, line, row).toText();
       }},
      {"line_requisitioner_notice_2",
       [=](auto& u, auto& site) {
    std::string user = u, intro, p = prefix;
    int32_t id = kBasketId, line = 2;
    auto row = site.lineRow(2);
    return GetLineRequisitionerMailBody(user, intro, id, p, line, row).toText();
       }},
      {"line_summary_1",
       [](auto& u, auto& site) {
    auto row = site.lineRow(1);
    return GetLineMailSummary(u, row);
       }},
      };
}

// The links do not depend on the language.
std::vector<Builder> linkBuilders() {
  // Captured by copy for the same reason as in languageBuilders.
  const std::string prefix = kBasketPrefix;
  return {
      {"requisition_detail_link_role_3",
       [=](auto& u, auto&) { return GetRequisitionDetailLink(u, kBasketId, prefix, 3); }},
      {"requisition_detail_link_role_4",
       [=](auto& u, auto&) { return GetRequisitionDetailLink(u, kBasketId, prefix, 4); }},
      {"approval_list_link", [=](auto& u, auto&) { return GetApprovalListLink(u, kBasketId, prefix, 17); }},
      {"approver_detail_link", [=](auto& u, auto&) { return GetApproverDetailLink(u, kBasketId, prefix, 1); }},
      {"requisitioner_detail_link",
       [=](auto& u, auto&) { return GetRequisitionerDetailLink(u, kBasketId, prefix, 2); }},
  };
}

// Runs the whole list of builders against the golden files. Language builders run once as carla
// and once as bruno, giving names such as "en/basket_notice.txt" and "de/basket_notice.txt"; link
// builders run once, with names such as "approval_list_link.txt". A mismatch does not stop the
// loops, so one run shows all texts that differ. The basket has to be stored beforehand.
void expectAllGolden(NotificationSite& site) {
  for (const auto& [language, user] : {std::pair{"en", "carla"}, std::pair{"de", "bruno"}}) {
    for (const auto& builder : languageBuilders()) {
      std::string name = std::string(language) + "/" + builder.file + ".txt";
      // Adds the golden name to any failure raised during the build as well, such as a missing
      // line row.
      SCOPED_TRACE(name);
      expectGolden(builder.build(user, site), name);
    }
  }
  for (const auto& builder : linkBuilders()) {
    std::string name = std::string(builder.file) + ".txt";
    SCOPED_TRACE(name);
    // Any user with links would do for the language, but the golden links were recorded for one
    // user, so the name has to stay carla.
    expectGolden(builder.build("carla", site), name);
  }
}

class GoldenTexts : public testing::NotificationsDbTest {};

TEST_P(GoldenTexts, EveryBuilderWithTextsFromTheTable) {
  site().insertBasket();
  expectAllGolden(site());
}

TEST_P(GoldenTexts, EveryBuilderWithTextsFromTheTextServiceInsideACall) {
  // Stored before the call starts, so the basket is not part of the transaction in which the texts
  // are built.
  site().insertBasket();
  bool aborted = site().callVotesAbort([&] { expectAllGolden(site()); });
  // Building texts must not leave the caller's transaction doomed: a builder that ended on an
  // abort vote would make this true. Other automation errors pass through callVotesAbort and fail
  // the test directly.
  EXPECT_FALSE(aborted);
}

STOVIAL_DB_TEST_SUITE(GoldenTexts);

}  // namespace
}  // namespace stovial::notifications
