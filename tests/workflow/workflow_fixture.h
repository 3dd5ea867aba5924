// Workflow tests: a requisition database per provider and the suite fakes (whose user component
// records the mails it is asked to send).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/business_db_fixture.h"

namespace stovial::testing {

class WorkflowDbTest : public BusinessDbTest {
 protected:
  // A header row; returns its id.
  int32_t insertHeader(const std::string& userId, int32_t requisitionType = 0, const std::string& prefix = "AL") {
    return insertHeaderRow(userId, prefix, requisitionType, 22);
  }
  // Translated texts: "label=text" for a locale.
  void texts(int32_t locale, const std::vector<std::pair<std::string, std::string>>& labelTexts) {
    for (const auto& [label, text] : labelTexts)
      db().execute("INSERT INTO I18NTEXT (LOCALEID, LABEL, TEXT) VALUES (" + std::to_string(locale) + ", '" + label +
                   "', '" + text + "')");
  }

  std::vector<SentMail>* mails_ = &suite_->mails;  // the mails Vorlith.User was asked to send
};

}  // namespace stovial::testing
