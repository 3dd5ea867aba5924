// Requisition's read-only inquiries of the pages: the state split of a list of baskets, a user's
// address id and the users the current membership user may act for.
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_sql.h"
#include "foundation/property_values.h"
#include "platform/db/sql_format.h"
#include "platform/dictionary.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/requisition.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/membership.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

// The next key of a list keyed by a 16-bit running number.
int16_t nextKey(int32_t count) {
  if (count >= 32767) raiseRuntimeError(vberr::kOverflow);
  return static_cast<int16_t>(count + 1);
}

bool firstIsEmpty(const VariantArray& items) { return items.upperBound() < 0 || items.at(0).isEmpty(); }

}  // namespace

void Requisition::getBasketStatusWH(Variant i_arrRequisitionIDs, MalvorStateWH i_eRequisitionStatus,
                                    Variant& o_arrRequisitionSuccess, Variant& o_arrRequisitionFailure) {
  return inCall(*this, [&] {
    db::RecordsetPtr rs;
    withTrap({"Stovial.Requisition.getBasketStatusWH", {}, [&] { foundation::CloseRecordset(rs); }, false}, [&] {
      const VariantArray& ids = i_arrRequisitionIDs.array();
      if (ids.upperBound() < 0) return;
      if (ids.upperBound() - ids.lowerBound() + 1 > 32767) raiseRuntimeError(vberr::kOverflow);
      std::string list;
      for (int32_t i = ids.lowerBound(); i <= ids.upperBound(); ++i) {
        const int32_t id = ids.at(i).toInt32();
        if (!list.empty()) list += ",";
        list += db::sqlFormat().Number(id);
      }
      rs = foundation::Sql_GetDisconnectedRecordset(
          "SELECT REQUISITIONID, HEADERSTATUS, REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID IN (" +
              list + ")",
          nullptr);
      if (rs->Eof()) {
        foundation::CloseRecordset(rs);
        return;
      }
      auto success = Dictionary::create();
      auto failure = Dictionary::create();
      int32_t count = 0;
      const int32_t wanted = static_cast<int32_t>(i_eRequisitionStatus);
      for (; !rs->Eof(); rs->MoveNext()) {
        const int16_t key = nextKey(count++);
        const std::string label =
            basketLabel(rs->Fields()["REQUISITIONID"].Value().toInt32(), rs->Fields()["REQUISITIONERPREFIX"].Value());
        const Variant status = rs->Fields()["HEADERSTATUS"].Value();
        const bool inState = !status.isNull() && !status.isEmpty() && status.toInt32() == wanted;
        (inState ? success : failure)->Add(Variant(key), Variant(label));
      }
      foundation::CloseRecordset(rs);
      o_arrRequisitionSuccess = Variant(success->Items());
      o_arrRequisitionFailure = Variant(failure->Items());
    });
  });
}

int32_t Requisition::getTandrelAddressID(std::string& i_sUserID) {
  return inCall(*this, [&]() -> int32_t {
    return withTrap({"Stovial.Requisition.getTandrelAddressID", {}, {}, false},
                    [&] { return foundation::getTandrelUserAddressID(i_sUserID); });
  });
}

std::string Requisition::getRequisitioners() {
  return inCall(*this, [&]() -> std::string {
    db::RecordsetPtr rs;
    return withTrap({"Stovial.RequisitionT.getRequisitioners", {}, [&] { foundation::CloseRecordset(rs); }, false},
                    [&]() -> std::string {
                      auto user = CreateObjectAs<suite::IMembershipUser>(suite::kMembershipUserProgId);
                      const Variant offices = user->AdminOffices();
                      const Variant users = user->AdminUsers();
                      std::vector<std::string> ids;
                      const VariantArray& officeList = offices.array();
                      if (!firstIsEmpty(officeList)) {
                        auto members = CreateObjectAs<suite::IMembers>(suite::kMembersProgId);
                        for (int32_t i = 0; i <= officeList.upperBound(); ++i) {
                          const Variant filter(VariantArray({Variant("adminoffice = " + officeList.at(i).toText())}));
                          const Variant found = members->Search(3, filter, "");
                          rs = found.as<db::Recordset>();
                          if (!rs) continue;
                          const int32_t rows = rs->RecordCount();
                          for (int32_t r = 0; r < rows; ++r, rs->MoveNext())
                            ids.push_back(rs->Fields()["cn"].Value().toText());
                          foundation::CloseRecordset(rs);
                        }
                      }
                      const VariantArray& userList = users.array();
                      if (!firstIsEmpty(userList)) {
                        for (int32_t i = 0; i <= userList.upperBound(); ++i) {
                          const std::string id = userList.at(i).toText();
                          bool listed = false;
                          for (const auto& known : ids) listed = listed || equalsNoCase(known, id);
                          if (!listed) ids.push_back(id);
                        }
                      }
                      std::string joined;
                      for (const auto& id : ids) joined += (joined.empty() ? "" : "#") + id;
                      return joined;
                    });
  });
}

}  // namespace stovial::records
