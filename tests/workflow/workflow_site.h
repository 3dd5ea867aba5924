// Workflow tests on the sample site, once per database provider: baskets filled through the
// component, the states, entries and log rows they reach, and the mails of the pickup folder
// read back.
//
// The sample site's rules: every basket of the Main Office needs carla (step "I1", "Office
// approval") and then dmitri (step "X1", "Budget approval"); lines of safety equipment (product
// 200, commodity PPE) need dmitri on the line. Product 100 passes every product test, 300 expired
// yesterday, 400 is disabled.
#pragma once

#include <Poco/Net/MailMessage.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/sql_format.h"
#include "platform/dictionary.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "suite/interfaces/catalog.h"
#include "support/errors.h"
#include "support/mail_reader.h"
#include "support/site_fixture.h"

namespace stovial::testing {

struct PickedMail {
  std::string to, subject, body, cc;
  std::string autoSubmitted;  // the Auto-Submitted header, "" when none
};

// The site's catalog, except that GetProduct of one product fails as a catalog out of service
// would (not as a product it no longer holds).
class FailingProductCatalog : public suite::IProduct {
 public:
  FailingProductCatalog(std::shared_ptr<suite::IProduct> catalog, int32_t failing)
      : catalog_(std::move(catalog)), failing_(failing) {}
  CollectionPtr GetProduct(int32_t& productId) override {
    if (productId == failing_) throw AutomationError(static_cast<int32_t>(0x80004005), "Ferrol.Product", "Unavailable");
    return catalog_->GetProduct(productId);
  }
  suite::CatalogResultSetPtr QueryCommodity(const Variant& context, const std::string& filter, int32_t count,
                                            const Variant& codes, const std::string& options) override {
    return catalog_->QueryCommodity(context, filter, count, codes, options);
  }
  std::string GetManufacturer(int32_t& productId) override { return catalog_->GetManufacturer(productId); }
  suite::CatalogResultSetPtr QueryProducts(const Variant& context, const std::string& filter, int32_t rowLimit,
                                           const std::string& columns, const std::string& options,
                                           const std::string& keyColumn, const std::string& condition) override {
    return catalog_->QueryProducts(context, filter, rowLimit, columns, options, keyColumn, condition);
  }

 private:
  std::shared_ptr<suite::IProduct> catalog_;
  int32_t failing_;
};

class WorkflowSite : public testing::SampleSiteTest {
 protected:
  void executeSuite(const std::string& sql) { site_->execute(site_->suiteConnectionString(), sql); }
  void executeCatalog(const std::string& sql) { site_->execute(site_->catalogConnectionString(), sql); }

  // From now on the catalog fails to answer for `productId`.
  void catalogFailsFor(int32_t productId) {
    ComponentRegistry& registry = site_->host().registry();
    const ComponentRegistry::Entry* entry = registry.find(suite::kProductProgId);
    ComponentFactory original = entry->factory;
    registry.add(suite::kProductProgId, entry->attribute, [original, productId] {
      return std::make_shared<FailingProductCatalog>(std::dynamic_pointer_cast<suite::IProduct>(original()), productId);
    });
  }

  std::shared_ptr<records::RequisitionT> writer() {
    return CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId);
  }
  std::shared_ptr<records::Requisition> reader() {
    return CreateObjectAs<records::Requisition>(records::kRequisitionProgId);
  }

  // A new basket of the user with one line per product (a product listed twice gives two
  // lines); returns its id.
  int32_t basket(const std::string& user, const std::vector<int32_t>& products) {
    int32_t id = 0;
    for (int32_t product : products) {
      Variant key = writer()->invoke("AddToRequisitionWH", {Variant(user), Variant(product), Variant(1)});
      id = key.as<Dictionary>()->Item("REQUISITIONID").toInt32();
      // Hidden from the add's merge of equal products until the basket is complete.
      execute("UPDATE REQUISITIONLINE SET PRODUCTID = -PRODUCTID WHERE PRODUCTID > 0");
    }
    execute("UPDATE REQUISITIONLINE SET PRODUCTID = -PRODUCTID WHERE PRODUCTID < 0");
    // The next basket is a new one.
    execute("DELETE FROM CURRENTHEADERS");
    return id;
  }

  // The log states of a line (0: the header) in the order written.
  std::vector<int32_t> logStates(int32_t id, int32_t line) {
    std::string which = line == 0 ? " IS NULL" : " = " + std::to_string(line);
    std::vector<int32_t> states;
    for (const auto& row : rows("SELECT LOGSTATUS FROM REQUISITIONLOG WHERE REQUISITIONID = " + std::to_string(id) +
                                " AND REQUISITIONLINENUMBER" + which + " ORDER BY LOGID"))
      states.push_back(row[0].toInt32());
    return states;
  }
  void setStates(int32_t id, int32_t header, int32_t lines) {
    execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = " + std::to_string(header) +
            " WHERE REQUISITIONID = " + std::to_string(id));
    execute("UPDATE REQUISITIONLINE SET LINESTATUS = " + std::to_string(lines) +
            " WHERE REQUISITIONID = " + std::to_string(id));
  }
  // A rule of the suite's engine (document type 5 header, 6 line).
  void rule(int32_t ruleId, int32_t documentType, const std::string& commodity, const std::string& approver,
            const std::string& sequence, int32_t status, const std::string& description = "Extra rule") {
    executeSuite(
        "INSERT INTO APPROVALRULE (RULEID, DOCUMENTTYPE, OFFICEDESCRIPTION, COMMODITYCODE, LINKNAME, COMPARISON, "
        "LINKVALUE, APPROVERID, APPROVALID, DESCRIPTION, DETAILEDDESCRIPTION, SEQUENCENUMBER, APPROVALTYPE, "
        "ENTRYEMAIL, APPROVALSTATUS) VALUES (" +
        std::to_string(ruleId) + ", " + std::to_string(documentType) + ", NULL, " +
        (commodity.empty() ? std::string("NULL") : "'" + commodity + "'") + ", NULL, NULL, NULL, '" + approver + "', " +
        std::to_string(ruleId) + ", '" + description + "', 'in detail', '" + sequence + "', 0, 1, " +
        std::to_string(status) + ")");
  }

  // From now on every insert into `table` of a row meeting `condition` (on NEW) fails, in every
  // process on the site. (The SQL helpers split statements at each ";" outside quotes, which an
  // SQLite trigger body has.)
  void failInserts(const std::string& table, const std::string& condition) {
    if (GetParam() == DbProvider::SQLite) {
      std::string path = requisitionDb().substr(std::string("sqlite:").size());
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      std::string trigger = "CREATE TRIGGER injected_failure BEFORE INSERT ON " + table + " WHEN " + condition +
                            " BEGIN SELECT RAISE(ABORT, 'injected failure'); END";
      EXPECT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      sqlite3_close(db);
    } else {
      execute("CREATE FUNCTION injected_failure() RETURNS trigger AS 'BEGIN IF " + replaceAll(condition, "'", "''") +
              " THEN RAISE EXCEPTION ''injected failure''; END IF; RETURN NEW; END' LANGUAGE plpgsql");
      execute("CREATE TRIGGER injected_failure BEFORE INSERT ON " + table +
              " FOR EACH ROW EXECUTE FUNCTION injected_failure()");
    }
  }

  // A reply in the main server's drop folder from `fromAddress`, quoting the request's body
  // line by line as mail clients do.
  void dropReply(const std::string& fromAddress, const std::string& subject, const std::string& request) {
    std::string quoted;
    size_t start = 0;
    while (start < request.size()) {
      size_t end = request.find('\n', start);
      if (end == std::string::npos) end = request.size();
      std::string line = request.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      quoted += "> " + line + "\r\n";
      start = end + 1;
    }
    static int replies = 0;
    files::writeFileAtomically(site_->file("mail/drop/reply" + std::to_string(++replies) + ".eml"),
                               "From: <" + fromAddress + ">\r\nTo: <requisitions@example.com>\r\nSubject: " + subject +
                                   "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n" +
                                   "Fine with me.\r\n\r\n" + quoted);
  }

  // The approval id of a user's basket-level entry ("" user: any).
  int32_t approvalId(int32_t id, const std::string& user) {
    return count("SELECT APPROVALID FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id) +
                 " AND REQUISITIONLINENUMBER IS NULL AND USERID = '" + user + "'");
  }
  // An approver's decision through the public operation; returns the new basket state.
  int32_t decide(int32_t id, const std::string& user, int32_t status) {
    int32_t approval = approvalId(id, user);
    std::string approver = user;
    return static_cast<int32_t>(writer()->UpdateBasketApprovalEntryWH(id, "AL", approval, approver,
                                                                      static_cast<suite::ApprovalStatus>(status), ""));
  }
  // A list of basket ids as the list operations take it, and the texts of a list they answer.
  static Variant ids(const std::vector<int32_t>& list) {
    std::vector<Variant> items;
    for (int32_t id : list) items.emplace_back(id);
    return Variant(VariantArray(std::move(items)));
  }
  static std::vector<std::string> texts(const Variant& array) {
    std::vector<std::string> out;
    for (int32_t i = array.array().lowerBound(); i <= array.array().upperBound(); ++i)
      out.push_back(array.array().at(i).toText());
    return out;
  }
  void submit(const std::string& user, const std::vector<int32_t>& list) {
    Variant basketIds = ids(list);
    reader()->ApproveRequisitionsWH(user, basketIds);
  }

  // The mails of the pickup folder, oldest first; `clear` removes them afterwards.
  std::vector<PickedMail> mails(bool clear = true) {
    std::vector<PickedMail> out;
    for (const auto& path : site_->pickupMails()) {
      ReadMail mail = readMail(path);
      auto address = [](std::string text) {
        if (text.size() > 2 && text.front() == '<' && text.back() == '>') text = text.substr(1, text.size() - 2);
        return text;
      };
      out.push_back({address(mail.to), mail.subject, mail.body, address(mail.cc), mail.header("Auto-Submitted")});
      if (clear) std::remove(path.c_str());
    }
    return out;
  }
  // The subjects of the mails to one address, in order.
  static std::vector<std::string> subjectsTo(const std::vector<PickedMail>& mails, const std::string& to) {
    std::vector<std::string> out;
    for (const auto& m : mails)
      if (m.to == to) out.push_back(m.subject);
    return out;
  }
  static std::vector<std::string> recipients(const std::vector<PickedMail>& mails) {
    std::vector<std::string> to;
    for (const auto& m : mails) to.push_back(m.to);
    return to;
  }
};

#define STOVIAL_WORKFLOW_PROVIDERS(Suite)                                                                    \
  INSTANTIATE_TEST_SUITE_P(                                                                                  \
      Providers, Suite,                                                                                      \
      ::testing::Values(::stovial::testing::DbProvider::SQLite, ::stovial::testing::DbProvider::PostgreSQL), \
      [](const ::testing::TestParamInfo<::stovial::testing::DbProvider>& info) {                             \
    return ::stovial::testing::providerName(info.param);                                                     \
      })

}  // namespace stovial::testing
