// Wendric.Approval: the approval-rule engine. Rules are rows of APPROVALRULE in the suite
// database; ad hoc approvers come from ADHOCAPPROVER of the requisition database, read on the
// caller's session. The rule format is described in the README.
#include "suite/interfaces/approval.h"

#include <cstdio>

#include "platform/automation.h"
#include "platform/text.h"
#include "suite/call_rows.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

constexpr const char* kSource = "Wendric.Approval";
constexpr int32_t kRuleError = static_cast<int32_t>(0x80040E30);
constexpr const char* kAdHocLabel = "SLBRE5067";
constexpr const char* kAdHocPrefix = "XA";  // after every numbered explicit step in text order

std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }

// Ranks statuses for the case where two rules name the same approver: 21 outranks 23, and every
// other status ranks lowest.
int severity(int32_t status) {
  switch (status) {
    case 21:
      return 2;
    case 23:
      return 1;
    default:
      return 0;
  }
}

// Whether `actual` compares to `expected` as the rule says: numerically when both are numbers,
// otherwise as texts without regard to case.
bool compare(const std::string& actual, const std::string& comparison, const std::string& expected) {
  std::string op = upperCase(trimBlanks(comparison));
  // CONTAINS works on texts even when both sides look like numbers, and an empty expected text is
  // contained in every value.
  if (op == "CONTAINS") return upperCase(actual).find(upperCase(expected)) != std::string::npos;
  double a = 0, b = 0;
  int order;
  // Both sides must parse as numbers: "10" against "9" then gives order 1, while as texts "10"
  // would sort before "9". If one side is not a number, the two are compared as upper-case texts.
  if (parseNumber(actual, a) && parseNumber(expected, b)) {
    order = a < b ? -1 : a > b ? 1 : 0;
  } else {
    std::string x = upperCase(actual), y = upperCase(expected);
    order = x < y ? -1 : x > y ? 1 : 0;
  }
  if (op == "=" || op.empty()) return order == 0;
  if (op == "<>") return order != 0;
  if (op == "<") return order < 0;
  if (op == ">") return order > 0;
  if (op == "<=") return order <= 0;
  if (op == ">=") return order >= 0;
  throw AutomationError(kRuleError, kSource, "Unknown comparison in an approval rule: " + comparison);
}

// The values go in by position, and readers fetch them through the approver:: indexes, so this
// order must match those constants.
VariantArray entry(int32_t status, bool entryEmail, const std::string& userId, const Variant& approvalId,
                   const std::string& description, const std::string& detailed, const std::string& sequence,
                   int32_t approvalType) {
  return VariantArray({Variant(status), Variant(entryEmail), Variant(userId), approvalId, Variant(description),
                       Variant(detailed), Variant(sequence), Variant(approvalType)});
}

// EvaluateRules builds a dictionary of approvers keyed by trimmed user id, AddApprovers puts the
// ad hoc ones into such a dictionary, and GetResult reduces its statuses to one. The object itself
// keeps nothing between calls but the site.
class Approval : public IApproval {
 public:
  explicit Approval(SitePtr site) : site_(std::move(site)) {}

  // Starts from the entries passed in and returns a new dictionary, so the caller's own dictionary
  // gains no keys. Each rule must pass the office, commodity and link tests in turn; a blank
  // office, commodity or link name in the rule switches that test off. A rule linked to "Total"
  // with comparison ">" and value "1000" applies when values holds a Total of 1200.
  DictionaryPtr EvaluateRules(CollectionPtr& values, const std::string& office, int32_t documentType,
                              const Variant& commodityCode, DictionaryPtr& approvers, bool&) override {
    return inCall(*this, [&]() -> DictionaryPtr {
      auto result = Dictionary::create();
      if (approvers)
        for (const auto& [key, item] : approvers->entries()) result->Add(key, item);

      std::string commodity;
      // An explicit commodity code takes precedence over the one among the values; with neither,
      // commodity stays empty and only rules without a commodity apply.
      if (!commodityCode.isMissing() && !commodityCode.isNull() && !commodityCode.isEmpty())
        commodity = trimBlanks(commodityCode.toText());
      else if (values && values->ContainsKey("RequisitionCommodityCode"))
        commodity = trimBlanks(values->Item(Variant("RequisitionCommodityCode")).toText());

      // ORDER BY RULEID decides which rule comes first for an approver, and with it whose texts,
      // sequence and approval type the entry keeps.
      auto rules =
          readForCall(site_->suiteDatabase(),
                      "SELECT RULEID, OFFICEDESCRIPTION, COMMODITYCODE, LINKNAME, COMPARISON, LINKVALUE, "
                      "APPROVERID, APPROVALID, DESCRIPTION, DETAILEDDESCRIPTION, SEQUENCENUMBER, APPROVALTYPE, "
                      "ENTRYEMAIL, APPROVALSTATUS FROM APPROVALRULE WHERE DOCUMENTTYPE = ? ORDER BY RULEID",
                      {Variant(documentType)});
      for (size_t i = 0; i < rules.rows.size(); ++i) {
        auto at = [&](const char* column) { return cell(rules, i, column); };
        std::string ruleOffice = trimBlanks(textOf(at("OFFICEDESCRIPTION")));
        if (!ruleOffice.empty() && !equalsNoCase(ruleOffice, trimBlanks(office))) continue;
        std::string ruleCommodity = trimBlanks(textOf(at("COMMODITYCODE")));
        if (!ruleCommodity.empty() && !equalsNoCase(ruleCommodity, commodity)) continue;
        std::string link = trimBlanks(textOf(at("LINKNAME")));
        if (!link.empty()) {
          // A rule linked to a value that was not supplied does not apply, whatever its
          // comparison, "<>" included.
          if (!values || !values->ContainsKey(link)) continue;
          std::string actual = trimBlanks(values->Item(Variant(link)).toText());
          if (!compare(actual, textOf(at("COMPARISON")), trimBlanks(textOf(at("LINKVALUE"))))) continue;
        }
        std::string user = trimBlanks(textOf(at("APPROVERID")));
        // A rule without a status counts as 23, and one without an approval id is known by its
        // rule id.
        int32_t status = at("APPROVALSTATUS").isNull() ? 23 : at("APPROVALSTATUS").toInt32();
        Variant approvalId = at("APPROVALID").isNull() ? at("RULEID") : at("APPROVALID");
        if (result->Exists(Variant(user))) {
          // One entry per approver: the first rule's entry stays; a stricter status wins.
          Variant& existing = result->ItemRef(Variant(user));
          // Only the status is replaced: 23 followed by 21 becomes 21 (2 > 1), while 21 followed
          // by 23 stays.
          if (existing.isArray() && severity(status) > severity(existing.array().at(approver::kStatus).toInt32()))
            existing.array().at(approver::kStatus) = Variant(status);
          continue;
        }
        result->Add(Variant(user), Variant(entry(status, !at("ENTRYEMAIL").isNull() && at("ENTRYEMAIL").toBool(), user,
                                                 Variant(approvalId.toInt32()), textOf(at("DESCRIPTION")),
                                                 textOf(at("DETAILEDDESCRIPTION")), textOf(at("SEQUENCENUMBER")),
                                                 at("APPROVALTYPE").isNull() ? 0 : at("APPROVALTYPE").toInt32())));
      }
      return result;
    });
  }

  // A single 21 settles the result at once; otherwise one 23 gives 23, and an absent or empty
  // dictionary gives 22.
  int32_t GetResult(DictionaryPtr& approvers) override {
    return inCall(*this, [&]() -> int32_t {
      bool required = false;
      if (approvers) {
        for (const auto& [key, item] : approvers->entries()) {
          int32_t status = item.isArray() ? item.array().at(approver::kStatus).toInt32() : 0;
          if (status == 21) return 21;
          if (status == 23) required = true;
        }
      }
      return required ? 23 : 22;
    });
  }

  // Changes the dictionary in place, creating it when the caller passes none. A newly added
  // approver gets status 23, so GetResult no longer answers 22 for that dictionary.
  void AddApprovers(DictionaryPtr& approvers, int32_t requisitionId, int32_t revision, int32_t, int32_t,
                    const std::string&, bool) override {
    return inCall(*this, [&] {
      if (!approvers) approvers = Dictionary::create();
      auto rows = runStatement(site_->requisitionConnectionString(),
                               "SELECT APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER FROM ADHOCAPPROVER WHERE "
                               "REQUISITIONID = ? AND REVISION = ? ORDER BY SEQUENCENUMBER, APPROVERID",
                               {Variant(requisitionId), Variant(revision)});
      for (size_t i = 0; i < rows.rows.size(); ++i) {
        std::string user = trimBlanks(textOf(cell(rows, i, "APPROVERID")));
        Variant number = cell(rows, i, "SEQUENCENUMBER");
        char sequence[16];
        // Number 7 becomes "XA007"; the zero padding keeps text order equal to number order from 0
        // to 999. The longest int32_t, with its sign, gives 13 characters and still fits the
        // buffer with its terminator.
        std::snprintf(sequence, sizeof sequence, "%s%03d", kAdHocPrefix, number.isNull() ? 0 : number.toInt32());
        std::string marker = adHocText(user);
        if (approvers->Exists(Variant(user))) {
          // An ad hoc entry stored before takes its new place; a rule's approver stays as is.
          Variant& existing = approvers->ItemRef(Variant(user));
          if (!existing.isArray()) continue;
          std::string description = upperCase(existing.array().at(approver::kDescription).toText());
          std::string current = existing.array().at(approver::kSequenceNumber).toText();
          // Either sign marks an entry as ad hoc: the sequence prefix, or the marker text in its
          // description.
          if (current.rfind(kAdHocPrefix, 0) == 0 || description.find(upperCase(marker)) != std::string::npos)
            existing.array().at(approver::kSequenceNumber) = Variant(std::string(sequence));
          continue;
        }
        approvers->Add(Variant(user), Variant(entry(23, true, user, Variant(""), marker, marker, sequence, 0)));
      }
    });
  }

 private:
  // The ad hoc marker text in the approver's language ("Ad hoc approver" when it has none).
  std::string adHocText(const std::string& userId) {
    // An unknown user or one without a locale gets the text of locale 1033.
    Variant id = userValue(*site_, userId, "LOCALEID");
    int32_t localeId = id.isNull() ? 1033 : id.toInt32();
    auto text =
        runStatement(site_->requisitionConnectionString(), "SELECT TEXT FROM I18NTEXT WHERE LOCALEID = ? AND LABEL = ?",
                     {Variant(localeId), Variant(kAdHocLabel)});
    Variant v = cell(text, 0, "TEXT");
    return v.isNull() || trimBlanks(v.toText()).empty() ? std::string("Ad hoc approver") : v.toText();
  }

  SitePtr site_;
};

}  // namespace

// The factory builds a new Approval each time it runs, and all of them share the one site.
void registerApproval(Host& host, SitePtr site) {
  host.registry().add(kApprovalProgId, TransactionAttribute::Supports,
                      [site] { return std::make_shared<Approval>(site); });
}

}  // namespace stovial::suite
