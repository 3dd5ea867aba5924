/*
 * Composes bodies, subjects and links of the mails about baskets and lines, sends mail between two
 * parties and computes working-day due dates. The line texts fetch their labels in one lookup and
 * write them with the row's values into an append buffer; the basket texts loop over the lines and
 * join the finished pieces in a plain string. The buffer's used length is kept per thread, apart
 * from the buffer, so a text must be reset, filled and cut before another is begun on the same
 * thread. Functions given a line recordset read its current row and do not move it.
 */
#include "notifications/warehouse_utilities.h"

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/lib_userlib.h"
#include "foundation/tandrel_utilities.h"
#include "notifications/common_utilities.h"
#include "notifications/label_texts.h"
#include "platform/automation.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/mail.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "suite/interfaces/business_partner.h"
#include "suite/interfaces/data_functions.h"
#include "suite/interfaces/user.h"

namespace stovial::notifications {

using namespace foundation;
using detail::kCrLf;
using detail::LabelTexts;

namespace {

// Ends a line and adds a blank one.
const std::string kCrLf2 = std::string(kCrLf) + kCrLf;
const std::string kDashes30(30, '-');
const std::string kStars70(70, '*');

// This thread's used length of the append buffer.
int32_t& usedLength() {
  // One number serves whichever buffer the thread is filling. Two buffers filled in turns would
  // overwrite each other's position, so a function must not call another buffer-building function
  // between its reset and its cut.
  thread_local ThreadCache<int32_t> used;
  return *used;
}

// A column of the current row as text; Null gives "".
std::string column(const db::RecordsetPtr& row, const char* name) {
  return Gen_NullToString(row->Fields()[name].Value());
}

// Null and Empty count as false and are tested first, so toBool sees a real value.
bool isTrue(const Variant& flag) { return !flag.isNull() && !flag.isEmpty() && flag.toBool(); }

// An underline one character longer than its heading (counted in characters).
std::string underline(const std::string& heading) { return std::string(charLength(heading) + 1, '-'); }

// Label of a line state (LINESTATUS as decimal text); "" for a state without one.
const char* stateLabel(const std::string& status) {
  // The labels here must also stand in the label list of GetBasketLineEmailText, which looks its
  // state text up among the labels it fetched. A new state needs an entry in both places.
  static const std::pair<const char*, const char*> labels[] = {
      {"21", "SLBRE0312"}, {"22", "SLBRE0310"}, {"23", "SLBRE0308"}, {"24", "SLBRE0314"},
      {"25", "SLBRE0313"}, {"26", "SLBRE0311"}, {"27", "SLBRE0536"}, {"28", "SLBPO0003"}};
  for (const auto& [state, label] : labels)
    if (status == state) return label;
  // An empty string instead of nullptr lets the caller test the first character.
  return "";
}

// DATEREQUIRED in the user's date format, a blank, and the format's hint in brackets ("[MM/DD/YYYY]"):
// 31 December 2000 in the same format with its year, month and day replaced by their labels'
// texts. A Null date gives an empty date text before the hint.
std::string requiredDateText(const std::string& userId, const Variant& date, const LabelTexts& texts) {
  // The format belongs to the user who gets the mail, and it is used for the date and for the
  // hint, so the two agree.
  Variant format;
  {
    auto member = UL_CreateUO(userId);
    format = Variant(member->DateFormat());
  }
  auto functions = CreateObjectAs<suite::IDataFunctions>(suite::kDataFunctionsProgId);
  std::string text = date.isNull() || date.isEmpty() ? std::string() : functions->FormatDate(date, format, 0);
  // 31 December 2000 works as a sample because its parts, 2000 or 00, 12 and 31, are all
  // different. With the first of a month below 10, day or month could be mistaken for one another.
  std::string hint = functions->FormatDate(Variant(sys::makeDate(2000, 12, 31)), format, 0);
  // The year is replaced first, in its long form if the format has one. "12/31/2000" becomes
  // "12/31/YYYY", then "MM/31/YYYY", then "MM/DD/YYYY", where the letters stand for the label
  // texts. A two-digit year, as in "31.12.00", takes the other branch.
  if (hint.find("2000") != std::string::npos)
    hint = replaceAll(hint, "2000", texts["SLBRE2387"]);
  else
    hint = replaceAll(hint, "00", texts["SLBRE2387"]);
  // SLBRE2385 is the month, SLBRE2386 the day and SLBRE2387 the year. The caller's label list must
  // contain these three.
  hint = replaceAll(hint, "12", texts["SLBRE2385"]);
  hint = replaceAll(hint, "31", texts["SLBRE2386"]);
  return text + " " + "[" + hint + "]";
}

// Blocks 1 to 17 of an approval-request body; `requisitionKey` is what follows the label of block 13.
std::string approvalRequestBody(const std::string& approverId, int32_t requisitionId, const std::string& prefix,
                                int32_t approvalId, const std::string& uniqueId, const std::string& requisitionKey) {
  // The labels are fetched in the approver's language. A label used further down has to be added
  // to this list as well.
  LabelTexts texts(approverId, {"SLBRE2350", "SLBRE2352", "SLBRE2353", "SLBRE2354", "SLBRE2355", "SLBRE2356",
                                "SLBRE2357", "SLBRE2358", "SLBRE2359", "SLBRE0201", "SLBRE2360", "SLBRE2361"});
  std::string firstName, lastName;
  {
    // The names are copied out in a block of their own, so the user object is gone before the body
    // is built.
    auto member = UL_CreateUO(approverId);
    firstName = member->FirstName();
    lastName = member->LastName();
  }
  std::string buffer;
  // Needed although the buffer is new: the used length still holds the end of the text this thread
  // built before.
  resetAppendBuffer(buffer);
  AppendToBuffer(buffer, texts["SLBRE2350"] + " " + firstName + " " + lastName + "," + kCrLf2);
  AppendToBuffer(buffer, texts["SLBRE2352"] + kCrLf);
  AppendToBuffer(buffer, GetApprovalListLink(approverId, requisitionId, prefix, approvalId) + kCrLf2);
  AppendToBuffer(buffer, texts["SLBRE2353"] + kCrLf);
  // The underline has no line end, so the append after it begins with one. The same holds for the
  // two later headings.
  AppendToBuffer(buffer, underline(texts["SLBRE2353"]));
  AppendToBuffer(buffer, kCrLf + texts["SLBRE2354"] + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE2355"] + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE2356"] + kCrLf2);
  AppendToBuffer(buffer, texts["SLBRE2357"] + kCrLf2);
  AppendToBuffer(buffer, texts["SLBRE2358"] + kCrLf);
  AppendToBuffer(buffer, underline(texts["SLBRE2358"]));
  // `uniqueId` and the approver's id are joined without a separator: A1 and JDOE give "UAEIDCODE =
  // A1JDOE". The first literal is made a std::string because two character pointers cannot be
  // added.
  AppendToBuffer(buffer, kCrLf + std::string("UAEIDCODE = ") + uniqueId + approverId + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0201"] + " : " + requisitionKey + kCrLf2);
  AppendToBuffer(buffer, texts["SLBRE2359"] + kCrLf);
  AppendToBuffer(buffer, underline(texts["SLBRE2359"]));
  AppendToBuffer(buffer, kCrLf + texts["SLBRE2360"] + kCrLf2);
  AppendToBuffer(buffer, texts["SLBRE2361"] + kCrLf);
  return cutAppendBuffer(buffer);
}

std::string number(int32_t n) { return std::to_string(n); }

}  // namespace

// ---- Mail between two parties --------------------------------------------------------------

void SendAdvancedMail(const std::string& recipient, const std::string& sender, const std::string& subject,
                      const std::string& body, const std::vector<std::pair<std::string, std::string>>& headers) {
  withTrap({"Stovial.RequisitionUtilities.SendAdvancedMail", {}, {}, false}, [&] {
    auto message = CreateObjectAs<mail::INewMail>(mail::kNewMailProgId);
    auto users = gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    // A text with "@" is taken as the address itself; other texts are user ids whose address is
    // looked up. The recipient is treated the same way.
    message->From(sender.find('@') != std::string::npos ? sender : users->GetEmailAddress(sender));
    std::string address = recipient.find('@') != std::string::npos ? recipient : users->GetEmailAddress(recipient);
    // A recipient without an address ends the call quietly: nothing is sent and no vote is cast.
    if (trimBlanks(address).empty()) return;
    message->To(address);
    message->Subject(subject);
    message->Body(Variant(body));
    message->BodyFormat(1);
    message->MailFormat(0);
    // The extra values are set last, after the standard properties, in the order the caller gave
    // them.
    for (const auto& [name, value] : headers) message->Value(name, value);
    message->Send();
    message.reset();
    users.reset();
    // Reached after a successful send; a failure before it raises without a vote for completion.
    MTS_SetComplete();
  });
}

// ---- Append buffer -------------------------------------------------------------------------

void AppendToBuffer(std::string& buffer, const std::string& text) {
  // A reference into the thread's state, so the assignment at the end is what moves the position
  // for the next append.
  int32_t& used = usedLength();
  const size_t n = text.size();
  const size_t at = static_cast<size_t>(used);
  // Catches a used length that belongs to another buffer, for instance when resetAppendBuffer was
  // not called for a new one. Without the test, `replace` would be asked to write past the end.
  if (at > buffer.size())
    raiseRuntimeError(vberr::kInvalidProcedureCall, "AppendToBuffer: the buffer is shorter than its used length");
  // Written as a subtraction so that the test itself cannot overflow. It keeps the new used length
  // within int32_t.
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - at)
    raiseRuntimeError(vberr::kOverflow, "AppendToBuffer");
  // Grows by at least 150 blanks, or by the text's length if that is larger. An empty buffer given
  // 10 characters becomes 150 long with 10 used; a further 140 reach 150, so it grows to 300
  // first. After growing there is room for the whole text.
  if (at + n >= buffer.size()) buffer.append(std::max<size_t>(150, n), ' ');
  // Overwrites as many filler blanks as the text is long, so the buffer's size stays the same and
  // its tail is still blank.
  buffer.replace(at, n, text);
  used = static_cast<int32_t>(at + n);
}

// Both halves are reset together; clearing the buffer alone would make the next append fail on the
// stale length.
void resetAppendBuffer(std::string& buffer) {
  buffer.clear();
  usedLength() = 0;
}

// Takes off the filler blanks behind the last append. Blanks that were themselves appended stay,
// which trimming the end would not allow. The smaller of the two lengths is used, so a used length
// beyond the buffer does no harm here.
std::string cutAppendBuffer(const std::string& buffer) {
  return buffer.substr(0, std::min(buffer.size(), static_cast<size_t>(usedLength())));
}

int32_t appendBufferUsedLength() { return usedLength(); }

// ---- Basket notices ------------------------------------------------------------------------

std::string GetBasketEmailBody(const std::string& userId, const std::string& introductionLabel, int32_t requisitionId,
                               const std::string& prefix, int32_t role) {
  // Declared outside the body so that the cleanup can reach the recordset when the loop fails.
  db::RecordsetPtr lines;
  return withTrap({"Stovial.REquisitionUtilities.GetBasketEmailBody", {}, [&] { CloseRecordset(lines); }, true}, [&] {
    std::string text;
    if (!trimBlanks(introductionLabel).empty()) text += getI18N(userId, introductionLabel) + kCrLf2;
    // A variable is needed because the parameter is a reference. False together with line number 0
    // asks for the reasons of the basket and its lines.
    bool consolidated = false;
    std::string reasons = GetApprovalReasonsText(requisitionId, userId, consolidated, 0).toText();
    // The reasons end with a blank line of their own, so no line end is added. When they could not
    // be read the text is empty and the body goes on without them.
    if (!reasons.empty()) text += reasons;
    text += getI18N(userId, "SLBRE2775") + kCrLf2;
    lines = Sql_GetDisconnectedRecordset(
        "SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId), nullptr);
    // GetBasketLineEmailText resets the thread's append buffer on each call. This text therefore
    // grows in an ordinary string and not in that buffer.
    for (; !lines->Eof(); lines->MoveNext()) text += GetBasketLineEmailText(userId, lines) + kCrLf2;
    CloseRecordset(lines);
    // The last line has already added a blank line, so the link stands clearly apart from the
    // lines. `role` is passed on into the link's ROLE value.
    text += kCrLf2 + getI18N(userId, "SLBRE0406") + " " + GetRequisitionDetailLink(userId, requisitionId, prefix, role);
    return text;
  });
}

std::string GetBasketLineEmailText(const std::string& userId, const db::RecordsetPtr& line) {
  // Takes in the eight labels of stateLabel and the three date labels of requiredDateText beside
  // those used directly here, so that the whole text needs one lookup.
  LabelTexts texts(userId, {"SLBRE2756", "SLBRE2393", "SLBRE0201", "SLBRE0203", "SLBRE0204", "SLBRE0205", "SLBRE2387",
                            "SLBRE2385", "SLBRE2386", "SLBRE0210", "SLBRE0519", "SLBRE0307", "SLBRE0312", "SLBRE0310",
                            "SLBRE0308", "SLBRE0314", "SLBRE0313", "SLBRE0311", "SLBRE0536", "SLBPO0003"});
  std::string buffer;
  resetAppendBuffer(buffer);
  AppendToBuffer(buffer, texts["SLBRE2756"] + kCrLf);
  // The rush notice is a line of its own, left out when the flag is false or Null.
  if (isTrue(line->Fields()["RUSHREQUISITION"].Value())) AppendToBuffer(buffer, texts["SLBRE2393"] + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0201"] + ": " + column(line, "REQUISITIONID") + " - " +
                             trimBlanks(column(line, "REQUISITIONERPREFIX")) + " - " +
                             column(line, "REQUISITIONLINENUMBER") + kCrLf);
  const char* state = stateLabel(column(line, "LINESTATUS"));
  // A state that stateLabel does not know leaves the caption with nothing after it. The test
  // avoids a lookup with an empty label.
  AppendToBuffer(buffer, texts["SLBRE0307"] + ": " + (*state ? texts[state] : std::string()) + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0203"] + ": " + column(line, "ITEMDESCRIPTION") + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0204"] + ": " + column(line, "PARTNUMBERLINE") + kCrLf);
  // The quantity goes through `column` first, so a Null reaches the formatting as an empty text.
  // The unit follows in brackets.
  AppendToBuffer(buffer, texts["SLBRE0205"] + ": " + getInUserDecimals(userId, Variant(column(line, "LINEQUANTITY"))) +
                             " (" + column(line, "UNITCODE") + ")" + kCrLf);
  // No line end here: the partner line below brings its own at the front, and without a partner
  // the text ends with the date. The callers add what should follow.
  AppendToBuffer(buffer,
                 texts["SLBRE0210"] + ": " + requiredDateText(userId, line->Fields()["DATEREQUIRED"].Value(), texts));
  Variant partner = line->Fields()["BUSINESSPARTNERID"].Value();
  // The partner component is fetched for lines that have a partner; a Null id leaves out the whole
  // line, caption included.
  if (!partner.isNull()) {
    auto partners = gen_getComponentAs<suite::IBusinessPartner>(suite::kBusinessPartnerProgId);
    AppendToBuffer(buffer, kCrLf + texts["SLBRE0519"] + ": " + partners->GetName(Variant(Gen_NullToString(partner))));
  }
  return cutAppendBuffer(buffer);
}

std::string GetRequisitionDetailLink(const std::string&, int32_t requisitionId, const std::string&, int32_t role) {
  // Requisition 12 with role 4 gives a query of "requisitionid=12&mode=edit&ROLE=4". User and
  // prefix do not enter the link.
  return getApplicationURL() + "/Pellary/EndUser/Requisition_detail_WH.asp?" +
         "requisitionid=" + number(requisitionId) + "&mode=edit" + "&ROLE=" + number(role);
}

// ---- Approval-request mails ----------------------------------------------------------------

std::string getBasketApprovalEmailBody(const std::string& approverId, int32_t requisitionId, const std::string& prefix,
                                       int32_t approvalId, const std::string& uniqueId) {
  return withTrap({"Stovial.WarehouseUtilities.getBasketApprovalEmailBody", {}, {}, true}, [&] {
    // The key is the basket's number and trimmed prefix, such as "12 - AL". The untrimmed prefix
    // still goes along as the argument for the link.
    return approvalRequestBody(approverId, requisitionId, prefix, approvalId, uniqueId,
                               number(requisitionId) + " - " + trimBlanks(prefix));
  });
}

std::string getLineApprovalEmailBody(const std::string& approverId, int32_t requisitionId, const std::string& prefix,
                                     int32_t lineNumber, int32_t approvalId, const std::string& uniqueId,
                                     const Variant&) {
  // Same body as for a basket, with the line number added to the key: "12 - AL - 3".
  return approvalRequestBody(approverId, requisitionId, prefix, approvalId, uniqueId,
                             number(requisitionId) + " - " + trimBlanks(prefix) + " - " + number(lineNumber));
}

std::string GetBasketDetails(const std::string& userId, int32_t requisitionId, const std::string&) {
  db::RecordsetPtr lines;
  return withTrap({"Stovial.RequisitionUtilities.GetBasketDetails", {}, [&] { CloseRecordset(lines); }, true}, [&] {
    // This text is gathered in its own string, because GetLineMailDetails takes the append buffer
    // for each line.
    std::string text = getI18N(userId, "SLBRE2775") + kCrLf2;
    // Raises or returns before the lines are read, so the cleanup has no open recordset to close
    // if the requisitioner cannot be found.
    std::string requisitioner = getRequisitionerName(requisitionId);
    {
      auto member = UL_CreateUO(requisitioner);
      text += getI18N(userId, "SLBRE0715") + ":" + "  " + member->FirstName() + " " + member->LastName();
    }
    text += kCrLf2;
    lines = Sql_GetDisconnectedRecordset(
        "SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId), nullptr);
    // Every line, the last one included, is followed by a row of stars between blank lines.
    for (; !lines->Eof(); lines->MoveNext()) text += GetLineMailDetails(userId, lines) + kCrLf2 + kStars70 + kCrLf2;
    CloseRecordset(lines);
    return text;
  });
}

std::string GetLineMailDetails(const std::string& userId, const db::RecordsetPtr& line) {
  // Holds the three date labels for requiredDateText as well as the captions and section headings
  // written here.
  LabelTexts texts(userId, {"SLBRE2756", "SLBRE1130", "SLBRE2393", "SLBRE0201", "SLBRE0203", "SLBRE0204", "SLBRE0205",
                            "SLBRE2385", "SLBRE2386", "SLBRE2387", "SLBRE0210", "SLBRE0559", "SLBRE0535", "SLBRE2362"});
  auto& sql = db::sqlFormat();
  std::string buffer;
  resetAppendBuffer(buffer);
  AppendToBuffer(buffer, texts["SLBRE2756"] + kCrLf2);
  AppendToBuffer(buffer, kDashes30 + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE1130"] + kCrLf);
  AppendToBuffer(buffer, kDashes30 + kCrLf);
  if (isTrue(line->Fields()["RUSHREQUISITION"].Value())) AppendToBuffer(buffer, texts["SLBRE2393"] + kCrLf);
  // The prefix is written as stored here, whereas GetBasketLineEmailText trims it.
  AppendToBuffer(buffer, texts["SLBRE0201"] + ": " + column(line, "REQUISITIONID") + " - " +
                             column(line, "REQUISITIONERPREFIX") + " - " + column(line, "REQUISITIONLINENUMBER") +
                             kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0203"] + ": " + column(line, "ITEMDESCRIPTION") + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0204"] + ": " + column(line, "PARTNUMBERLINE") + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0205"] + ": " + getInUserDecimals(userId, Variant(column(line, "LINEQUANTITY"))) +
                             " (" + column(line, "UNITCODE") + ")" + kCrLf);
  // Unlike in GetBasketLineEmailText the date ends its line, because the commodity line follows in
  // any case.
  AppendToBuffer(buffer, texts["SLBRE0210"] + ": " +
                             requiredDateText(userId, line->Fields()["DATEREQUIRED"].Value(), texts) + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0559"] + ": " + column(line, "COMMODITYCODE") + kCrLf);
  AppendToBuffer(buffer, kDashes30 + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0535"] + kCrLf);
  AppendToBuffer(buffer, kDashes30 + kCrLf);

  const std::string key = " WHERE REQUISITIONID = " + sql.Number(line->Fields()["REQUISITIONID"].Value()) +
                          " AND REQUISITIONLINENUMBER = " + sql.Number(line->Fields()["REQUISITIONLINENUMBER"].Value());
  db::RecordsetPtr properties = Sql_GetDisconnectedRecordset("SELECT * FROM REQUISITIONPROPERTIES" + key, nullptr);
  // One row of name and value per property. A Null value leaves the name with an empty text, where
  // the XML document would drop the property.
  for (; !properties->Eof(); properties->MoveNext())
    AppendToBuffer(buffer, column(properties, "PROPERTYNAME") + ": " + column(properties, "REQVALUE") + kCrLf);
  CloseRecordset(properties);

  AppendToBuffer(buffer, kCrLf);
  AppendToBuffer(buffer, kDashes30 + kCrLf);
  db::RecordsetPtr files =
      Sql_GetDisconnectedRecordset("SELECT COUNT(*) AS ATTACHEDFILES FROM REQUISITIONATTACHEDFILE" + key, nullptr);
  // A COUNT without grouping returns one row even when nothing matches, so no test for Eof is
  // needed.
  int32_t attached = Gen_NullToLong(files->Fields()["ATTACHEDFILES"].Value());
  CloseRecordset(files);
  // With no attached files this line is left out and the two dashed rows stand directly under each
  // other.
  if (attached != 0) AppendToBuffer(buffer, texts["SLBRE2362"] + ": " + number(attached) + kCrLf2 + kCrLf);
  AppendToBuffer(buffer, kDashes30 + kCrLf);
  return cutAppendBuffer(buffer);
}

std::string getRequisitionerName(int32_t requisitionId) {
  db::RecordsetPtr header;
  return withTrap({"Stovial.RequisitionUtilities.getRequisitionerName", {}, [&] { CloseRecordset(header); }, true},
                  [&] {
    // Expects a header row for the id; the user is read without a test for Eof.
    header = Sql_GetDisconnectedRecordset(
        "SELECT USERID FROM REQUISITIONHEADER WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId), nullptr);
    // Copied into a string before the recordset is closed, since the field cannot be read
    // afterwards.
    std::string userId = header->Fields()["USERID"].Value().toText();
    CloseRecordset(header);
    return userId;
  });
}

std::string GetApprovalListLink(const std::string&, int32_t, const std::string&, int32_t) {
  // Leads to the list of baskets to approve rather than to one basket, so the arguments have no
  // part in it and the link is the same for each approval request.
  return getApplicationURL() + "/Pellary/EndUser/BasketListing_WH.asp?mode=approval&view=review&ROLE=4";
}

std::string getBasketApprovalSubject(const std::string& approverId, int32_t requisitionId, const std::string& prefix) {
  LabelTexts texts(approverId, {"SLBRE2351", "SLBRE0201"});
  // For basket 12 with prefix AL the brackets hold the SLBRE0201 text followed by " : 12 - AL".
  // The prefix is used as passed, so a caller that wants no trailing blanks must trim it.
  return texts["SLBRE2351"] + " [" + texts["SLBRE0201"] + " : " + number(requisitionId) + " - " + prefix + "]";
}

std::string getLineApprovalSubject(const std::string& approverId, int32_t requisitionId, const std::string& prefix,
                                   int32_t lineNumber) {
  LabelTexts texts(approverId, {"SLBRE2351", "SLBRE0201"});
  // The basket subject with the line number before the closing bracket, as in "12 - AL - 3]".
  return texts["SLBRE2351"] + " [" + texts["SLBRE0201"] + " : " + number(requisitionId) + " - " + prefix + " - " +
         number(lineNumber) + "]";
}

std::string getApprovalReminderSubject(const std::string& approverId, int32_t requisitionId,
                                       const std::string& prefix) {
  // Puts the reminder text in front of the unchanged basket subject, so that a reminder still
  // shows the wording of the request it belongs to.
  return getI18N(approverId, "SLBRE5033") + " :  " + getBasketApprovalSubject(approverId, requisitionId, prefix);
}

// ---- Line notices --------------------------------------------------------------------------

namespace {

// Introduction and reasons of both line notices.
std::string lineNoticeHead(const std::string& userId, const std::string& introductionLabel,
                           const db::RecordsetPtr& line) {
  std::string text;
  // A blank label means no introduction, and no blank line is left in its place.
  if (!trimBlanks(introductionLabel).empty()) text += getI18N(userId, introductionLabel) + kCrLf2;
  bool consolidated = false;
  // The ids come from the row, whereas the links in the two notices use the ids passed as
  // arguments. Callers must pass the ids of the row they hand over.
  std::string reasons = GetApprovalReasonsText(line->Fields()["REQUISITIONID"].Value().toInt32(), userId, consolidated,
                                               line->Fields()["REQUISITIONLINENUMBER"].Value().toInt32())
                            .toText();
  int32_t state = Gen_NullToLong(line->Fields()["LINESTATUS"].Value());
  // Reasons are shown for the states 23 and 24 alone, though they are read for every state. A Null
  // state goes through Gen_NullToLong and can be compared like the others.
  if ((state == 23 || state == 24) && !reasons.empty()) text += reasons;
  return text;
}

}  // namespace

Variant GetLineApproverMailBody(const std::string& userId, const std::string& introductionLabel, int32_t requisitionId,
                                const std::string& prefix, int32_t lineNumber, const db::RecordsetPtr& line) {
  // Each part is finished before the next begins: the head uses a plain string, and the line text
  // has cut its buffer before it returns.
  std::string text = lineNoticeHead(userId, introductionLabel, line);
  text += GetBasketLineEmailText(userId, line);
  text +=
      kCrLf2 + getI18N(userId, "SLBRE0406") + " " + GetApproverDetailLink(userId, requisitionId, prefix, lineNumber);
  // Adds a closing sentence with the bare application address beneath it, which the
  // requisitioner's notice does not have.
  text += kCrLf2 + getI18N(userId, "SLBRE2814") + kCrLf + getApplicationURL();
  return Variant(text);
}

Variant GetLineRequisitionerMailBody(std::string& userId, std::string& introductionLabel, int32_t& requisitionId,
                                     std::string& prefix, int32_t& lineNumber, db::RecordsetPtr& line) {
  // The arguments are references but are only read here; `line` stays on its row.
  std::string text = lineNoticeHead(userId, introductionLabel, line);
  // Uses the shorter summary, without state, rush notice or partner, where the approver's notice
  // has the full line text.
  text += GetLineMailSummary(userId, line);
  // The link carries ROLE=3, while the approver's link carries ROLE=4.
  text += kCrLf2 + getI18N(userId, "SLBRE0406") + " " +
          GetRequisitionerDetailLink(userId, requisitionId, prefix, lineNumber);
  return Variant(text);
}

std::string GetLineMailSummary(const std::string& userId, db::RecordsetPtr& line) {
  LabelTexts texts(userId, {"SLBRE2755", "SLBRE0201", "SLBRE0203", "SLBRE0204", "SLBRE0205", "SLBRE0210", "SLBRE2385",
                            "SLBRE2386", "SLBRE2387"});
  std::string buffer;
  resetAppendBuffer(buffer);
  AppendToBuffer(buffer, texts["SLBRE2755"] + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0201"] + ": " + column(line, "REQUISITIONID") + " - " +
                             column(line, "REQUISITIONERPREFIX") + " - " + column(line, "REQUISITIONLINENUMBER") +
                             kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0203"] + ": " + column(line, "ITEMDESCRIPTION") + kCrLf);
  AppendToBuffer(buffer, texts["SLBRE0204"] + ": " + column(line, "PARTNUMBERLINE") + kCrLf);
  // The quantity is written as stored text and not in the user's decimal format.
  AppendToBuffer(
      buffer, texts["SLBRE0205"] + ": " + column(line, "LINEQUANTITY") + " (" + column(line, "UNITCODE") + ")" + kCrLf);
  // The hint is put together from the labels in the fixed order month, day, year. The user's date
  // format is not looked up here, so no user object is needed.
  AppendToBuffer(buffer, texts["SLBRE0210"] + ": " + column(line, "DATEREQUIRED") + " " + "[" + texts["SLBRE2385"] +
                             "/" + texts["SLBRE2386"] + "/" + texts["SLBRE2387"] + "]");
  return cutAppendBuffer(buffer);
}

std::string GetApproverDetailLink(const std::string&, int32_t requisitionId, const std::string&, int32_t) {
  // The line number is not part of the link: it opens the requisition as a whole, here with
  // ROLE=4.
  return getApplicationURL() + "/Pellary/EndUser/Requisition_Detail_WH.asp?" +
         "requisitionid=" + number(requisitionId) + "&mode=edit" + "&ROLE=4";
}

std::string GetRequisitionerDetailLink(const std::string&, int32_t requisitionId, const std::string&, int32_t) {
  // Same query as the approver's link apart from the role, which is fixed at 3.
  return getApplicationURL() + "/Pellary/enduser/Requisition_Detail_wh.asp?" +
         "requisitionid=" + number(requisitionId) + "&mode=edit" + "&ROLE=3";
}

// ---- Working-day due dates -----------------------------------------------------------------

namespace {

// The weekday number (Sunday = 1) of an upper-cased, untrimmed name; 0 for any other text.
int16_t weekdayNumber(const std::string& name) {
  static const std::array<const char*, 7> kNames = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                    "THURSDAY", "FRIDAY", "SATURDAY"};
  // The table is in upper case, so the name is raised to match it: "sunday" is found at index 0
  // and gives 1.
  std::string upper = upperCase(name);
  for (size_t i = 0; i < kNames.size(); ++i)
    if (upper == kNames[i]) return static_cast<int16_t>(i + 1);
  // Weekday numbers start at 1, so 0 matches no day and an empty parameter excludes nothing.
  return 0;
}

}  // namespace

DateValue GetRequiredDate(DateValue start, int32_t days) {
  constexpr const char* kLabel = "Stovial.RequisitionUtilities.GetRequiredDate";
  return withTrap({kLabel, {}, {}, false}, [&]() -> DateValue {
    std::string name1 = "NonWorkingDay1";
    std::string name2 = "NonWorkingDay2";
    std::string first = foundation::GetParameter(name1);
    std::string second = foundation::GetParameter(name2);
    // Checked before both ways of computing, so the limit also holds when plain calendar days are
    // added. Negative values pass and are dealt with below.
    if (days > kMaxDueDays)
      throw AutomationError(
          5, kLabel,
          "A due date is computed for at most " + std::to_string(kMaxDueDays) + " days, not " + std::to_string(days));
    // With no excluded weekdays the result is a single addition; a negative `days` counts as 0.
    if (first.empty() && second.empty()) return DateValue{start.days + (days > 0 ? days : 0)};
    // If one parameter is empty its entry is 0, and the loop then excludes the other weekday
    // alone.
    std::vector<int16_t> weekdays = {weekdayNumber(first), weekdayNumber(second)};
    DateValue d = start;
    // Ends because at most two of the seven weekdays are excluded. With Sunday as the one excluded
    // day, 3 days from a Thursday pass Friday as 1 and Saturday as 2, skip Sunday and end on
    // Monday. For 0 or fewer days the loop does not run and `start` comes back.
    for (int32_t counter = 1; counter <= days;) {
      d.days += 1;
      if (IsNextDayWorkingDay(d, weekdays, 2)) ++counter;
    }
    return d;
  });
}

bool IsNextDayWorkingDay(DateValue date, const std::vector<int16_t>& weekdays, int32_t count) {
  return withTrap({"Stovial.RequisitionUtilities.IsNextDayWorkingDay", {}, {}, false}, [&]() -> bool {
    // Tests the date it is given and not the day after it, so GetRequiredDate moves forward first
    // and asks afterwards.
    int day = sys::weekday(date);
    // `count` must not be larger than the vector; the checked access raises otherwise. A count of
    // 0 makes every day a working day.
    for (int32_t i = 0; i < count; ++i)
      if (weekdays.at(static_cast<size_t>(i)) == day) return false;
    return true;
  });
}

}  // namespace stovial::notifications
