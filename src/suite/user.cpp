// Vorlith.User: users, offices, warehouses and work centres of the suite database. Unknown users
// and codes answer blanks (-1 for a business partner, 0 for a number format), as a directory
// without the entry would; only SendMail writes anything.
#include "suite/interfaces/user.h"

#include "platform/automation.h"
#include "platform/mail.h"
#include "platform/system.h"
#include "platform/text.h"
#include "suite/call_rows.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

// Null and Empty both become an empty string, so the text getters answer the same for an unknown
// user as for a column left unfilled.
std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }

// Columns of a user come through userColumn, which reuses the row kept for the outermost call:
// several getters for one user cost one read, and a change to that row during the call is not seen
// by later getters. Offices, warehouses and work centres are read through query instead.
class User : public IUser {
 public:
  explicit User(SitePtr site) : site_(std::move(site)) {}

  std::string GetRequisitionerPrefix(const std::string& userId) override {
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(userId, "REQUISITIONPREFIX")); });
  }

  int32_t GetBusinessPartnerID(const std::string& userId) override {
    return inCall(*this, [&]() -> int32_t {
      Variant v = userColumn(userId, "BUSINESSPARTNERID");
      // Null stands for an unknown user as well as for a known one without a partner; callers
      // cannot tell the two apart.
      return v.isNull() ? -1 : v.toInt32();
    });
  }

  std::string GetOffice(const std::string& userId) override {
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(userId, "OFFICEDESCRIPTION")); });
  }

  DictionaryPtr GetOfficeDetails(const std::string& office) override {
    return inCall(*this, [&]() -> DictionaryPtr {
      auto result =
          query("SELECT ADDRESSID, PROPERTYGROUPID FROM OFFICE WHERE OFFICEDESCRIPTION = ?", {Variant(office)});
      // Both keys are added even when the office is unknown; cell then answers Null for each. The
      // values go in as read, not turned into text as in warehouseRecord.
      auto details = Dictionary::create();
      details->Add(Variant("ADDRESSID"), cell(result, 0, "ADDRESSID"));
      details->Add(Variant("PROPERTYGROUPID"), cell(result, 0, "PROPERTYGROUPID"));
      return details;
    });
  }

  int32_t GetPropertyGroupID(const std::string& userId) override {
    return inCall(*this, [&]() -> int32_t {
      Variant v = userColumn(userId, "PROPERTYGROUPID");
      // Only Null leads to the office, so a stored group of 0 stays 0. For example, a user with no
      // group in an office of group 7 gets 7. The join matches on the office description, so a
      // user whose office has no OFFICE row keeps Null and gets 0.
      if (v.isNull()) {
        // Without a group of their own, users take their office's.
        auto result = query(
            "SELECT O.PROPERTYGROUPID FROM SUITEUSER U JOIN OFFICE O ON O.OFFICEDESCRIPTION = "
            "U.OFFICEDESCRIPTION WHERE U.USERID = ?",
            {Variant(userId)});
        v = cell(result, 0, "PROPERTYGROUPID");
      }
      return v.isNull() ? 0 : v.toInt32();
    });
  }

  std::string GetShipToContact(const std::string& userId) override {
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(userId, "SHIPTOCONTACT")); });
  }

  std::string GetCostCenter(const std::string& userId) override {
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(userId, "COSTCENTER")); });
  }

  std::string GetWarehouseCode(const Variant& userId) override {
    // The id arrives as a Variant here, so textOf turns it into text first and a Null or Empty id
    // is looked up as a blank one.
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(textOf(userId), "WAREHOUSECODE")); });
  }

  std::string GetApproverID(const std::string& userId) override {
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(userId, "APPROVERID")); });
  }

  std::string GetGivenName(const std::string& userId) override {
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(userId, "FIRSTNAME")); });
  }

  std::string GetEmailAddress(const std::string& userId) override {
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(userId, "EMAIL")); });
  }

  int16_t GetNumberFormat(const std::string& userId) override {
    return inCall(*this, [&]() -> int16_t {
      Variant v = userColumn(userId, "NUMBERFORMAT");
      return v.isNull() ? int16_t{0} : v.toInt16();
    });
  }

  DictionaryPtr GetWarehouses() override {
    return inCall(*this, [&]() -> DictionaryPtr {
      Host* host = Host::currentOrNull();
      // The host's "user" setting decides which list is read. With a user set, only warehouses
      // linked in USERWAREHOUSE are listed, and a user without links gets an empty dictionary.
      // Without a current host or a user, the whole WAREHOUSE table is listed.
      std::string user = host ? host->setting("user") : std::string();
      db::QueryResult result =
          user.empty()
              ? query("SELECT WAREHOUSECODE, WAREHOUSEDESCRIPTION, TQSID FROM WAREHOUSE ORDER BY WAREHOUSECODE", {})
              : query(
                    "SELECT W.WAREHOUSECODE, W.WAREHOUSEDESCRIPTION, W.TQSID FROM USERWAREHOUSE U JOIN WAREHOUSE W ON "
                    "W.WAREHOUSECODE = U.WAREHOUSECODE WHERE U.USERID = ? ORDER BY W.WAREHOUSECODE",
                    {Variant(user)});
      auto warehouses = Dictionary::create();
      for (size_t i = 0; i < result.rows.size(); ++i) {
        std::string code = textOf(cell(result, i, "WAREHOUSECODE"));
        // The join gives a warehouse once per link, so a code can come up twice. The first row
        // stands and later ones are skipped: rows A, A, B give two entries.
        if (!warehouses->Exists(Variant(code))) warehouses->Add(Variant(code), Variant(warehouseRecord(result, i)));
      }
      return warehouses;
    });
  }

  DictionaryPtr GetWarehouse(std::string& warehouseCode) override {
    return inCall(*this, [&]() -> DictionaryPtr {
      // The code is trimmed for the lookup only; the caller's string is left as it was.
      auto result = query("SELECT WAREHOUSECODE, WAREHOUSEDESCRIPTION, TQSID FROM WAREHOUSE WHERE WAREHOUSECODE = ?",
                          {Variant(trimBlanks(warehouseCode))});
      // Row 0 may not exist. An unknown code therefore gives a record with blank texts, not a null
      // pointer.
      return warehouseRecord(result, 0);
    });
  }

  DictionaryPtr GetWorkCenter(std::string& code) override {
    return inCall(*this, [&]() -> DictionaryPtr {
      auto result =
          query("SELECT WORKCENTERDESCRIPTION FROM WORKCENTER WHERE WORKCENTERCODE = ?", {Variant(trimBlanks(code))});
      auto record = Dictionary::create();
      record->Add(Variant("WORKCENTERDESCRIPTION"), Variant(textOf(cell(result, 0, "WORKCENTERDESCRIPTION"))));
      return record;
    });
  }

  bool IsOutOfOffice(const std::string& userId) override {
    return inCall(*this, [&]() -> bool {
      Variant v = userColumn(userId, "OUTOFOFFICE");
      // Null counts as present, so an unknown user is never reported as out of office.
      return !v.isNull() && v.toBool();
    });
  }

  std::string GetSubstitute(const std::string& userId) override {
    return inCall(*this, [&]() -> std::string { return textOf(userColumn(userId, "SUBSTITUTE")); });
  }

  Variant SubstituteNotice(const std::string& newApproverId) override {
    return inCall(*this, [&]() -> Variant {
      // This goes through runStatement, so inside a host transaction the notice commits or rolls
      // back with the caller's work. Earlier notices are not looked up first: each call inserts a
      // row of its own.
      runStatement(site_->suiteDatabase(), "INSERT INTO SUBSTITUTENOTICE (USERID, NOTICEDATE) VALUES (?, ?)",
                   {Variant(newApproverId), Variant(sys::now())});
      return Variant();
    });
  }

  // Both ids are user ids, and the addresses come from their EMAIL columns. The recipient is
  // checked first, so without an address there the call ends quietly before the sender is looked
  // up.
  Variant SendMail(const std::string& recipientId, const std::string& senderId, const std::string& subject,
                   const std::string& body) override {
    return inCall(*this, [&]() -> Variant {
      std::string to = trimBlanks(textOf(userColumn(recipientId, "EMAIL")));
      if (to.empty()) return Variant();  // nobody to tell
      std::string from = trimBlanks(textOf(userColumn(senderId, "EMAIL")));
      // A sender without an address is replaced by the application's configured one. If the
      // application or its entry is absent too, the sender stays blank and the message is still
      // handed to mail::deliver.
      if (from.empty()) {
        const ApplicationConfig* app = site_->application("Tandrel");
        from = app ? trimBlanks(app->sections.value("GLOBAL", "TandrelAppEmail").value_or("")) : "";
      }
      mail::OutgoingMail message;
      message.from = from;
      message.to = to;
      message.subject = subject;
      message.body = body;
      // Without a transaction of its own, the mail follows the caller's.
      mail::deliver(message);
      return Variant();
    });
  }

 private:
  db::QueryResult query(std::string_view sql, const std::vector<Variant>& params) {
    return readForCall(site_->suiteDatabase(), sql, params);
  }

  // One column of the user's row; Null for an unknown user.
  Variant userColumn(const std::string& userId, const char* column) { return userValue(*site_, userId, column); }

  // The row may lie past the end of the result: cell answers Null for it and textOf makes that
  // blank. GetWarehouse relies on this for unknown codes. When the row does exist, the query must
  // have selected both columns, because cell raises for a column it cannot find.
  static DictionaryPtr warehouseRecord(const db::QueryResult& result, size_t row) {
    auto record = Dictionary::create();
    record->Add(Variant("WAREHOUSEDESCRIPTION"), Variant(textOf(cell(result, row, "WAREHOUSEDESCRIPTION"))));
    record->Add(Variant("TQSID"), Variant(textOf(cell(result, row, "TQSID"))));
    return record;
  }

  SitePtr site_;
};

}  // namespace

void registerUser(Host& host, SitePtr site) {
  // The factory keeps its own copy of the site pointer and passes it to each User it makes, so the
  // objects hold no state of their own beyond the site.
  host.registry().add(kUserProgId, TransactionAttribute::None, [site] { return std::make_shared<User>(site); });
}

}  // namespace stovial::suite
