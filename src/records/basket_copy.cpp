// RequisitionT.CopyRequisitionWH: a range of a basket's lines, with their properties and
// attachments, into a basket of the copying user (an existing one, a new empty one, or a new copy
// of the source header). Copied lines start again in 21 with everything that records a send
// cleared; lines whose product is not available today are left out.
#include <cmath>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/property_values.h"
#include "foundation/tandrel_utilities.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/basket_headers.h"
#include "records/common_utilities.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "records/warehouse_utilities.h"
#include "suite/interfaces/business_partner.h"
#include "suite/interfaces/user.h"

namespace stovial::records {

using foundation::Gen_NullToString;

namespace {

// Source line states that make startAgain clear the document rule of the copy.
constexpr int32_t kSent = static_cast<int32_t>(MalvorStateWH::sendWH);
constexpr int32_t kClosed = static_cast<int32_t>(MalvorStateWH::ClosedWH);

// The copying user's partner, address, office and bill-to name on a copied header.
void takeUsersPartner(db::Recordset& header, const std::string& userId) {
  auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
  auto f = header.Fields();
  f["BUSINESSPARTNERID"].SetValue(Variant(users->GetBusinessPartnerID(userId)));
  f["ADDRESSID"].SetValue(Variant(foundation::getTandrelUserAddressID(userId)));
  f["OFFICEDESCRIPTION"].SetValue(Variant(users->GetOffice(userId)));
  nullWhenMinusOne(header, "ADDRESSID");
  nullWhenMinusOne(header, "BUSINESSPARTNERID");
  // Read back from the column after nullWhenMinusOne, not taken from GetBusinessPartnerID
  // directly: a partner that became null gives a null bill-to name and no name is looked up for
  // it.
  Variant partner = f["BUSINESSPARTNERID"].Value();
  f["BILLTONAME"].SetValue(
      partner.isNull()
          ? Variant::null()
          : Variant(CreateObjectAs<suite::IBusinessPartner>(suite::kBusinessPartnerProgId)->GetName(partner)));
}

// A new header copied from the source's, owned and created by the user; returns its id.
int32_t copyHeader(const std::string& userId, db::Recordset& source, const std::string& prefix) {
  db::ConnectionPtr connection = foundation::getConnection();
  // Selecting id -1 serves to open an updateable recordset with the right columns; the new row is
  // added to it.
  db::RecordsetPtr header = foundation::Sql_GetUpdateableRecordset(
      "SELECT " + headerColumnList() + " FROM REQUISITIONHEADER WHERE REQUISITIONID = -1", connection,
      db::ado::adLockOptimistic);
  header->AddNew();
  // CopyFields has to come before the assignments below, which replace the source's owner, prefix,
  // states and creation date.
  CopyFields("REQUISITIONHEADER", source, *header);
  auto f = header->Fields();
  f["USERID"].SetValue(Variant(userId));
  f["REQCREATEDBY"].SetValue(Variant(userId));
  f["REQUISITIONERPREFIX"].SetValue(Variant(prefix));
  f["HEADERSTATUS"].SetValue(Variant(kCreatedState));
  f["STATUS"].SetValue(Variant(kNewHeaderStatus));
  f["DATECREATED"].SetValue(Variant(sys::today()));
  // A user copying their own basket keeps the partner, address, office and bill-to name of the
  // source.
  if (!sameUserId(Gen_NullToString(source.Fields()["USERID"].Value()), userId)) takeUsersPartner(*header, userId);
  header->Update();
  // The id is read only after Update has written the row, and before the recordset is closed.
  const int32_t id = f["REQUISITIONID"].Value().toInt32();
  foundation::closeAll(header, connection);
  return id;
}

// The columns of a copied line that do not come from the source line.
void startAgain(db::Recordset& line, db::Recordset& source, int32_t requisitionId, const std::string& prefix,
                int32_t lineNumber) {
  // Expects CopyFields to have filled the line already: it overwrites only what must differ, so
  // running it first would let the source values come back.
  auto f = line.Fields();
  auto from = source.Fields();
  f["REQUISITIONID"].SetValue(Variant(requisitionId));
  f["REQUISITIONLINENUMBER"].SetValue(Variant(lineNumber));
  f["REQUISITIONERPREFIX"].SetValue(Variant(prefix));
  f["LINESTATUS"].SetValue(Variant(kCreatedState));
  // Whole days are compared, so a required date of today or earlier becomes the current time. With
  // today at 45000, a date of 45000.75 is floored to 45000 and replaced, while 45001.25 is left as
  // copied.
  Variant required = from["DATEREQUIRED"].Value();
  if (required.isNull() || std::floor(required.toDate().days) <= sys::today().days)
    f["DATEREQUIRED"].SetValue(Variant(sys::now()));
  f["DATEUPDATED"].SetValue(Variant(sys::now()));
  // These columns tie the source line to its sending, order and rejection, none of which has
  // happened to the copy.
  for (const char* column :
       {"DATESEND", "WHORDERNUMBER", "WHORDERLINENUMBER", "DOCUMENTID", "TQSID", "INSTALLATIONID", "REJECTEDBY"})
    f[column].SetValue(Variant::null());
  f["SENDPO"].SetValue(Variant(0));
  f["SENDTOFILE"].SetValue(Variant(0));
  // State and send date are read from the source, because the copy's state has already been reset
  // above. A source line that was never sent or closed keeps its document rule.
  const int32_t state = foundation::Gen_NullToLong(from["LINESTATUS"].Value());
  if (state == kSent || state == kClosed || !from["DATESEND"].Value().isNull())
    f["DOCUMENTRULEID"].SetValue(Variant::null());
}

}  // namespace

// Returns the target basket's id when at least one line was copied, otherwise 0. io_lTarReqID goes
// in as the wanted target and comes out as the basket actually used, so it can name a newly made
// basket even when the result is 0.
int32_t RequisitionT::CopyRequisitionWH(std::string i_sUserID, int32_t i_lSrcReqID, std::string i_sSrcReqPrefix,
                                        int32_t i_lSrcLineFrom, int32_t i_lSrcLineTo, int32_t& io_lTarReqID,
                                        bool i_bCopyHeader, Variant& io_vError) {
  return inCall(*this, [&]() -> int32_t {
    // Declared outside the trapped body so that the trap's cleanup can close whatever is open when
    // a step raises.
    db::RecordsetPtr header, lines, target;
    db::ConnectionPtr connection;
    const foundation::Trap trap{"Stovial.RequisitionT.CopyRequisitionWH",
                                {},
                                [&] { foundation::closeAll(header, lines, target, connection); },
                                true};
    return foundation::withTrap(trap, [&]() -> int32_t {
      const db::SqlFormat& sql = db::sqlFormat();
      UserAuthorized(i_sUserID, i_lSrcReqID, i_sSrcReqPrefix, 0, "Copy");
      // This is the copying user's own prefix; it holds only for a copied header, and the other
      // two branches replace it with that of their basket.
      std::string prefix =
          foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId)->GetRequisitionerPrefix(i_sUserID);
      header = foundation::Sql_GetDisconnectedRecordset(
          "SELECT " + headerColumnList() + " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + sql.Number(i_lSrcReqID),
          nullptr);
      // Both ends of the line range are included.
      lines = foundation::Sql_GetDisconnectedRecordset(
          "SELECT " + lineColumnList() + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + sql.Number(i_lSrcReqID) +
              " AND REQUISITIONLINENUMBER >= " + sql.Number(i_lSrcLineFrom) +
              " AND REQUISITIONLINENUMBER <= " + sql.Number(i_lSrcLineTo),
          nullptr);
      // Only when header and lines are both missing is there nothing to do; lines without a header
      // row are still copied, into an existing or a new empty basket.
      if (header->Eof() && lines->Eof()) {
        foundation::closeAll(header, lines);
        foundation::MTS_SetComplete();
        return 0;
      }
      const std::string sourcePrefix =
          header->Eof() ? std::string() : Gen_NullToString(header->Fields()["REQUISITIONERPREFIX"].Value());
      // A missing header counts as someone else's, so its lines get the copying user's partner
      // data.
      const bool foreign =
          header->Eof() || !sameUserId(Gen_NullToString(header->Fields()["USERID"].Value()), i_sUserID);

      // Finds out whether the target exists: its id comes back as text, or nothing when there is
      // no such row. The target is looked up before the copy-header flag matters, so an existing
      // basket is always filled, even when a header copy was asked for.
      const std::string stored =
          RetrieveField("SELECT REQUISITIONERPREFIX, REQUISITIONID FROM REQUISITIONHEADER WHERE REQUISITIONID = " +
                            sql.Number(io_lTarReqID),
                        "REQUISITIONID");
      if (!stored.empty()) {
        // Lines go into an existing basket only as its requisitioner adds them, while it is open.
        lockBasket(io_lTarReqID);
        std::string targetPrefix;
        UserAuthorized(i_sUserID, io_lTarReqID, targetPrefix, 0, "InsertLine");
        requireBasketOpenForLines(io_lTarReqID);
        // Lines must carry the prefix of the basket they join, which need not be the copying
        // user's.
        prefix = RetrieveField(
            "SELECT REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID = " + sql.Number(io_lTarReqID),
            "REQUISITIONERPREFIX");
      } else if (io_lTarReqID == i_lSrcReqID || !i_bCopyHeader || header->Eof()) {
        // The new basket starts with no properties, hence the two empty arrays.
        Variant noNames{VariantArray{}}, noValues{VariantArray{}};
        int32_t newId = 0;
        std::string newPrefix;
        CreateHeaderWH(i_sUserID, noNames, noValues, newId, newPrefix);
        // No usable id means the header was not created, so the transaction is aborted and no
        // lines are copied.
        if (newId < 1) {
          foundation::closeAll(header, lines);
          foundation::MTS_SetAbort();
          foundation::Err_HandleError("Stovial.RequisitionT.CopyRequisitionWH");
          return 0;
        }
        io_lTarReqID = newId;
        prefix = newPrefix;
      } else {
        io_lTarReqID = copyHeader(i_sUserID, *header, prefix);
        // Properties and attachments need the new id, so they follow copyHeader; the attachments
        // also need the source's prefix as well as the new one.
        CopyHeaderProperties(i_lSrcReqID, io_lTarReqID, prefix);
        CopyHeaderAttachmentsWH(i_lSrcReqID, sourcePrefix, io_lTarReqID, prefix);
        InsertRequisitionLog(io_lTarReqID, static_cast<int16_t>(kCreatedState));
      }
      foundation::CloseRecordset(header);

      int16_t copied = 0;
      if (!lines->Eof()) {
        connection = foundation::getConnection();
        // Descending order puts the highest existing line number first for nextLineNumber.
        target = foundation::Sql_GetUpdateableRecordset(
            "SELECT " + lineColumnList() + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + sql.Number(io_lTarReqID) +
                " ORDER BY REQUISITIONLINENUMBER DESC",
            connection, db::ado::adLockOptimistic);
        int32_t next = nextLineNumber(*target);
        // The next number is worked out once and moves on only after a copied line, so skipped
        // lines leave no gaps: starting at 5 with the second of three lines skipped, the copies
        // become 5 and 6.
        for (; !lines->Eof(); lines->MoveNext()) {
          const std::string product = trimBlanks(Gen_NullToString(lines->Fields()["PRODUCTID"].Value()));
          // Lines with no product id are copied without this check. A product id that does not
          // convert to a number raises and ends the copy.
          if (!product.empty() && IsProductUnavailable(Variant(product).toInt32())) {
            // Tells the caller that something was left out, not how many lines; when nothing is
            // skipped the caller's value is left alone.
            io_vError = Variant(1);
            continue;
          }
          target->AddNew();
          CopyFields("REQUISITIONLINE", *lines, *target);
          startAgain(*target, *lines, io_lTarReqID, prefix, next);
          // Comes after startAgain and before Update, so the user's partner data is written with
          // the new row.
          if (foreign) setUserBPInfoWH(*target, i_sUserID);
          target->Update();
          InsertRequisitionLog(io_lTarReqID, static_cast<int16_t>(kCreatedState), Variant(next));
          const int32_t sourceLine = lines->Fields()["REQUISITIONLINENUMBER"].Value().toInt32();
          // Taken from the source line, not from the header, which may be missing; the properties
          // and attachments are looked up under the line's own prefix.
          const std::string lineSourcePrefix = Gen_NullToString(lines->Fields()["REQUISITIONERPREFIX"].Value());
          CopyRequisitionProperties(i_lSrcReqID, lineSourcePrefix, sourceLine, io_lTarReqID, prefix, next);
          CopyFileAttachments(i_lSrcReqID, lineSourcePrefix, sourceLine, io_lTarReqID, prefix, next);
          // Counting through toInt16 makes the count raise an overflow at 32768 instead of
          // wrapping to a negative number, which the final test would read as nothing copied.
          copied = static_cast<int16_t>(Variant(static_cast<int32_t>(copied) + 1).toInt16());
          ++next;
        }
      }
      foundation::closeAll(header, lines, target, connection);
      foundation::MTS_SetComplete();
      return copied > 0 ? io_lTarReqID : 0;
    });
  });
}

}  // namespace stovial::records
