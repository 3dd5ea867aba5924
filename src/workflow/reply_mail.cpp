// Approval by reply mail: RequisitionT.checkmails reads the drop folder of a server's SMTP
// service and decides, or answers, each reply; Requisition.GetSMTPDropDirectory names the folder.
//
// Each message is claimed by moving it into the set-aside folder "unprocessed" beside the drop
// folder, so no two calls read it; it is processed in a unit of work of its own and deleted
// there once its unit committed. A message that cannot be read or answered, or whose unit
// fails, stays in the set-aside folder with an operator log entry, and the call goes on with
// the next; only a failure that would lose messages or their trace (a move, a delete or a log
// entry that fails, a database that no longer answers) stops it.
#include "workflow/reply_mail.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/warehouse_utilities.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/configuration.h"
#include "suite/interfaces/log.h"
#include "suite/interfaces/user.h"

namespace stovial::workflow {

std::string mailUniqueId(const std::string& body) {
  size_t marker = body.find(kIdentificationMarker);
  if (marker == std::string::npos) return "";
  std::string_view rest = std::string_view(body).substr(marker + std::string_view(kIdentificationMarker).size());
  std::string uniqueId = charLeft(rest, 32);
  if (charLength(uniqueId) < 32 || uniqueId.find_first_of("\r\n") != std::string::npos) return "";
  return uniqueId;
}

std::string mailUserId(const std::string& body, const std::string& uniqueId) {
  if (uniqueId.empty()) return "";
  size_t at = body.find(uniqueId);
  if (at == std::string::npos) return "";
  std::string line = body.substr(at + uniqueId.size());
  line = line.substr(0, line.find('\r'));
  size_t again = upperCase(line).find(upperCase(uniqueId));
  if (again != std::string::npos) line = line.substr(0, again);
  size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return line.substr(begin, line.find_last_not_of(" \t") - begin + 1);
}

std::string mailLabelLine(const std::string& body, const std::string& key) {
  size_t at = key.empty() ? std::string::npos : body.find(key);
  std::string line = at == std::string::npos ? charLeft(body, charLength(key) + 20)
                                             : key + charLeft(std::string_view(body).substr(at + key.size()), 21);
  return line.substr(0, line.find_first_of("\r\n"));
}

std::string automaticMailReason(mail::IMessage& message, const std::string& fromAddress,
                                const std::string& ownAddress) {
  // A header's value without comments and parameters, in lower case.
  auto token = [&](const char* name) {
    std::string value = message.Header(name);
    return lowerCase(trimBlanks(value.substr(0, value.find_first_of(";("))));
  };
  std::string autoSubmitted = token("Auto-Submitted");
  if (!autoSubmitted.empty() && autoSubmitted != "no") return "Auto-Submitted: " + autoSubmitted;
  std::string precedence = token("Precedence");
  if (precedence == "bulk" || precedence == "junk" || precedence == "list") return "Precedence: " + precedence;
  if (token("Content-Type") == "multipart/report") return "a delivery report (multipart/report)";
  if (replaceAll(message.Header("Return-Path"), " ", "") == "<>") return "Return-Path: <>";
  if (!trimBlanks(ownAddress).empty() && equalsNoCase(fromAddress, trimBlanks(ownAddress)))
    return "sent from the application's own address";
  return "";
}

namespace {

constexpr const char* kCheckMailsSource = "Stovial.RequisitionT.CheckMails";
constexpr int32_t kCheckMailsError = -1;
constexpr const char* kSetAsideFolderName = "unprocessed";
// Raised when a message's unit of work voted abort.

using Outcome = records::MailCheckOutcome;

// What a call works with, settled before the first message is touched.
struct MailCheck {
  std::string dropFolder, setAsideFolder, ownAddress;
  std::shared_ptr<mail::IMessages> messages;
};

std::string dropFolderOf(std::string server) {
  auto requisition = CreateObjectAs<records::Requisition>(records::kRequisitionProgId);
  return requisition->GetSMTPDropDirectory(server);
}

// The sender of every answer, and the address whose mails are the application's own.
std::string applicationAddress() {
  auto configuration = CreateObjectAs<suite::IConfiguration>(suite::kConfigurationProgId);
  configuration->SelectApplication("Tandrel", 0);
  std::string address = trimBlanks(foundation::Gen_NullToString(configuration->GetValue("GLOBAL", "TandrelAppEmail")));
  if (address.find('@') == std::string::npos)
    throw AutomationError(kCheckMailsError, kCheckMailsSource,
                          "The application has no mail address to answer from (Tandrel, GLOBAL, TandrelAppEmail)");
  return address;
}

// A one-row read in a unit of its own: whether the requisition database answers.
void probeDatabase() {
  runInNewTransaction([] {
    db::ConnectionPtr connection = foundation::getConnection();
    db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
        "SELECT COUNT(*) AS PROBE FROM REQUISITIONHEADER WHERE REQUISITIONID = 0", connection);
    foundation::closeAll(rs, connection);
  });
}

// The folder `name` beside `folder` (in its parent).
std::string besideFolder(const std::string& folder, const std::string& name) {
  std::filesystem::path path = files::toPath(folder);
  while (!path.has_filename() && path.has_parent_path() && path != path.parent_path()) path = path.parent_path();
  return (path.parent_path() / name).string();
}

MailCheck startCheck(const std::string& server) {
  MailCheck check;
  check.dropFolder = dropFolderOf(server);
  check.ownAddress = applicationAddress();
  probeDatabase();
  check.messages = CreateObjectAs<mail::IDropDirectory>(mail::kDropDirectoryProgId)->GetMessages(check.dropFolder);
  check.setAsideFolder = besideFolder(check.dropFolder, kSetAsideFolderName);
  files::createFolders(check.setAsideFolder);
  return check;
}

// The operator log entry of a message set aside; a failure to write it is raised.
void logSetAside(const Outcome& outcome, const std::string& subject) {
  auto log = foundation::gen_getComponentAs<suite::ILog>(suite::kLogProgId);
  std::string source = kCheckMailsSource;
  std::string message = "The reply mail " + outcome.message + " from \"" + outcome.sender + "\" with the subject \"" +
                        subject + "\" was set aside as " + outcome.setAside + ": " + outcome.text;
  int32_t level = 0;
  log->Write(source, message, level);
}

std::string basketLabel(int32_t requisitionId, const std::string& prefix) {
  return std::to_string(requisitionId) + "-" + trimBlanks(prefix);
}

// The entry a reply's identification line names: its first row.
struct NamedEntry {
  bool found = false;
  int32_t requisitionId = 0, approvalId = 0;
  std::string prefix, userId, description;
  bool lineLevel = false;
};

NamedEntry namedEntry(const std::string& uniqueId, const std::string& userId) {
  const db::SqlFormat& sql = db::sqlFormat();
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONID, REQUISITIONERPREFIX, APPROVALID, USERID, DESCRIPTION, REQUISITIONLINENUMBER FROM "
      "APPROVALENTRY WHERE UNIQUEID = " +
          sql.Text(uniqueId) + " AND USERID = " + sql.Text(userId),
      nullptr);
  NamedEntry entry;
  if (!rs->Eof()) {
    auto f = rs->Fields();
    entry.found = true;
    entry.requisitionId = f["REQUISITIONID"].Value().toInt32();
    entry.prefix = foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value());
    entry.approvalId = f["APPROVALID"].Value().toInt32();
    entry.userId = foundation::Gen_NullToString(f["USERID"].Value());
    entry.description = foundation::Gen_NullToString(f["DESCRIPTION"].Value());
    entry.lineLevel = !f["REQUISITIONLINENUMBER"].Value().isNull();
  }
  foundation::CloseRecordset(rs);
  return entry;
}

// A text of the answer in the language of the identification line's user; in the default
// language when the reply names none.
std::string answerText(const std::string& userId, const std::string& label) {
  return userId.empty() ? foundation::getDefaultI18N(label) : foundation::getI18N(userId, label);
}

// The status a subject decides with: 22 for the approve word, 21 for the reject word, both in
// the user's language and letter case aside; 0 for any other subject.
int32_t decisionOf(const std::string& subject, const std::string& userId) {
  if (upperCase(subject) == upperCase(foundation::getI18N(userId, "SLBRE0308"))) return 22;
  if (upperCase(subject) == upperCase(foundation::getI18N(userId, "SLBRE0314"))) return 21;
  return 0;
}

}  // namespace

}  // namespace stovial::workflow

namespace stovial::records {

int32_t MailCheckReport::failures() const {
  int32_t failed = 0;
  for (const MailCheckOutcome& message : messages) failed += message.kind == MailCheckOutcome::Kind::SetAside ? 1 : 0;
  return failed;
}

std::string Requisition::GetSMTPDropDirectory(std::string& SrvName) {
  return inCall(*this, [&]() -> std::string {
    return foundation::withTrap({"Stovial.Requisition.GetSMTPDropDirectory", {}, {}, false}, [&] {
      auto directory = mail::bindDirectoryObject("IIS://" + SrvName + "/SMTPSVC/1");
      return directory->invoke("DropDirectory", {}).toText();
    });
  });
}

std::string RequisitionT::GetMailUniqueID(const std::string& body) { return workflow::mailUniqueId(body); }

std::string RequisitionT::GetMailUserID(const std::string& body) {
  return workflow::mailUserId(body, GetMailUniqueID(body));
}

std::string RequisitionT::GetMailLabelLine(const std::string& body, const std::string& userId) {
  return workflow::mailLabelLine(body, workflow::answerText(userId, "SLBRE0201") + " : ");
}

void RequisitionT::ProcessMail(const std::string& replyAddress, const std::string& subject, const std::string& body,
                               const std::string& answerSender, MailCheckOutcome& outcome) {
  foundation::withTrap({"Stovial.RequisitionT.ProcessMail", {}, {}, true}, [&] {
    // Answers go to addresses only: a text without "@" would be taken as a user id.
    if (replyAddress.find('@') == std::string::npos)
      throw AutomationError(eInvalidParameter, "Stovial.RequisitionT.ProcessMail",
                            "The reply address " + replyAddress + " is no mail address");
    std::string userId = GetMailUserID(body);
    std::string uniqueId = GetMailUniqueID(body);
    std::string why;  // why the reply decides nothing
    if (uniqueId.empty() || userId.empty()) why = "it holds no whole identification line";
    workflow::NamedEntry entry;
    if (why.empty()) {
      entry = workflow::namedEntry(uniqueId, userId);
      if (entry.found) {
        // The basket is known now: its lock first, then everything read again under it.
        lockBasket(entry.requisitionId);
        entry = workflow::namedEntry(uniqueId, userId);
      }
      if (!entry.found) why = "no approval entry has its identification";
    }
    int32_t status = why.empty() ? workflow::decisionOf(subject, userId) : 0;
    if (why.empty() && status == 0) why = "its subject is neither the approve nor the reject word";
    if (why.empty()) {
      auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
      if (!equalsNoCase(trimBlanks(users->GetEmailAddress(userId)), replyAddress))
        why = "it was sent from another address than the approver's";
    }
    if (why.empty() && entry.lineLevel) why = "it names a line-level approval entry";
    if (why.empty() && getRequisitionType(entry.requisitionId) != 1) why = "its basket is no warehouse requisition";
    if (why.empty()) {
      int32_t approvalId = entry.approvalId;
      std::string approver = entry.userId;
      MalvorStateWH state = UpdateBasketApprovalEntryWH(entry.requisitionId, entry.prefix, approvalId, approver,
                                                        static_cast<suite::ApprovalStatus>(status), entry.description);
      if (state == MalvorStateWH{}) {
        why = "its approval entry is decided or no longer open";
      } else {
        outcome.kind = MailCheckOutcome::Kind::Decided;
        outcome.label = workflow::basketLabel(entry.requisitionId, entry.prefix);
        outcome.state = static_cast<int32_t>(state);
      }
    }
    if (!why.empty()) {
      // No control character of the quoted line reaches the subject.
      std::string label = GetMailLabelLine(body, userId);
      for (char& c : label)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
      const std::string crLf = "\r\n";
      std::string answerSubject = workflow::answerText(userId, "SLBRE2363") + " [" + label + "] ";
      std::string answerBody = workflow::answerText(userId, "SLBRE2364") + crLf + crLf + label + crLf + crLf +
                               workflow::answerText(userId, "SLBRE2365") + crLf + crLf;
      notifications::SendAdvancedMail(replyAddress, answerSender, answerSubject, answerBody,
                                      {{"Auto-Submitted", "auto-replied"}});
      outcome.kind = MailCheckOutcome::Kind::Answered;
      outcome.text = why;
    }
    foundation::MTS_SetComplete();
  });
}

void RequisitionT::checkmails(std::string& SrvName) {
  MailCheckReport report;
  checkmails(SrvName, report);
}

void RequisitionT::checkmails(const std::string& SrvName, MailCheckReport& report) {
  using Kind = MailCheckOutcome::Kind;
  return inCall(*this, [&] {
    try {
      workflow::MailCheck check = workflow::startCheck(SrvName);
      const int32_t count = check.messages->Count();
      for (int32_t i = 1; i <= count; ++i) {
        mail::MessagePtr message = check.messages->Item(i);
        MailCheckOutcome outcome;
        outcome.message = files::fileName(message->path());
        if (!message->Claim(check.setAsideFolder)) {
          outcome.text = "taken by another call";
          report.messages.push_back(std::move(outcome));
          continue;
        }
        std::string subject, body, replyAddress;
        auto setAside = [&](const std::string& why) {
          outcome.kind = Kind::SetAside;
          outcome.text = why;
          outcome.setAside = message->path();
          report.messages.push_back(outcome);
          workflow::logSetAside(outcome, subject);
        };
        try {
          outcome.sender = message->From();
          subject = message->Subject();
          body = message->TextBody();
        } catch (const AutomationError& e) {
          setAside(e.description());
          continue;
        }
        std::string problem;
        replyAddress = mail::mailboxAddress(message->Header("From"), problem);
        std::string automatic = workflow::automaticMailReason(*message, replyAddress, check.ownAddress);
        if (!automatic.empty()) {
          outcome.kind = Kind::Ignored;
          outcome.text = automatic;
        } else if (replyAddress.empty()) {
          setAside("its sender cannot be answered: " + problem);
          continue;
        } else {
          try {
            if (!runInNewTransaction([&] { ProcessMail(replyAddress, subject, body, check.ownAddress, outcome); }))
              throw AutomationError(records::kReplyMessageAborted, "Stovial.RequisitionT.ProcessMail",
                                    "The processing of the message voted abort");
          } catch (const AutomationError& e) {
            setAside(oneLine(e.description()));
            // A database that no longer answers would fail every message after this one.
            workflow::probeDatabase();
            continue;
          }
        }
        report.messages.push_back(outcome);
        message->Delete();
      }
      report.finished = true;
      if (int32_t failed = report.failures())
        throw AutomationError(workflow::kCheckMailsError, workflow::kCheckMailsSource,
                              std::to_string(failed) + " of " + std::to_string(report.messages.size()) +
                                  " reply mails could not be processed; they are set aside in " + check.setAsideFolder +
                                  ", each with an entry in the operator log");
    } catch (...) {
      ErrInfo error = pendingError().value_or(ErrInfo{});
      if (error.Number == workflow::kCheckMailsError && error.Source == workflow::kCheckMailsSource) throw;
      throw AutomationError(workflow::kCheckMailsError, workflow::kCheckMailsSource, error.Description);
    }
  });
}

}  // namespace stovial::records
