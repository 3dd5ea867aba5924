// The approval reminder sweep and `stovial remind` on the sample site: which entries are due, the
// reminder mail, the ALERT flag that keeps an entry from a second reminder, and a failing
// reminder that neither stops the sweep nor counts as sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/mail.h"
#include "platform/system.h"
#include "support/run_cli.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

// The site's mail object, except that a mail to one address cannot be sent.
class RefusingMail : public mail::INewMail {
 public:
  RefusingMail(std::shared_ptr<mail::INewMail> mail, std::string refused)
      : mail_(std::move(mail)), refused_(std::move(refused)) {}
  void From(const std::string& address) override { mail_->From(address); }
  void To(const std::string& addresses) override {
    to_ = addresses;
    mail_->To(addresses);
  }
  void Cc(const std::string& addresses) override { mail_->Cc(addresses); }
  void Subject(const std::string& subject) override { mail_->Subject(subject); }
  void Body(const Variant& body) override { mail_->Body(body); }
  void BodyFormat(int32_t format) override { mail_->BodyFormat(format); }
  void MailFormat(int32_t format) override { mail_->MailFormat(format); }
  void AttachFile(const std::string& source, const Variant& fileName, const Variant& encoding) override {
    mail_->AttachFile(source, fileName, encoding);
  }
  void Value(const std::string& header, const std::string& value) override { mail_->Value(header, value); }
  void Send() override {
    if (to_ == refused_) throw AutomationError(static_cast<int32_t>(0x80004005), "CDONTS.NewMail", "Mailbox refused");
    mail_->Send();
  }

 private:
  std::shared_ptr<mail::INewMail> mail_;
  std::string refused_, to_;
};

class Reminders : public testing::WorkflowSite {
 protected:
  // A submitted basket of alice whose entries were submitted `daysAgo` days (and an hour) ago
  // and are due after `dueDays` working days.
  int32_t submittedBasket(int32_t dueDays, double daysAgo) {
    int32_t id = basket("alice", {100});
    submit("alice", {id});
    mails();
    const std::string where = " WHERE REQUISITIONID = " + std::to_string(id);
    execute("UPDATE REQUISITIONHEADER SET DUEAPPROVALDAYS = " + std::to_string(dueDays) + where);
    execute("UPDATE APPROVALENTRY SET SUBMITTEDDATE = " +
            db::SqlFormat().DateTime(DateValue{sys::now().days - daysAgo - 1.0 / 24}) + where);
    return id;
  }
  void sweep() { reader()->SendAppprovalReminderWH(std::nullopt); }
  // Whether the user's entry of the basket was flagged as reminded.
  bool alert(int32_t id, const std::string& user) {
    return count("SELECT COUNT(*) FROM APPROVALENTRY WHERE ALERT = 1 AND REQUISITIONID = " + std::to_string(id) +
                 " AND USERID = '" + user + "'") == 1;
  }
  void parameter(const std::string& name, const std::string& value) {
    execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '" + value + "' WHERE PARAMNAME = '" + name + "'");
  }
  // From now on no mail to `address` can be sent.
  void mailRefusedTo(const std::string& address) {
    ComponentRegistry& registry = site_->host().registry();
    const ComponentRegistry::Entry* entry = registry.find(mail::kNewMailProgId);
    ComponentFactory original = entry->factory;
    registry.add(mail::kNewMailProgId, entry->attribute, [original, address] {
      return std::make_shared<RefusingMail>(std::dynamic_pointer_cast<mail::INewMail>(original()), address);
    });
  }
  std::string subjectOf(int32_t id) {
    return "Reminder :  Approval request [Requisition : " + std::to_string(id) + " - AL]";
  }
};

TEST_P(Reminders, ADueEntryIsRemindedOnceWithTheRequestAndTheBasketDetails) {
  int32_t id = submittedBasket(1, 2);
  sweep();
  auto sent = mails();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, "carla@example.com");
  EXPECT_EQ(sent[0].subject, subjectOf(id));
  EXPECT_NE(sent[0].body.find("UAEIDCODE = "), std::string::npos) << sent[0].body;
  EXPECT_TRUE(alert(id, "carla"));
  // dmitri's step is not active yet.
  EXPECT_FALSE(alert(id, "dmitri"));

  sweep();
  EXPECT_TRUE(mails().empty());
  // Asked for the basket, every active approver is reminded again.
  reader()->SendAppprovalReminderWH(id);
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"carla@example.com"});
}

TEST_P(Reminders, TheWorkingDayDueDateDecidesAfterTheCalendarDays) {
  // Submitted a day ago with one day to decide: due today by calendar days, tomorrow or later
  // when today does not count.
  int32_t id = submittedBasket(1, 1);
  static const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  parameter("NonWorkingDay1", kWeekdays[sys::weekday(sys::today()) - 1]);
  parameter("NonWorkingDay2", "");
  sweep();
  EXPECT_TRUE(mails().empty());
  EXPECT_FALSE(alert(id, "carla"));

  parameter("NonWorkingDay1", "");
  sweep();
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"), std::vector<std::string>{subjectOf(id)});
}

TEST_P(Reminders, EntriesThatAreNotActiveOrOfABasketNotBeingApprovedAreNeverReminded) {
  int32_t notDue = submittedBasket(0, 30);
  int32_t approved = submittedBasket(1, 30);
  setStates(approved, 23, 23);
  execute("UPDATE APPROVALENTRY SET APPROVALSTATUS = 24 WHERE REQUISITIONID = " + std::to_string(approved));
  int32_t hidden = submittedBasket(1, 30);
  execute("UPDATE APPROVALENTRY SET VISIBILITY = 0 WHERE REQUISITIONID = " + std::to_string(hidden));
  // Never due: no header's value can make the selection fail.
  int32_t never = submittedBasket(1000000000, 30);
  int32_t due = submittedBasket(3, 30);

  sweep();
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"), std::vector<std::string>{subjectOf(due)});
  for (int32_t id : {notDue, approved, hidden, never}) EXPECT_FALSE(alert(id, "carla")) << id;

  // Asked for by id: a basket without due days is reminded; one not being approved is not.
  reader()->SendAppprovalReminderWH(notDue);
  reader()->SendAppprovalReminderWH(approved);
  reader()->SendAppprovalReminderWH(hidden);
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"), std::vector<std::string>{subjectOf(notDue)});
  EXPECT_TRUE(alert(notDue, "carla"));
  EXPECT_TRUE(site_->logEntries().empty());
}

TEST_P(Reminders, AReminderThatCannotBeMailedIsLoggedKeepsItsEntryDueAndTheSweepGoesOn) {
  // fatima approves beside carla in the first step.
  rule(10, 5, "", "fatima", "I1", 23, "Safety office");
  int32_t id = submittedBasket(1, 2);
  mailRefusedTo("carla@example.com");
  sweep();
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"fatima@example.com"});
  EXPECT_TRUE(alert(id, "fatima"));
  EXPECT_FALSE(alert(id, "carla"));
  // Besides the error sink's trace of the failed send, one report of the sweep.
  std::vector<testing::LogEntry> reports;
  std::copy_if(
      site_->logEntries().begin(), site_->logEntries().end(), std::back_inserter(reports),
      [](const testing::LogEntry& entry) { return entry.source == "Stovial.Requisition.SendAppprovalReminderWH"; });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].message.find("to carla was not sent: "), std::string::npos) << reports[0].message;
  EXPECT_NE(reports[0].message.find("Mailbox refused"), std::string::npos);

  // The next sweep tries carla's reminder again, and only hers.
  site_->clearLog();
  sweep();
  EXPECT_TRUE(mails().empty());
  EXPECT_FALSE(alert(id, "carla"));
}

TEST_P(Reminders, TheCommandPrintsEachReminderAndFailsWhenOneFailed) {
  int32_t id = submittedBasket(1, 2);
  std::string carla = std::to_string(approvalId(id, "carla"));
  testing::CliRun run = testing::runCli("--site " + site_->path() + " remind");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "entry " + carla + " of " + std::to_string(id) + "-AL (carla) reminded\n" +
                         "remind: 1 entries taken, 1 reminded, 0 skipped, 0 failed\n");
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"), std::vector<std::string>{subjectOf(id)});
  run = testing::runCli("--site " + site_->path() + " remind");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "remind: 0 entries taken, 0 reminded, 0 skipped, 0 failed\n");

  // A body that cannot be built: the approver's user row is gone.
  int32_t second = submittedBasket(1, 2);
  executeSuite("DELETE FROM SUITEUSER WHERE USERID = 'carla'");
  run = testing::runCli("--site " + site_->path() + " remind");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("entry " + std::to_string(approvalId(second, "carla")) + " of " + std::to_string(second) +
                         "-AL (carla) failed: "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("remind: 1 entries taken, 0 reminded, 0 skipped, 1 failed\n"), std::string::npos) << run.out;
  EXPECT_FALSE(alert(second, "carla"));
  EXPECT_TRUE(mails().empty());
}

STOVIAL_WORKFLOW_PROVIDERS(Reminders);

}  // namespace
}  // namespace stovial::workflow
