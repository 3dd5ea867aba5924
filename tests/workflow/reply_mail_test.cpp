// Approval by reply mail on the sample site: replies as mail clients write them dropped into
// the server's drop folder, decided or answered, automatic mail passed over, and messages that
// fail set aside while the others are decided.
#include "workflow/reply_mail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <thread>

#include "platform/files.h"
#include "platform/mail.h"
#include "platform/text.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using Kind = records::MailCheckOutcome::Kind;

// The fixture plain_quoted.eml quotes this id, so an entry must carry the same 32 characters
// before the reply can find it; awaitingCarla writes it into the database.
const std::string kUniqueId = "5E2D8A41C07B4F3996E1A2B3C4D5E6F7";
const std::string kFixtures = std::string(STOVIAL_SOURCE_DIR) + "/tests/fixtures/workflow/mail/";
// The 7 comes from the line quoted in plain_quoted.eml, not from the basket a test creates. The
// trailing blank is part of the subject that is compared.
const std::string kAnswerSubject = "Your reply could not be processed [Requisition : 7 - AL] ";

std::string fixture(const std::string& name) { return files::readFile(kFixtures + name); }
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The drop-directory reader, with `hook` called with the index of each message asked for.
class HookedMessages : public mail::IMessages {
 public:
  HookedMessages(std::shared_ptr<mail::IMessages> inner, std::function<void(int32_t)> hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}
  int32_t Count() override { return inner_->Count(); }
  mail::MessagePtr Item(int32_t index) override {
    // The hook runs before the message is read, so whatever it changes in the folder or the
    // database is in force when the inner reader looks. Indexes count from 1: the tests compare
    // with 1 and 2 for the first and second message.
    hook_(index);
    return inner_->Item(index);
  }
  void Delete(int32_t index) override { inner_->Delete(index); }

 private:
  std::shared_ptr<mail::IMessages> inner_;
  std::function<void(int32_t)> hook_;
};
class HookedDropDirectory : public mail::IDropDirectory {
 public:
  HookedDropDirectory(std::shared_ptr<mail::IDropDirectory> inner, std::function<void(int32_t)> hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}
  std::shared_ptr<mail::IMessages> GetMessages(const std::string& folder) override {
    // Wrapping the message list here is what carries the hook down to Item; the directory itself
    // is passed through unchanged.
    return std::make_shared<HookedMessages>(inner_->GetMessages(folder), hook_);
  }

 private:
  std::shared_ptr<mail::IDropDirectory> inner_;
  std::function<void(int32_t)> hook_;
};

class ReplyMail : public testing::WorkflowSite {
 protected:
  // A submitted basket of alice whose active entry, carla's, carries `uniqueId`.
  int32_t awaitingCarla(const std::string& uniqueId = kUniqueId) {
    // Submission creates the entries of carla and dmitri, carla's being the active one. Its
    // request mail is drained by mails(), so a later mails() shows just what the reply caused.
    int32_t id = basket("alice", {100});
    submit("alice", {id});
    mails();
    // The condition on the line number keeps the id on the basket-level entry, since an entry for
    // a single line can name the same user and basket.
    giveUniqueId("REQUISITIONID = " + std::to_string(id) + " AND REQUISITIONLINENUMBER IS NULL AND USERID = 'carla'",
                 uniqueId);
    return id;
  }
  // The entry the condition names gets `uniqueId`, which no other entry keeps.
  void giveUniqueId(const std::string& condition, const std::string& uniqueId) {
    // The present holder must lose the id before the new one gets it: in the opposite order this
    // statement would also strip the entry just chosen. Loops that call awaitingCarla again with
    // the same id depend on this, because the baskets of earlier cases stay in the database.
    execute("UPDATE APPROVALENTRY SET UNIQUEID = '00000000000000000000000000000000' WHERE UNIQUEID = '" + uniqueId +
            "'");
    execute("UPDATE APPROVALENTRY SET UNIQUEID = '" + uniqueId + "' WHERE " + condition);
  }
  // A message in the drop folder, newer than every one dropped before.
  std::string drop(const std::string& bytes, const std::string& name = "") {
    // The counter also advances for the file time below, so generated names skip numbers: the
    // first two drops are reply1.eml and reply3.eml.
    std::string file = name.empty() ? "reply" + std::to_string(++dropped_) + ".eml" : name;
    std::string path = site_->file("mail/drop/" + file);
    files::writeFileAtomically(path, bytes);
    // Explicit times a second or more apart give the messages a definite age order, which files
    // written within the same instant might lack. A braced list is evaluated from left to right,
    // so both times see the counter after its increment: the first drop gets the base plus 2, the
    // second the base plus 4.
    struct timespec times[2] = {{1767000000 + ++dropped_, 0}, {1767000000 + dropped_, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return file;
  }
  records::MailCheckReport check(const std::string& server = "main") {
    records::MailCheckReport report;
    // Cleared first, so that a failure of an earlier check in the same test is not taken for one
    // of this check.
    failure_.reset();
    try {
      // The report is filled through the reference, so what was recorded before an error is thrown
      // still reaches the caller. Tests read the report and failure_ together, as a check can
      // decide some messages and fail all the same.
      writer()->checkmails(server, report);
    } catch (const AutomationError& e) {
      failure_ = e;
    }
    return report;
  }
  std::vector<std::string> folder(const std::string& relative) {
    // A folder that does not exist counts as empty, so tests can ask for mail/unprocessed whether
    // or not a message has been set aside.
    return files::FolderExists(site_->file(relative)) ? files::listFiles(site_->file(relative))
                                                      : std::vector<std::string>{};
  }
  int32_t carlasEntry(int32_t id) {
    // The query selects the status itself, so count() returns a state such as 23 here and not a
    // number of rows.
    return count("SELECT APPROVALSTATUS FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id) +
                 " AND REQUISITIONLINENUMBER IS NULL AND USERID = 'carla'");
  }
  void hookReader(std::function<void(int32_t)> hook) {
    ComponentRegistry& registry = site_->host().registry();
    // The factory is copied before the registration is replaced; looked up later, inside the new
    // factory, it would find the wrapper and call itself without end. Both captures are by value
    // because the factory runs after this method has returned.
    ComponentFactory original = registry.find(mail::kDropDirectoryProgId)->factory;
    registry.add(mail::kDropDirectoryProgId, TransactionAttribute::None, [original, hook] {
      return std::make_shared<HookedDropDirectory>(std::dynamic_pointer_cast<mail::IDropDirectory>(original()), hook);
    });
  }
  // The operator log entries of the check.
  std::vector<std::string> setAsideEntries() {
    std::vector<std::string> out;
    // The source tells the entries of the check as a whole from those logged for a single failing
    // message, which the log can hold as well.
    for (const auto& entry : site_->logEntries())
      if (entry.source == "Stovial.RequisitionT.CheckMails") out.push_back(entry.message);
    return out;
  }

  // Empty when the latest check ended without an AutomationError.
  std::optional<AutomationError> failure_;
  int dropped_ = 0;
};

// A reply with another text in place of one of the fixture's.
std::string with(const std::string& message, const std::string& from, const std::string& to) {
  // Without this check a changed fixture would leave the message unaltered and the case would
  // quietly test the plain reply. It is an EXPECT because the fatal assertions of GoogleTest
  // cannot be used in a function that returns a value.
  EXPECT_TRUE(contains(message, from)) << from;
  // All occurrences are replaced, so a text that stands in several headers changes in all of them
  // at once.
  return replaceAll(message, from, to);
}

TEST_P(ReplyMail, RepliesAsMailClientsWriteThemDecide) {
  struct Case {
    const char* fixture;
    // The same number means different things for the two. For an entry 23 is waiting, 22 approved
    // and 21 rejected; for the basket 22 is in approval, 23 approved and 24 rejected. Carla's
    // approval therefore gives 22 and 22, as dmitri's step is still to come, and her rejection
    // gives 21 and 24.
    int32_t status, basket;  // carla's entry and the basket after the reply
  };
  const Case cases[] = {{"plain_quoted.eml", 22, 22},     {"alternative_qp.eml", 21, 24}, {"base64_lf.eml", 22, 22},
                        {"nested_multipart.eml", 22, 22}, {"html_only.eml", 22, 22},      {"latin1_8bit.eml", 22, 22},
                        {"windows1252_qp.eml", 21, 24},   {"encoded_subject.eml", 22, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    // A new basket for each fixture, which takes the id over from the basket of the case before.
    int32_t id = awaitingCarla();
    std::string name = drop(fixture(c.fixture));
    records::MailCheckReport report = check();
    EXPECT_FALSE(failure_) << failure_->description();
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0].message, name);
    EXPECT_EQ(report.messages[0].kind, Kind::Decided) << report.messages[0].text;
    // The label names the basket found through the entry; the number quoted in the mail text plays
    // no part in it.
    EXPECT_EQ(report.messages[0].label, std::to_string(id) + "-AL");
    EXPECT_EQ(report.messages[0].state, c.basket);
    EXPECT_EQ(carlasEntry(id), c.status);
    EXPECT_EQ(headerStatus(id), c.basket);
    EXPECT_TRUE(folder("mail/drop").empty());
    EXPECT_TRUE(folder("mail/unprocessed").empty());
    auto sent = mails();
    // A reply that decides is not confirmed to its sender.
    EXPECT_TRUE(subjectsTo(sent, "carla@example.com").empty());
    // After an approval the request moves on to the next approver. After a rejection there is no
    // next step, so this check applies to the approving fixtures alone.
    if (c.basket == 22) {
      EXPECT_EQ(recipients(sent), std::vector<std::string>{"dmitri@example.com"});
    }
  }
}

TEST_P(ReplyMail, RepliesThatDecideNothingAreAnswered) {
  const std::string reply = fixture("plain_quoted.eml");
  struct Case {
    const char* what;
    // A function and not a text, because it runs after the basket exists and may act on it first,
    // as the case of the entry decided already does.
    std::function<std::string(int32_t)> message;  // for the basket awaiting carla
    std::string to, subject;
    int32_t status;  // carla's entry after it
  };
  const Case cases[] =
      {
          {"no identification line", [&](int32_t) { return fixture("short_ok.eml"); }, "carla@example.com",
           "Your reply could not be processed [OK] ", 23},
          {"a subject that is not the word alone",
           [&](int32_t) { return with(reply, "Subject: Approved", "Subject: Re: Approved"); }, "carla@example.com",
           kAnswerSubject, 23},
          {"another sender than the approver",
           [&](int32_t) { return with(reply, "From: Carla Conti <carla@example.com>", "From: <DMITRI@example.com>"); },
           "DMITRI@example.com", kAnswerSubject, 23},
          {"an entry decided already",
           [&](int32_t id) {
    // The entry is rejected before the reply arrives, so the reply must leave it at 21. The mails
    // of that decision are drained, or they would be counted with the answer.
    decide(id, "carla", 21);
    mails();
    return reply;
           },
           "carla@example.com", kAnswerSubject, 21},
          {"an identification no entry has",
           [&](int32_t) { return with(reply, kUniqueId + "carla", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFcarla"); },
           "carla@example.com", kAnswerSubject, 23},
          {"an identification of another user",
           [&](int32_t) { return with(reply, kUniqueId + "carla", kUniqueId + "dmitri"); }, "carla@example.com",
           kAnswerSubject, 23},
          {"control characters in the quoted line",
           [&](int32_t) {
    // Each control character stands where the fixture has a blank, and each comes back as one
    // blank: "7\x01-\tAL" is answered as "7 - AL". The escape \x01 ends at the hyphen because that
    // is no hexadecimal digit. The subject is changed as well, as the reply would otherwise decide
    // the basket and get no answer.
    return with(with(reply, "> Requisition : 7 - AL", "> Requisition : 7\x01-\tAL"), "Subject: Approved",
                "Subject: OK");
           },
           "carla@example.com", "Your reply could not be processed [Requisition : 7 - AL] ", 23},
             };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = awaitingCarla();
    drop(c.message(id));
    records::MailCheckReport report = check();
    EXPECT_FALSE(failure_) << failure_->description();
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0].kind, Kind::Answered);
    EXPECT_EQ(carlasEntry(id), c.status);
    auto sent = mails();
    // Exactly one mail also shows that the approval did not move on to dmitri.
    ASSERT_EQ(sent.size(), 1u);
    // The answer goes to the address in From, in the letter case the sender wrote. In the case of
    // another sender the Return-Path still names carla, and she gets nothing.
    EXPECT_EQ(sent[0].to, c.to);
    EXPECT_EQ(sent[0].subject, c.subject);
    // This mark is one that the check itself passes over, so two programs answering each other's
    // mail do not go on without end.
    EXPECT_EQ(sent[0].autoSubmitted, "auto-replied");
    // Takes the text between the first "[" and the last "]". In the subject ending in "[OK] " the
    // brackets are at 34 and 37, so substr(35, 2) gives "OK".
    std::string label = c.subject.substr(c.subject.find('[') + 1, c.subject.rfind(']') - c.subject.find('[') - 1);
    // The fixture holds the body for requisition 7. For the other label, "OK", the same text is
    // expected with the label exchanged.
    EXPECT_EQ(sent[0].body, replaceAll(fixture("answer_body.txt"), "Requisition : 7 - AL", label));
    EXPECT_TRUE(folder("mail/drop").empty());
    EXPECT_TRUE(folder("mail/unprocessed").empty());
  }
}

TEST_P(ReplyMail, ALineLevelEntryAndABasketOfAnotherTypeAreAnswered) {
  const std::string reply = fixture("plain_quoted.eml");
  // An entry of carla's for the basket's line, beside her active basket-level one.
  int32_t id = awaitingCarla("44444444444444444444444444444444");
  execute(
      "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, APPROVALSTATUS, "
      "DESCRIPTION, USERID, SEQUENCENUMBER, ENTRYEMAIL, PROGRESS, VISIBILITY, APPROVALTYPE, REQUISITIONTYPE, "
      "HOLDREQUISITION, UNIQUEID, REVISION) VALUES (" +
      std::to_string(id) + ", 'AL', 1, 23, 'Line approval', 'carla', '1', 1, 0, 1, 0, 1, 0, '" + kUniqueId + "', 0)");
  drop(reply);
  records::MailCheckReport report = check();
  ASSERT_EQ(report.messages.size(), 1u);
  EXPECT_EQ(report.messages[0].kind, Kind::Answered);
  EXPECT_TRUE(contains(report.messages[0].text, "line-level")) << report.messages[0].text;
  EXPECT_EQ(carlasEntry(id), 23);
  // Neither entry may change: the reply must not fall back from the line entry to the waiting
  // basket entry of the same user.
  EXPECT_EQ(count("SELECT APPROVALSTATUS FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER = 1"), 23);
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"), std::vector<std::string>{kAnswerSubject});

  // This call also takes the id away from the line entry, so the same reply now leads to the new
  // basket.
  int32_t purchase = awaitingCarla();
  // The header's type alone is changed; the entry keeps its own type column, so the answer depends
  // on what the header says.
  execute("UPDATE REQUISITIONHEADER SET REQUISITIONTYPE = 0 WHERE REQUISITIONID = " + std::to_string(purchase));
  drop(reply);
  report = check();
  ASSERT_EQ(report.messages.size(), 1u);
  EXPECT_EQ(report.messages[0].kind, Kind::Answered);
  EXPECT_EQ(carlasEntry(purchase), 23);
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"), std::vector<std::string>{kAnswerSubject});
}

TEST_P(ReplyMail, AutomaticMailGetsNoAnswer) {
  const std::string reply = fixture("plain_quoted.eml");
  auto withHeader = [&](const std::string& header) {
    // The fixture ends its lines with CR LF, and the new header goes in directly after the
    // subject. with() reports it if that exact line is not found.
    return with(reply, "Subject: Approved\r\n", "Subject: Approved\r\n" + header + "\r\n");
  };
  struct Case {
    const char* what;
    std::string message;
  };
  // The values vary in form too: a comment after the keyword, capital letters, and a blank between
  // the brackets of the empty return path. The last case replaces the address in both Return-Path
  // and From.
  const Case cases[] = {
      {"a delivery report", fixture("bounce.eml")},
      {"an auto-reply", withHeader("Auto-Submitted: auto-replied")},
      {"an auto-generated mail", withHeader("Auto-Submitted: auto-generated (vacation)")},
      {"a bulk mail", withHeader("Precedence: bulk")},
      {"a list mail", withHeader("Precedence: LIST")},
      {"a null return path", with(reply, "Return-Path: <carla@example.com>", "Return-Path: < >")},
      {"the application's own mail", with(reply, "<carla@example.com>", "<Requisitions@Example.com>")},
  };
  // One basket serves all cases, since none of them may decide it. It has to be still waiting at
  // the end, when a person's reply is expected to approve it.
  int32_t id = awaitingCarla();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drop(c.message);
    records::MailCheckReport report = check();
    EXPECT_FALSE(failure_);
    ASSERT_EQ(report.messages.size(), 1u);
    // An ignored message is still reported and taken out of the drop folder, without being kept in
    // the unprocessed one; left in place it would be read again by the next check.
    EXPECT_EQ(report.messages[0].kind, Kind::Ignored);
    EXPECT_TRUE(mails().empty());
    EXPECT_EQ(carlasEntry(id), 23);
    EXPECT_TRUE(folder("mail/drop").empty());
    EXPECT_TRUE(folder("mail/unprocessed").empty());
  }
  // "no" is a person's mail.
  drop(withHeader("Auto-Submitted: no"));
  records::MailCheckReport report = check();
  ASSERT_EQ(report.messages.size(), 1u);
  EXPECT_EQ(report.messages[0].kind, Kind::Decided);
}

TEST_P(ReplyMail, MessagesThatCannotBeReadOrAnsweredAreSetAside) {
  const std::string reply = fixture("plain_quoted.eml");
  struct Case {
    const char* what;
    // A part of the reason, looked for in both the report and the operator log.
    std::string message, reason;
  };
  const Case cases[] = {
      {"a sender without an address", with(reply, "From: Carla Conti <carla@example.com>", "From: carla"),
       "has no \"@\""},
      {"two senders",
       with(reply, "From: Carla Conti <carla@example.com>", "From: carla@example.com, dmitri@example.com"),
       "more than one mailbox"},
      {"an unknown character set", with(reply, "charset=UTF-8", "charset=x-martian"), "unknown character set"},
  };
  int32_t id = awaitingCarla();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that exactly one entry can be expected below.
    site_->clearLog();
    std::string name = drop(c.message);
    records::MailCheckReport report = check();
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0].kind, Kind::SetAside);
    EXPECT_TRUE(contains(report.messages[0].text, c.reason)) << report.messages[0].text;
    // The report gives the full path of the message's new place, under the name it had in the drop
    // folder.
    EXPECT_EQ(report.messages[0].setAside, site_->file("mail/unprocessed/" + name));
    // The check deals with the message and raises an error afterwards, so the caller learns that
    // an operator has to look at the unprocessed folder.
    ASSERT_TRUE(failure_);
    EXPECT_EQ(failure_->number(), -1);
    EXPECT_EQ(failure_->source(), "Stovial.RequisitionT.CheckMails");
    EXPECT_TRUE(contains(failure_->description(), "1 of 1 reply mails")) << failure_->description();
    EXPECT_EQ(folder("mail/unprocessed"), std::vector<std::string>{name});
    auto entries = setAsideEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(contains(entries[0], name)) << entries[0];
    EXPECT_TRUE(contains(entries[0], c.reason)) << entries[0];
    EXPECT_TRUE(mails().empty());
    EXPECT_EQ(carlasEntry(id), 23);
    // Removed so that the next case can again expect its own message to be the one file in the
    // folder.
    files::DeleteFile(site_->file("mail/unprocessed/" + name));
  }
}

TEST_P(ReplyMail, OfThreeMessagesTheFailingSecondIsSetAsideAndTheOthersDecided) {
  const std::string reply = fixture("plain_quoted.eml");
  const std::string second = "22222222222222222222222222222222", third = "33333333333333333333333333333333";
  int32_t first = awaitingCarla();
  // Its own id leaves the first basket's entry in possession of kUniqueId, so both replies can be
  // decided in one check.
  int32_t last = awaitingCarla(third);
  // An entry whose basket has no header: its reply fails when the basket's type is read.
  execute(
      "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, APPROVALSTATUS, DESCRIPTION, USERID, "
      "SEQUENCENUMBER, ENTRYEMAIL, PROGRESS, VISIBILITY, APPROVALTYPE, REQUISITIONTYPE, HOLDREQUISITION, UNIQUEID, "
      "REVISION) VALUES (99999, 'AL', 23, 'Office approval', 'carla', 'I1', 1, 1, 1, 0, 1, 0, '" +
      second + "', 0)");
  std::string a = drop(reply);
  // The lower-case subject marks this message: the log entry is expected to quote it as written.
  std::string b = drop(with(with(reply, kUniqueId, second), "Subject: Approved", "Subject: approved"));
  std::string c = drop(with(reply, kUniqueId, third));
  // The log is emptied after the setup, so what is found later comes from the check.
  site_->clearLog();
  records::MailCheckReport report = check();
  ASSERT_EQ(report.messages.size(), 3u);
  // Finished means that the check went through the whole folder. It is true here although an error
  // is raised at the end, since one bad message does not stop the others.
  EXPECT_TRUE(report.finished);
  EXPECT_EQ(report.messages[0].kind, Kind::Decided);
  EXPECT_EQ(report.messages[1].kind, Kind::SetAside);
  EXPECT_EQ(report.messages[2].kind, Kind::Decided);
  EXPECT_EQ(carlasEntry(first), 22);
  EXPECT_EQ(carlasEntry(last), 22);
  EXPECT_EQ(carlasEntry(99999), 23);
  EXPECT_TRUE(folder("mail/drop").empty());
  EXPECT_EQ(folder("mail/unprocessed"), std::vector<std::string>{b});
  ASSERT_TRUE(failure_);
  EXPECT_EQ(failure_->number(), -1);
  EXPECT_TRUE(contains(failure_->description(), "1 of 3 reply mails")) << failure_->description();
  auto entries = setAsideEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(contains(entries[0], "from \"Carla Conti <carla@example.com>\" with the subject \"approved\""))
      << entries[0];
  // The failing message's own error is in the log too, and it got no answer.
  bool processMail = false;
  // Any entry will do, because its place among the others does not matter here.
  for (const auto& entry : site_->logEntries())
    processMail |= contains(entry.message, "Stovial.RequisitionT.ProcessMail");
  EXPECT_TRUE(processMail);
  EXPECT_TRUE(subjectsTo(mails(), "carla@example.com").empty());
}

TEST_P(ReplyMail, ADatabaseThatNoLongerAnswersStopsTheCallAndLeavesTheRest) {
  const std::string reply = fixture("plain_quoted.eml");
  int32_t id = awaitingCarla();
  drop(reply);
  // The declarators are initialised from left to right, so the third message is also the newest
  // and is read last.
  std::string second = drop(reply), third = drop(fixture("short_ok.eml"));
  hookReader([&](int32_t index) {
    if (index != 2) return;
    // On a thread of its own, outside the transaction of the call that asks.
    std::thread([&] {
      // join() holds the reader back until both tables are gone, so the first message is decided
      // with the database whole and the second is read without it.
      execute("ALTER TABLE APPROVALENTRY RENAME TO APPROVALENTRY_GONE");
      execute("ALTER TABLE REQUISITIONHEADER RENAME TO REQUISITIONHEADER_GONE");
    }).join();
  });
  records::MailCheckReport report = check();
  // The third message is not even reported. Unlike a failure that concerns one message, a database
  // that does not answer would fail the remaining ones too, so they stay in the drop folder for a
  // later check.
  ASSERT_EQ(report.messages.size(), 2u);
  EXPECT_FALSE(report.finished);
  EXPECT_EQ(report.messages[0].kind, Kind::Decided);
  EXPECT_EQ(report.messages[1].kind, Kind::SetAside);
  ASSERT_TRUE(failure_);
  EXPECT_EQ(failure_->number(), -1);
  EXPECT_TRUE(contains(failure_->description(), "REQUISITIONHEADER")) << failure_->description();
  EXPECT_EQ(folder("mail/drop"), std::vector<std::string>{third});
  EXPECT_EQ(folder("mail/unprocessed"), std::vector<std::string>{second});
  // The tables have to be back before carlasEntry can query them.
  execute("ALTER TABLE APPROVALENTRY_GONE RENAME TO APPROVALENTRY");
  execute("ALTER TABLE REQUISITIONHEADER_GONE RENAME TO REQUISITIONHEADER");
  EXPECT_EQ(carlasEntry(id), 22);
}

TEST_P(ReplyMail, AMessageAnotherCallTookIsSkipped) {
  int32_t id = awaitingCarla();
  std::string taken = drop(fixture("short_ok.eml"));
  drop(fixture("plain_quoted.eml"));
  hookReader([&](int32_t index) {
    // The file disappears after the list was made and before the message is opened, as when
    // another check handles it in between.
    if (index == 1) files::DeleteFile(site_->file("mail/drop/" + taken));
  });
  records::MailCheckReport report = check();
  // A message that has gone is no failure: it is reported as skipped and the check goes on to the
  // next one.
  EXPECT_FALSE(failure_);
  ASSERT_EQ(report.messages.size(), 2u);
  EXPECT_EQ(report.messages[0].kind, Kind::Skipped);
  EXPECT_EQ(report.messages[0].message, taken);
  EXPECT_EQ(report.messages[1].kind, Kind::Decided);
  EXPECT_EQ(carlasEntry(id), 22);
  // The message taken has no identification and would have been answered if it had been read.
  EXPECT_TRUE(subjectsTo(mails(), "carla@example.com").empty());
}

TEST_P(ReplyMail, ACallThatCannotStartTouchesNoMessage) {
  int32_t id = awaitingCarla();
  std::string name = drop(fixture("plain_quoted.eml"));
  // No drop folder is configured for this server name; the error names both the inner call that
  // failed and the setting it looked for.
  records::MailCheckReport report = check("other");
  ASSERT_TRUE(failure_);
  EXPECT_EQ(failure_->number(), -1);
  EXPECT_EQ(failure_->source(), "Stovial.RequisitionT.CheckMails");
  EXPECT_TRUE(contains(failure_->description(), "Stovial.Requisition.GetSMTPDropDirectory"));
  EXPECT_TRUE(contains(failure_->description(), "mail.drop.other"));

  execute("ALTER TABLE REQUISITIONHEADER RENAME TO REQUISITIONHEADER_GONE");
  report = check();
  // Renamed back before the assertions, as a failing ASSERT leaves the test at once and would
  // leave the table under its other name.
  execute("ALTER TABLE REQUISITIONHEADER_GONE RENAME TO REQUISITIONHEADER");
  ASSERT_TRUE(failure_);
  EXPECT_EQ(failure_->number(), -1);
  EXPECT_TRUE(report.messages.empty());
  // The folder is looked at after both failed calls, so neither of them may have moved or deleted
  // the message.
  EXPECT_EQ(folder("mail/drop"), std::vector<std::string>{name});
  EXPECT_EQ(carlasEntry(id), 23);

  // Later arrivals and the message left behind are read by the next call.
  report = check();
  EXPECT_FALSE(failure_);
  EXPECT_EQ(carlasEntry(id), 22);
}

// A plain TEST: these functions work on text alone and need neither a site nor a database.
TEST(ReplyLines, TheIdentificationAndTheRequisitionKeyAreReadFromTheText) {
  const std::string id = "0123456789ABCDEF0123456789ABCDEF";
  struct Case {
    std::string body, uniqueId, userId;
  };
  // The key with its blanks takes 12 characters and the id 32, so 12 + 31 = 43 are too few. A line
  // break does not count as the last digit either, even when more text follows. The key must be in
  // capitals, blanks and tabs after the user are dropped, and a repetition of the id ends the user
  // name, here in small letters.
  const Case cases[] = {
      {"UAEIDCODE = " + id + "carla\r\n", id, "carla"},
      {"> > UAEIDCODE = " + id + "carla \t\r\nmore\r\n", id, "carla"},
      {"UAEIDCODE = " + id + "carla", id, "carla"},
      {"UAEIDCODE = " + id + "\r\n", id, ""},
      {"UAEIDCODE = " + id.substr(0, 31), "", ""},
      {"UAEIDCODE = " + id.substr(0, 31) + "\r\ncarla\r\n", "", ""},
      {"uaeidcode = " + id + "carla\r\n", "", ""},
      {"no identification at all, but long enough for 43 characters\r\n", "", ""},
      {"", "", ""},
      {"UAEIDCODE = " + id + "carla" + lowerCase(id) + "x\r\n", id, "carla"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(mailUniqueId(c.body), c.uniqueId);
    // The user is looked for behind the id found in the same text; when no id was found the user
    // is empty as well.
    EXPECT_EQ(mailUserId(c.body, mailUniqueId(c.body)), c.userId);
  }
  const std::string key = "Requisition : ";
  struct Label {
    std::string body, line;
  };
  // The label starts at the key, which drops the quote mark before it, and ends with the line.
  // With the key it is cut to 35 characters, the key's 14 and 21 more; without it the first 34
  // characters of the text are taken.
  const Label labels[] = {
      {"x\r\n> Requisition : 12 - AL\r\n", "Requisition : 12 - AL"},
      {"Requisition : 12 - AL", "Requisition : 12 - AL"},
      {"Requisition : 12 - AL\n", "Requisition : 12 - AL"},
      {"Requisition : 123456789012345678901234567890\r\n", "Requisition : 123456789012345678901"},
      {"OK\r\n", "OK"},
      {"A text without the key that runs on and on\r\n", "A text without the key that runs o"},
  };
  for (const Label& l : labels) {
    SCOPED_TRACE(l.body);
    EXPECT_EQ(mailLabelLine(l.body, key), l.line);
  }
}

// TEST_P bodies run for the parameters their suite is instantiated with; the ReplyLines test above
// does not depend on this.
STOVIAL_WORKFLOW_PROVIDERS(ReplyMail);

}  // namespace
}  // namespace stovial::workflow
