/*
 * Sends a mail with an optional text attachment, reads the approvers' reasons and builds short
 * captions. SendTandrelEmail has CreateAttachment write the text into a private temporary folder,
 * attaches the file, sends, and then takes file and folder away again. Ownership of the file rests
 * in one local variable that is non-empty while the file exists, and the cleanup after a failure
 * relies on it. GetApprovalReasonsText treats its failures differently: it returns an empty text,
 * so that the mail around it can still be written.
 */
#include "notifications/common_utilities.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/label_texts.h"
#include "platform/db/recoverable_region.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/mail.h"
#include "platform/system.h"
#include "platform/text.h"
#include "suite/interfaces/configuration.h"
#include "suite/interfaces/user.h"

namespace stovial::notifications {

using namespace foundation;
using detail::kCrLf;

namespace {

// Attachment files live in a folder of their own, so that two sends of the same name at the
// same moment never share a file and no other account can plant one under a predictable name.
constexpr std::string_view kAttachmentFolderPrefix = "stovial-mail-";

// Both kinds of slash count, since a Windows path may use either.
bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// ---- Mail transport ------------------------------------------------------------------------

std::string attachmentNamePart(const std::string& part) {
  std::string out = part;
  for (char& c : out) {
    // The cast matters for UTF-8 text: where char is signed, bytes from 0x80 up would be negative,
    // pass the test for control characters and turn letters such as "é" into "__".
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || isSeparator(c) || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      c = '_';
  }
  return out;
}

Variant CreateAttachment(const std::string& firstPart, const std::string& secondPart, const std::string& text,
                         std::string& extension) {
  // Empty until the folder exists, which tells the cleanup whether there is anything to remove.
  std::string folder;
  return withTrap({"Stovial.CommonUtilities.CreateAttachment",
                   {},
                   [&] {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing during the cleanup and hiding
    // the first error.
    if (!folder.empty()) std::filesystem::remove_all(files::toPath(folder), ec);
                   },
                   false},
                  [&] {
    std::string temporary = sys::tempFolder();
    // The temporary folder may come with or without a closing separator; exactly one is wanted
    // before the folder name.
    if (temporary.empty() || !isSeparator(temporary.back())) temporary += "\\";
    std::string own = temporary + std::string(kAttachmentFolderPrefix) + sys::newGuidHex();
    files::CreateFolder(own);
    // Set after CreateFolder has succeeded, so the cleanup does not touch a folder this call did
    // not create.
    folder = own;
    std::filesystem::permissions(files::toPath(own), std::filesystem::perms::owner_all);
    // The second part comes first: "JDOE", "Basket" and ".txt" give "Basket_JDOE.txt". The
    // extension is filtered too, but its dot is kept.
    std::string path = own + "\\" + attachmentNamePart(secondPart) + "_" + attachmentNamePart(firstPart) +
                       attachmentNamePart(extension);
    files::CreateTextFile(path, text, true);
    return Variant(path);
  });
}

void removeAttachment(const std::string& path) noexcept {
  try {
    std::error_code ec;
    std::filesystem::path file = files::toPath(path);
    // The file goes first and by itself, so a path outside a private folder still loses its file.
    std::filesystem::remove(file, ec);
    std::filesystem::path folder = file.parent_path();
    // Without the prefix test a path such as "C:\Temp\note.txt" would take the whole Temp folder
    // with it.
    if (folder.filename().string().rfind(kAttachmentFolderPrefix, 0) == 0) std::filesystem::remove_all(folder, ec);
  } catch (...) {
    // Only path arithmetic can throw here (allocation); the file stays behind.
  }
}

void SendTandrelEmail(const std::string& recipientId, const std::string& namePart, const std::string& subject,
                      const std::string& body, const std::string& attachmentText, std::string& copyUserId) {
  std::string attachment;  // the temporary file while it exists
  withTrap({"Malvor.RequisitionUtilities.SendTandrelEmail",
            {},
            [&] {
    if (!attachment.empty()) removeAttachment(attachment);
            },
            false},
           [&] {
    auto message = CreateObjectAs<mail::INewMail>(mail::kNewMailProgId);
    auto users = gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    {
      auto configuration = CreateObjectAs<suite::IConfiguration>(suite::kConfigurationProgId);
      // The application is selected first, because GetValue reads the sender address from that
      // selection.
      configuration->SelectApplication("Tandrel", 0);
      message->From(configuration->GetValue("GLOBAL", "TandrelAppEmail").toText());
    }
    std::string address = users->GetEmailAddress(recipientId);
    // Leaves before the attachment is created, so there is no file to clean up on this path.
    if (trimBlanks(address).empty()) return;
    const bool attach = !trimBlanks(attachmentText).empty();
    if (attach) {
      std::string extension = ".txt";
      attachment = CreateAttachment(recipientId, namePart, attachmentText, extension).toText();
    }
    message->To(address);
    // The copy user's id is turned into an address in the same way as the recipient's; a blank id
    // skips the lookup.
    if (!trimBlanks(copyUserId).empty()) message->Cc(users->GetEmailAddress(copyUserId));
    message->Subject(subject);
    message->Body(Variant(body));
    message->BodyFormat(1);
    message->MailFormat(0);
    if (attach) message->AttachFile(attachment, Variant::missing(), Variant::missing());
    message->Send();
    // The message is given up before its attachment is deleted, so that it does not still hold the
    // file.
    message.reset();
    if (!attachment.empty()) {
      files::DeleteFile(attachment);
      // The exchange empties `attachment` before the removal. If DeleteFile raises, the path is
      // still set and the cleanup takes over.
      removeAttachment(std::exchange(attachment, std::string()));
    }
    users.reset();
    // Last step of the body: a failure before this point raises without a vote for completion.
    MTS_SetComplete();
  });
}

// ---- Reasons and captions ------------------------------------------------------------------

Variant GetApprovalReasonsText(int32_t id, const std::string& userId, bool& consolidated, int32_t lineNumber) {
  db::RecordsetPtr recordset;
  // The try block encloses the region, and the region encloses the trap, so the region has ended
  // by the time the handler returns the empty text.
  try {
    db::RecoverableRegion region;  // a failed read leaves the caller's transaction usable
    return withTrap({"Stovial.CommonUtilities.GetApprovalReasonsText", {}, [&] { CloseRecordset(recordset); }, false},
                    [&] {
      detail::LabelTexts texts(userId, {"SLBRE0051", "SLBRE0052"});
      auto& sql = db::sqlFormat();
      std::string where;
      // `consolidated` goes before `lineNumber`, which is then ignored. A line number of 0 leaves
      // out the line condition and so takes in the entries of the whole basket.
      if (consolidated)
        where = "CONSOLIDATEDDOCUMENTID = " + sql.Number(id);
      else if (lineNumber == 0)
        where = "REQUISITIONID = " + sql.Number(id);
      else
        where = "REQUISITIONID = " + sql.Number(id) + " AND REQUISITIONLINENUMBER = " + sql.Number(lineNumber);
      recordset = Sql_GetDisconnectedRecordset(
          "SELECT USERID, REASONS FROM APPROVALENTRY WHERE " + where + " ORDER BY SEQUENCENUMBER", nullptr);
      std::string text;
      for (; !recordset->Eof(); recordset->MoveNext()) {
        std::string approver = Gen_NullToString(recordset->Fields()["USERID"].Value());
        std::string reasons = Gen_NullToString(recordset->Fields()["REASONS"].Value());
        // Entries without an approver or a reason are passed over, so a basket with no stated
        // reasons gives "".
        if (trimBlanks(approver).empty() || reasons.empty()) continue;
        // Each entry ends with a blank line of its own, so callers can append their next text
        // directly.
        text += texts["SLBRE0051"] + " : " + approver + kCrLf + texts["SLBRE0052"] + " : " + reasons + kCrLf + kCrLf;
      }
      CloseRecordset(recordset);
      return Variant(text);
    });
  } catch (const AutomationError&) {
    // The sink has logged it; the mail goes on without reasons.
    return Variant(std::string());
  }
}

std::string getRequisitionText(const std::string& userId, int32_t requisitionId, const std::string& prefix) {
  return getI18N(userId, "SLBRE0402") + " " + std::to_string(requisitionId) + " - " + trimBlanks(prefix);
}

std::string getRequisitionLineText(std::string& userId, int32_t& requisitionId, std::string& prefix,
                                   int32_t& lineNumber) {
  return getRequisitionText(userId, requisitionId, prefix) + " - " + std::to_string(lineNumber);
}

}  // namespace stovial::notifications
