// Hostile values through the public operations of the three classes, by late-bound dispatch so
// that every argument can be fed any type: each call either keeps the value as data, refuses
// it, or fails with an error of the system's own; no statement is altered by it, nothing is
// half-written and no file appears outside the site.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/system.h"
#include "records/transfer_approval_entries.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

// Every path value names this file, so that one written anywhere can be found.
constexpr const char* kEscapeMarker = "hostile-escape";

struct Hostile {
  std::string name;
  Variant value;
};

// The values fall into groups: SQL quoting and comments, LIKE wildcards, control and non-UTF-8
// bytes, paths, the limits of a 32-bit integer and just past them, odd doubles, and arrays. The
// NUL text is built with its length, 3, since a plain literal would end at the NUL. The array
// starting at INT32_MAX - 1 has one element, so a loop up to and including its upper bound leaves
// its counter at INT32_MAX without overflowing.
std::vector<Hostile> hostileValues() {
  std::vector<Hostile> values = {
      {"single quote", Variant("O'Brien")},
      {"lone quote", Variant("'")},
      {"double quote", Variant("say \"hi\"")},
      {"tautology", Variant("x' OR '1'='1")},
      {"line comment", Variant("alice' --")},
      {"block comment", Variant("/* alice */")},
      {"stacked statement", Variant("x'; DROP TABLE REQUISITIONLINE; --")},
      {"stacked number", Variant("1; DELETE FROM REQUISITIONHEADER")},
      {"percent", Variant("%")},
      {"underscore", Variant("_")},
      {"wildcards", Variant("al%_")},
      {"long text", Variant(std::string(100000, 'x'))},
      {"NUL", Variant(std::string("a\0b", 3))},
      {"CR LF", Variant("a\r\nb")},
      {"ESC", Variant("\x1b[2J")},
      {"invalid UTF-8", Variant("\xff\xfe\xc3(")},
      {"parent folder", Variant(std::string("../../") + kEscapeMarker)},
      {"parent folder backslash", Variant(std::string("..\\..\\") + kEscapeMarker)},
      {"drive", Variant(std::string("c:\\") + kEscapeMarker)},
      {"absolute path", Variant(std::string("/tmp/") + kEscapeMarker)},
      {"empty text", Variant("")},
      {"no number", Variant("12abc")},
      {"INT32_MAX", Variant(std::numeric_limits<int32_t>::max())},
      {"INT32_MIN", Variant(std::numeric_limits<int32_t>::min())},
      {"2^31", Variant(2147483648.0)},
      {"-2^31-1", Variant(-2147483649.0)},
      {"minus one", Variant(-1)},
      {"zero", Variant(0)},
      {"fraction", Variant(2.5)},
      {"huge double", Variant(1e308)},
      {"NaN", Variant(std::nan(""))},
      {"Null", Variant::null()},
      {"Empty", Variant()},
      {"empty array", Variant(VariantArray())},
      {"array of texts", Variant(VariantArray({Variant("x'; DROP TABLE REQUISITIONLINE; --"), Variant("%")}))},
      {"array of numbers", Variant(VariantArray({Variant(std::numeric_limits<int32_t>::max()), Variant(-1)}))},
      {"array ending at the largest upper bound",
       Variant(VariantArray({Variant(1)}, std::numeric_limits<int32_t>::max() - 1))},
      {"array from INT32_MIN", Variant(VariantArray({Variant(1)}, std::numeric_limits<int32_t>::min()))},
      {"nested array", Variant(VariantArray({Variant(VariantArray({Variant(1)}))}))},
  };
  std::vector<Variant> many;
  for (int32_t i = 0; i < 10000; ++i) many.emplace_back(i);
  values.push_back({"long array", Variant(VariantArray(std::move(many)))});
  return values;
}

// Where a hostile value goes: an argument, or one element of an array argument.
struct Slot {
  // Zero-based position in Operation::pattern; Slot{2, 0} is the first element of the third
  // argument.
  size_t argument;
  int32_t element = -1;  // -1: the whole argument
};

// The baskets an operation's arguments name.
struct Baskets {
  int32_t created = 0;    // alice's, in state 21 with one line of product 100
  int32_t submitted = 0;  // alice's, being approved, carla's entry open
  // The APPROVALID of that entry, known only once the basket is submitted.
  int32_t carlaEntry = 0;
};

// Texts of an argument pattern that stand for the baskets' keys.
const Variant kCreated("<created>"), kSubmitted("<submitted>"), kCarlaEntry("<carla's entry>");
const Variant kPageKey("<page key>");              // the submitted basket and carla's entry as the pages key them
const Variant kTickedBox("<ticked box>");          // a form stream ticking that key
const Variant kCreatedHeader("<created header>");  // a recordset of the created basket's header

// The tests fill this by position in brace lists, so the order of the fields matters and a new one
// belongs at the end with a default. An operation that sets a late field such as freshBaskets has
// to give the ones before it, if only as empty braces.
struct Operation {
  std::string progId, name;
  Arguments pattern;  // a call the operation would take, keys as placeholders
  // Each slot is tried with each hostile value while the other arguments keep the pattern's
  // values. An argument without a slot is never varied.
  std::vector<Slot> slots;
  // The tables a call that succeeds may change (none: it must change nothing).
  std::set<std::string> writes = {};
  // The slot whose value a success stores, and how to read it back from the baskets, the
  // arguments as the call left them and its result.
  std::optional<Slot> dataSlot = {};
  // Called only when dataSlot matches the varied slot, so an operation that sets dataSlot must set
  // this too; calling an empty std::function throws.
  std::function<Variant(const Baskets&, const Arguments&, const Variant&)> stored = {};
  bool freshBaskets = false;  // new baskets for each value: a success uses them up
};

// Replaces the placeholders of a pattern by the keys of real baskets, going into arrays and
// working on a copy, so the pattern serves again for the next value. With submitted basket 7 and
// entry 12 the page key becomes 7mtaalALmtaal12 and the ticked box chk123457mtaalALmtaal12=on. The
// created header's placeholder comes back unchanged, because runAll() has to open a recordset for
// it. Hostile values are put in after this step and are never taken for placeholders.
Variant resolved(const Variant& pattern, const Baskets& b) {
  if (pattern.isArray()) {
    VariantArray items = pattern.array();
    for (int32_t i = items.lowerBound(); i <= items.upperBound(); ++i) items.at(i) = resolved(items.at(i), b);
    return Variant(std::move(items));
  }
  if (!pattern.isText()) return pattern;
  const std::string key = std::to_string(b.submitted) + "mtaalALmtaal" + std::to_string(b.carlaEntry);
  const std::string placeholder = pattern.toText();
  if (placeholder == kCreated.toText()) return Variant(b.created);
  if (placeholder == kSubmitted.toText()) return Variant(b.submitted);
  if (placeholder == kCarlaEntry.toText()) return Variant(b.carlaEntry);
  if (placeholder == kPageKey.toText()) return Variant(key);
  if (placeholder == kTickedBox.toText()) return Variant("chk12345" + key + "=on");
  return pattern;
}

// The tables of a basket and its lines.
const std::set<std::string> kBasketTables = {
    "REQUISITIONHEADER",           "REQUISITIONLINE", "REQUISITIONLOG", "CURRENTHEADERS", "REQUISITIONPROPERTIES",
    "REQUISITIONHEADERPROPERTIES", "SQLITE_SEQUENCE"};
// Those and the approval trail.
const std::set<std::string> kWorkflowTables = {"REQUISITIONHEADER", "REQUISITIONLINE", "REQUISITIONLOG",
                                               "CURRENTHEADERS",    "APPROVALENTRY",   "APPROVALENTRYHISTORY",
                                               "TEMPREJECTEDLINE",  "SQLITE_SEQUENCE"};

Variant array(std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); }

// The contents of the requisition database: its tables, and per table the row count and a
// digest of the rows (in any order).
struct Fingerprint {
  // By upper-case table name: the number of rows, then the digest.
  std::map<std::string, std::pair<size_t, size_t>> tables;
  bool operator==(const Fingerprint&) const = default;
};

// Text for a failure message. A table whose rows changed but not their number still shows, as in
// REQUISITIONLINE (3 -> 3 rows), because the digests are compared as well.
std::string changedTables(const Fingerprint& before, const Fingerprint& after) {
  std::string out;
  for (const auto& [table, content] : before.tables) {
    auto found = after.tables.find(table);
    if (found == after.tables.end())
      out += " " + table + " (gone)";
    else if (found->second != content)
      out +=
          " " + table + " (" + std::to_string(content.first) + " -> " + std::to_string(found->second.first) + " rows)";
  }
  for (const auto& [table, content] : after.tables)
    if (!before.tables.contains(table)) out += " " + table + " (new)";
  return out;
}

// Whether the tables are the same, and only those of `writes` hold other rows.
bool onlyChanged(const Fingerprint& before, const Fingerprint& after, const std::set<std::string>& writes) {
  // Equal counts, together with the loop finding each earlier table again, mean that the set of
  // tables is the same. A dropped or added table therefore fails even when its name is in writes.
  if (before.tables.size() != after.tables.size()) return false;
  for (const auto& [table, content] : before.tables) {
    auto found = after.tables.find(table);
    if (found == after.tables.end()) return false;
    if (found->second != content && !writes.contains(table)) return false;
  }
  return true;
}

// A value kept as data reads back as given: a text to the byte, a number as its value.
void expectKept(const Variant& kept, const Variant& given) {
  if (given.isNull() || given.isEmpty() || (given.isText() && given.toText().empty())) {
    // Stored as Null.
    EXPECT_TRUE(kept.isNull() || (kept.isText() && kept.toText().empty())) << kept.toText();
  } else if (given.isText()) {
    EXPECT_EQ(kept.isNull() ? std::string("(Null)") : kept.toText(), given.toText());
  } else if (!given.isArray()) {
    // A number may have gone into a text column, so equal text counts as kept as well: 2.5 may
    // come back as the text 2.5. An array has no single stored form to compare and passes without
    // a check.
    EXPECT_TRUE(kept.equals(given) || kept.toText() == given.toText()) << kept.toText() << " for " << given.toText();
  }
}

// The name alone, since a value may be 100000 characters long or hold control bytes that would
// spoil the trace.
std::string shown(const Hostile& hostile) { return hostile.name; }

// Each test describes its operations as data and hands them to runAll(), which makes baskets,
// builds the arguments and puts one hostile value into one slot. callOnce() then makes the call
// between two fingerprints of the database and judges it by their difference. The hand-over test
// has no arguments to vary, so it drives callOnce() itself.
class HostileInput : public testing::WorkflowSite {
 protected:
  void SetUp() override {
    WorkflowSite::SetUp();
    // A skip in the base set-up only returns from that method, so this one has to stop by itself
    // before it uses the site.
    if (IsSkipped()) return;
    reading_ = db::Connection::create();
    reading_->Open(requisitionDb());
  }
  void TearDown() override {
    // Null when the set-up was skipped. The connection is closed while the site still exists,
    // before the base takes it down.
    if (reading_) reading_->Close();
    WorkflowSite::TearDown();
  }

  // Reads through reading_, which the operations under test do not use, so the picture does not
  // depend on the connection a call worked on.
  Fingerprint fingerprint() {
    // The SQLite list keeps the internal tables, so SQLITE_SEQUENCE shows up when an autoincrement
    // key is handed out. That is why the sets of permitted tables name it; with the other provider
    // the entry matches nothing.
    const std::string tableList =
        GetParam() == testing::DbProvider::SQLite
            ? "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"
            : "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() ORDER BY 1";
    std::vector<std::string> names;
    for (auto rs = reading_->Execute(tableList); !rs->Eof(); rs->MoveNext())
      names.push_back(rs->Fields()[0].Value().toText());
    Fingerprint print;
    for (const std::string& table : names) {
      std::vector<std::string> lines;
      for (auto rs = reading_->Execute("SELECT * FROM " + table); !rs->Eof(); rs->MoveNext()) {
        std::string line;
        for (int32_t i = 0; i < rs->Fields().Count(); ++i) {
          const Variant value = rs->Fields()[i].Value();
          // The leading byte separates the columns, and the type name keeps values of different
          // types but equal text apart. Null has a form without a colon, so it cannot be confused
          // with the text N.
          line += value.isNull() ? std::string("\x01N") : "\x01" + value.typeName() + ":" + value.toText();
        }
        lines.push_back(std::move(line));
      }
      // The query gives no order and the digest depends on it, so without sorting, the same rows
      // could look changed.
      std::sort(lines.begin(), lines.end());
      // Starts from the row count and folds in one hash per row, wrapping on overflow. For two
      // rows the first step is 2000006 xor the first hash. Multiplying between the steps keeps two
      // equal rows from cancelling out as they would in a plain xor. std::hash need only be stable
      // within one run of the program, which is enough because both fingerprints are taken in the
      // same run.
      size_t digest = lines.size();
      for (const std::string& line : lines) digest = digest * 1000003u ^ std::hash<std::string>{}(line);
      // Upper case makes the names match the sets of permitted tables whichever case the provider
      // reports.
      print.tables[upperCase(table)] = {lines.size(), digest};
    }
    return print;
  }

  // Files named after the marker, or a drive folder, anywhere but inside the site.
  std::vector<std::string> filesOutsideSite() {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    const fs::path site(site_->path());
    // The places where the path values could end up: two levels above the site or the working
    // folder's own entries, /tmp, and the root. Only direct entries are looked at, and these
    // folders must hold no matching name before the run either.
    std::vector<fs::path> folders = {site.parent_path(), site.parent_path().parent_path(), fs::current_path(), "/tmp",
                                     "/"};
    for (const fs::path& folder : folders) {
      std::error_code ec;
      // With the error code a folder that cannot be opened gives an empty iteration instead of an
      // exception.
      for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // A search within the name, not a comparison: where the backslash is an ordinary
        // character, a path such as c:\hostile-escape becomes a single file name that contains the
        // marker.
        if (name.find(kEscapeMarker) != std::string::npos || name.find("c:") != std::string::npos)
          found.push_back(entry.path().string());
      }
    }
    return found;
  }

  Variant headerRemark(int32_t id) {
    return scalar("SELECT REMARK FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id));
  }
  Variant lineRemark(int32_t id, int32_t line) {
    return scalar("SELECT LINEREMARK FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
                  " AND REQUISITIONLINENUMBER = " + std::to_string(line));
  }

  // The header as a submission hands it on: writable, read on a connection of its own.
  Variant headerRow(int32_t id) {
    auto connection = db::Connection::create();
    connection->Open(requisitionDb());
    db::RecordsetPtr rs = db::Recordset::create();
    rs->Open("SELECT * FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id), connection,
             db::ado::adOpenKeyset, db::ado::adLockOptimistic, db::ado::adCmdText);
    return Variant(rs);
  }

  // Who was handed carla's entry of the submitted basket (Empty: nobody).
  Variant handedTo(const Baskets& b) {
    return scalar("SELECT USERID FROM APPROVALENTRY WHERE FROMUSERID = 'carla' AND REQUISITIONID = " +
                  std::to_string(b.submitted));
  }

  // CreateHeaderWH of either class, for alice, with a remark.
  Operation createHeaderOf(const std::string& progId) {
    // The fourth argument goes in as 0 and the call leaves the new basket's id in it, which is how
    // the remark is found again. The last function captures the fixture, so the operation must not
    // outlive the test.
    return {progId,
            "CreateHeaderWH",
            {Variant("alice"), array({Variant("REMARK")}), array({Variant("x")}), Variant(0), Variant("")},
            {{0}, {1}, {2}, {1, 0}, {2, 0}},
            kBasketTables,
            Slot{2, 0},
            [this](const Baskets&, const Arguments& args, const Variant&) { return headerRemark(args[3].toInt32()); }};
  }

  // A new basket of alice's with one line of product 100. (The fixture's basket() would negate
  // the product ids that hostile adds left, INT32_MIN among them.)
  int32_t newBasket() {
    // Without a current basket the add opens a new one instead of adding a line to the last. The
    // second delete keeps the new basket from being the current one when the operation under test
    // runs.
    execute("DELETE FROM CURRENTHEADERS");
    Variant key = writer()->invoke("AddToRequisitionWH", {Variant("alice"), Variant(100), Variant(1)});
    execute("DELETE FROM CURRENTHEADERS");
    return key.as<Dictionary>()->Item("REQUISITIONID").toInt32();
  }

  Baskets baskets() {
    Baskets b;
    b.created = newBasket();
    b.submitted = newBasket();
    // carla's entry comes into being with the submission, so its id is looked up only afterwards.
    submit("alice", {b.submitted});
    b.carlaEntry = approvalId(b.submitted, "carla");
    mails();
    return b;
  }

  // Each hostile value in each slot of each operation, on baskets of the operation's own.
  void runAll(const std::vector<Operation>& operations) {
    const std::vector<Hostile> values = hostileValues();
    for (const Operation& operation : operations) {
      // One pair of baskets serves all values of an operation. This works because callOnce()
      // checks that a failed call changed nothing, and operations whose success would use the
      // baskets up ask for fresh ones below.
      Baskets b = baskets();
      for (const Slot& slot : operation.slots) {
        for (const Hostile& hostile : values) {
          if (operation.freshBaskets) b = baskets();
          SCOPED_TRACE(operation.name + " argument " + std::to_string(slot.argument) +
                       (slot.element < 0 ? "" : " element " + std::to_string(slot.element)) + " = " + shown(hostile));
          // Built anew for each value, because a call may write to its arguments, as
          // CreateHeaderWH does with the id, and because the created header needs a newly opened
          // recordset.
          Arguments args;
          for (const Variant& argument : operation.pattern)
            args.push_back(argument.isText() && argument.toText() == kCreatedHeader.toText() ? headerRow(b.created)
                                                                                             : resolved(argument, b));
          if (slot.element < 0) {
            args[slot.argument] = hostile.value;
          } else {
            // The array is already resolved, so its other elements are valid and only this one is
            // hostile.
            Variant& list = args[slot.argument];
            list.array().at(slot.element) = hostile.value;
          }
          // callOnce() handles what the operation throws. This catches errors of the checks around
          // it, such as a fingerprint or a read-back that fails, and lets the walk go on to the
          // next value.
          try {
            callOnce(operation, b, slot, hostile.value, args);
          } catch (const std::exception& e) {
            ADD_FAILURE() << "raised around the call: " << e.what();
          }
          // A failed ASSERT leaves only callOnce(), so the loops have to be stopped here.
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }

  // Makes one call and judges it. After an error of the system the database must be exactly as
  // before, the tables in writes included. After a success only those tables may differ, and if
  // the hostile value went into the data slot it must read back as given. A success that changes
  // nothing counts as a refusal and needs no read-back.
  void callOnce(const Operation& operation, const Baskets& b, const Slot& slot, const Variant& value, Arguments& args) {
    const Fingerprint before = fingerprint();
    std::optional<AutomationError> error;
    Variant result;
    try {
      // A new object for each call, so that nothing an earlier value left in an object can
      // influence this one.
      auto object = std::dynamic_pointer_cast<AutomationObject>(CreateObject(operation.progId));
      ASSERT_TRUE(object);
      result = object->invoke(operation.name, args);
    } catch (const AutomationError& e) {
      error = e;
    } catch (const std::exception& e) {
      // The failure is recorded but error stays empty, so the tables are then judged by the rule
      // for a success.
      ADD_FAILURE() << "not an error of the system: " << e.what();
    }
    const Fingerprint after = fingerprint();
    if (error) {
      EXPECT_NE(error->number(), 0) << error->description();
      EXPECT_FALSE(error->source().empty()) << error->description();
      EXPECT_TRUE(before == after) << "failed (" << error->description().substr(0, 300)
                                   << ") and changed:" << changedTables(before, after);
    } else if (!(before == after)) {
      EXPECT_TRUE(onlyChanged(before, after, operation.writes))
          << "succeeded and changed:" << changedTables(before, after);
      // Argument and element must both match: with the value in another slot, the stored field
      // holds the pattern's ordinary value and there is nothing to compare.
      if (operation.dataSlot && operation.dataSlot->argument == slot.argument &&
          operation.dataSlot->element == slot.element)
        expectKept(operation.stored(b, args, result), value);
    }
    // Checked after each call, whether it failed or succeeded.
    EXPECT_EQ(filesOutsideSite(), std::vector<std::string>{});
  }

  db::ConnectionPtr reading_;
};

Variant text(const std::string& s) { return Variant(s); }
Variant number(int32_t i) { return Variant(i); }
const Variant kNone;

TEST_P(HostileInput, RequisitionTBaskets) {
  const std::string T = records::kRequisitionTProgId;
  const Variant remark = array({text("REMARK")}), lineRemarkField = array({text("LINEREMARK")}), x = array({text("x")});
  auto createdRemark = [this](const Baskets& b, const Arguments&, const Variant&) { return headerRemark(b.created); };
  auto createdLineRemark = [this](const Baskets& b, const Arguments&, const Variant&) {
    return lineRemark(b.created, 1);
  };
  auto addedLineRemark = [this](const Baskets&, const Arguments&, const Variant& key) {
    const DictionaryPtr line = key.as<Dictionary>();
    return lineRemark(line->Item("REQUISITIONID").toInt32(), line->Item("REQUISITIONLINENUMBER").toInt32());
  };
  // Many operations appear twice. As bob, who does not own the basket, the key arguments are
  // varied and no change is permitted, so a hostile key can neither reach the basket nor use it
  // up. As alice the user and the data are varied, with the permitted tables listed. Her deletes
  // name the prefix XX where the basket has AL, so they too must leave the basket in place.
  runAll({
      createHeaderOf(T),
      {T, "UpdateHeaderWH", {text("bob"), kCreated, text("AL"), remark, x}, {{1}, {2}}},
      {T,
       "UpdateHeaderWH",
       {text("alice"), kCreated, text("AL"), remark, x},
       {{0}, {3}, {4}, {3, 0}, {4, 0}},
       {"REQUISITIONHEADER"},
       Slot{4, 0},
       createdRemark},
      {T,
       "CreateLineWH",
       {text("alice"), array({text("LINEQUANTITY"), text("LINEREMARK")}), array({number(1), text("x")}), kCreated,
        text("AL")},
       {{0}, {1}, {2}, {1, 0}, {2, 1}, {3}, {4}},
       kBasketTables,
       Slot{2, 1},
       addedLineRemark},
      {T, "UpdateLineWH", {text("bob"), kCreated, text("AL"), number(1), lineRemarkField, x}, {{1}, {2}, {3}}},
      {T,
       "UpdateLineWH",
       {text("alice"), kCreated, text("AL"), number(1), lineRemarkField, x},
       {{0}, {4}, {5}, {4, 0}, {5, 0}},
       {"REQUISITIONLINE"},
       Slot{5, 0},
       createdLineRemark},
      {T, "UpdateLineAddress", {number(0)}, {{0}}},
      {T,
       "AddToRequisitionWH",
       {text("alice"), number(100), number(1), array({number(1)}), x, array({number(0)}), array({text("P")})},
       {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {3, 0}, {6, 0}},
       kBasketTables},
      {T, "AddToSpecificRequisitionWH", {text("bob"), kCreated, text("AL"), number(100), number(1)}, {{1}, {2}}},
      {T,
       "AddToSpecificRequisitionWH",
       {text("alice"), kCreated, text("AL"), number(100), number(1)},
       {{0}, {3}, {4}},
       kBasketTables},
      {T,
       "CopyRequisitionWH",
       {text("bob"), kCreated, text("AL"), number(1), number(1), number(0), Variant(true), kNone},
       {{1}, {2}}},
      {T,
       "CopyRequisitionWH",
       {text("alice"), kCreated, text("AL"), number(1), number(1), number(0), Variant(true), kNone},
       {{0}, {3}, {4}, {5}, {6}},
       kBasketTables},
      {T, "DeleteHeaderWH", {text("bob"), kCreated, text("AL")}, {{1}, {2}}},
      {T, "DeleteHeaderWH", {text("alice"), kCreated, text("XX")}, {{0}}},
      {T, "DeleteLineRangeWH", {text("bob"), kCreated, text("AL"), number(1), number(1)}, {{1}, {2}, {3}, {4}}},
      {T, "DeleteLineRangeWH", {text("alice"), kCreated, text("XX"), number(1), number(1)}, {{0}}},
      {T, "DeleteLineWH", {text("bob"), kCreated, text("AL"), number(1)}, {{1}, {2}, {3}}},
      {T, "DeleteLineWH", {text("alice"), kCreated, text("XX"), number(1)}, {{0}}},
      {T, "DeleteRequisitionsWH", {text("bob"), array({kCreated}), kNone, kNone}, {{1}, {1, 0}}},
      {T, "DeleteRequisitionsWH", {text("alice"), array({kSubmitted}), kNone, kNone}, {{0}}},
      {T, "DeleteAttachment", {text("alice"), kCreated, text("AL"), number(1), number(1)}, {{0}, {1}, {2}, {3}, {4}}},
      {T, "CreateRequisitionHeaderWH", {Variant::nothing(), text("alice")}, {{0}, {1}}},
  });
}

// Calls that succeed with the value move the baskets on: each value gets baskets of its own.
TEST_P(HostileInput, RequisitionTTransitions) {
  const std::string T = records::kRequisitionTProgId;
  // Empty when the entry was not handed on; otherwise the user now holding it, which must be the
  // value given.
  auto handedOver = [this](const Baskets& b, const Arguments&, const Variant&) { return handedTo(b); };
  // These calls are made with the right user and basket, so a harmless value lets them succeed.
  // The last true asks for fresh baskets, and the empty braces before it say that no stored value
  // is read back.
  runAll({
      {T,
       "TransferBasket",
       {text("carla"), kSubmitted, text("dmitri")},
       {{0}, {1}, {2}},
       kWorkflowTables,
       Slot{2},
       handedOver,
       true},
      {T,
       "UpdateHoldBasketWH",
       {Variant(true), kSubmitted, text("carla")},
       {{0}, {1}, {2}},
       kWorkflowTables,
       {},
       {},
       true},
      {T,
       "UpdateBasketApprovalEntryWH",
       {kSubmitted, text("AL"), kCarlaEntry, text("carla"), number(22), text("ok")},
       {{5}},
       kWorkflowTables,
       {},
       {},
       true},
      {T,
       "CallHandleHeaderTransitionWH",
       {text("alice"), kCreatedHeader, number(21), number(22), number(22), text("Main Office"), Variant::nothing(),
        Variant::nothing()},
       {{0}, {2}, {3}, {4}, {5}, {6}, {7}},
       kWorkflowTables,
       {},
       {},
       true},
  });
}

TEST_P(HostileInput, RequisitionTWorkflow) {
  const std::string T = records::kRequisitionTProgId;
  const Variant noUser = array({text("nobody")}), userKey = array({text("USERID")});
  // The counterpart of the transitions test: the patterns pair a basket with a user or state that
  // does not fit, so the calls must change nothing and the baskets can be shared by all values.
  // AddAdHocApprover is the exception and may add to ADHOCAPPROVER.
  runAll({
      {T,
       "UpdateBasketApprovalEntryWH",
       {kSubmitted, text("AL"), kCarlaEntry, text("bob"), number(22), text("ok")},
       {{0}, {1}, {2}, {3}, {4}}},
      {T, "TransferBasket", {text("alice"), kSubmitted, text("bob")}, {{0}, {1}, {2}}},
      {T, "UpdateHoldBasketWH", {Variant(true), kCreated, text("bob")}, {{0}, {1}}},
      {T, "UpdateHoldBasketWH", {Variant(true), kCreated, text("alice")}, {{2}}},
      {T, "SetLineStateWH", {text("alice"), kCreated, text("AL"), number(1), number(22)}, {{0}, {1}, {2}, {3}, {4}}},
      {T,
       "CallHandleHeaderTransitionWH",
       {text("alice"), Variant::nothing(), number(21), number(22), number(0), text("Main Office"), Variant::nothing(),
        Variant::nothing()},
       {{0}, {1}, {2}, {3}, {4}, {5}}},
      {T, "WithdrawRequisitionsWH", {text("bob"), array({kSubmitted}), kNone, kNone}, {{1}, {1, 0}}},
      {T, "WithdrawRequisitionsWH", {text("alice"), array({kSubmitted}), kNone, kNone}, {{0}}},
      {T, "CancelRequisitionsWH", {text("bob"), array({kSubmitted}), kNone, kNone}, {{1}, {1, 0}}},
      {T, "CancelRequisitionsWH", {text("alice"), array({kSubmitted}), kNone, kNone}, {{0}}},
      {T, "DeleteAdHocApprover", {kCreated, number(1), text("bob")}, {{0}, {1}, {2}}},
      {T,
       "AddAdHocApprover",
       {array({text("REQUISITIONID"), text("REVISION"), text("APPROVERID"), text("NOTE"), text("SEQUENCENUMBER"),
               text("PARALLELAPPROVER")}),
        array({kSubmitted, number(99), text("bob"), text(""), text("X5"), number(0)})},
       {{0}, {1}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 4}, {1, 5}},
       {"ADHOCAPPROVER"}},
      {T, "addApproversToList", {kCreated, number(1), text("AL"), text("alice")}, {{0}, {1}, {2}, {3}}},
      {T, "SendBasketsWH", {array({kCreated})}, {{0}, {0, 0}}},
      {T, "CloseRequisitionsWH", {text("2000-01-01"), text("alice"), kNone}, {{0}, {1}, {2}}},
      {T, "checkmails", {text("main")}, {{0}}},
      {T, "IReferentialIntegrity_BeforeDelete", {text("USERID"), userKey, noUser}, {{0}, {1}, {2}, {1, 0}, {2, 0}}},
      {T, "IReferentialIntegrity_Exists", {text("USERID"), userKey, noUser}, {{0}, {1}, {2}, {1, 0}, {2, 0}}},
  });
}

TEST_P(HostileInput, Requisition) {
  const std::string R = records::kRequisitionProgId;
  const Variant remark = array({text("REMARK")}), x = array({text("x")});
  // Here the new basket's id is the call's result, not one of its arguments as in
  // createHeaderOf().
  auto resultRemark = [this](const Baskets&, const Arguments&, const Variant& id) {
    return headerRemark(id.toInt32());
  };
  // Most of these only read or are refused, and having no table listed makes any change a failure.
  // ApproveRequisitionsWH is split: bob with alice's basket for the basket slots, and basket 0 for
  // the user slot, so that no value approves a real basket.
  runAll({
      {R, "ApproveRequisitionsWH", {text("bob"), array({kCreated})}, {{1}, {1, 0}}},
      {R, "ApproveRequisitionsWH", {text("alice"), array({number(0)})}, {{0}}},
      createHeaderOf(R),
      {R,
       "CreateHeaderFromAspWH",
       {text("alice"), remark, x},
       {{0}, {1}, {2}, {1, 0}, {2, 0}},
       kBasketTables,
       Slot{2, 0},
       resultRemark},
      {R, "ApproveLinesWH", {text("alice"), kSubmitted}, {{0}, {1}}},
      {R, "SimulateBasketWH", {text("alice"), kCreated, text("AL"), kNone}, {{0}, {1}, {2}}},
      {R, "GetBasketApprovalStatusAndHoldValue", {text("alice"), kCreated, kNone}, {{0}, {1}}},
      {R, "GetDBLinkLabelCode", {text("x")}, {{0}}},
      {R, "getRequisitionerID", {kCreated, text("AL")}, {{0}, {1}}},
      {R, "readRequisitionType", {kCreated}, {{0}}},
      {R, "getBasketStatusWH", {array({kCreated}), number(21), kNone, kNone}, {{0}, {0, 0}, {1}}},
      {R, "getCreateCurrentHeaderWH", {text("bob"), kCreated}, {{1}}},
      {R, "getCurrentHeaderWH", {text("alice")}, {{0}}},
      {R, "GetStockLookUPWH", {text("P-100"), text("EA"), text("W1")}, {{0}, {1}, {2}}},
      {R, "ShowWarehouseDetailsWH", {text("WO1"), number(1), text("EA"), number(1)}, {{0}, {1}, {2}, {3}}},
      {R, "getRushOrNot", {kCreated, number(1)}, {{0}, {1}}},
      {R, "FetchUpdateBasketApprovalEntriesWH", {kTickedBox, text("bob"), text("approve")}, {{0}, {1}, {2}}},
      {R, "GetSMTPDropDirectory", {text("main")}, {{0}}},
      {R, "GetReqLineProperties", {text("PPE")}, {{0}}},
      {R, "getTandrelAddressID", {text("alice")}, {{0}}},
      {R,
       "deleteAttachmentsWH",
       {text("alice"), kCreated, text("AL"), number(1), array({number(1)})},
       {{0}, {1}, {2}, {3}, {4}, {4, 0}}},
      {R, "UpdateAttachmentsWH", {array({number(1)}), array({number(2)})}, {{0}, {1}, {0, 0}, {1, 0}}},
      {R,
       "UpdateTempRejectedLines",
       {text("bob"), kSubmitted, array({number(1)}), kNone},
       {{0}, {1}, {2}, {2, 0}, {3}},
       {"TEMPREJECTEDLINE"}},
      {R, "getApprovalChainForDisplay", {Variant::nothing(), Variant::nothing(), kNone}, {{0}, {1}, {2}}},
      {R, "SimulateWithAdHoc", {text("alice"), kCreated, kNone, number(1)}, {{0}, {1}, {3}}},
      {R, "SendAppprovalReminderWH", {kCreated}, {{0}}, {"APPROVALENTRY"}},
      {R,
       "ApproveRejectandOnHoldRequisitions",
       {text("bob"), array({kPageKey}), text("Approve")},
       {{0}, {1}, {1, 0}, {2}}},
  });
}

// The hand-over job takes no arguments: what it reads is stored, here the id of the substitute
// of an absent approver whose entry is overdue.
TEST_P(HostileInput, TransferApprovalEntriesToHostileSubstitutes) {
  // Already quoted for the update below. Midnight of the day before is past at whatever time the
  // test runs.
  const std::string yesterday = "'" + sys::formatDateOnly(DateValue{sys::today().days - 1}) + " 00:00:00'";
  // With no pattern and no slots runAll() would never call this. Slot{0} names no real argument;
  // it only has to equal the slot passed to callOnce() below, so that the read-back of the
  // substitute takes place.
  const Operation job{records::kTransferApprovalEntriesProgId,
                      "run",
                      {},
                      {},
                      kWorkflowTables,
                      Slot{0},
                      [this](const Baskets& b, const Arguments&, const Variant&) { return handedTo(b); }};
  std::vector<Hostile> substitutes = hostileValues();
  // First one the job does hand over to.
  substitutes.insert(substitutes.begin(), {"a known user", Variant("fatima")});
  for (const Hostile& hostile : substitutes) {
    // The suite's own SQL helper cannot carry a NUL.
    if (!hostile.value.isText() || hostile.value.toText().find('\0') != std::string::npos) continue;
    SCOPED_TRACE("run with carla's substitute = " + hostile.name);
    // Undone before the new baskets are submitted, so that carla is present and the new entry is
    // opened in her name, not affected by the last round's substitute.
    executeSuite("UPDATE SUITEUSER SET OUTOFOFFICE = 0, SUBSTITUTE = NULL WHERE USERID = 'carla'");
    const Baskets b = baskets();
    execute("UPDATE APPROVALENTRY SET ENDDATE = " + yesterday + " WHERE APPROVALID = " + std::to_string(b.carlaEntry));
    // Doubling the quotes stores the value unchanged, O'Brien being written as 'O''Brien'. The
    // hostile text thus reaches the job as stored data and not through this statement.
    executeSuite("UPDATE SUITEUSER SET OUTOFOFFICE = 1, SUBSTITUTE = '" +
                 replaceAll(hostile.value.toText(), "'", "''") + "' WHERE USERID = 'carla'");
    Arguments none;
    callOnce(job, b, Slot{0}, hostile.value, none);
    if (hostile.name == "a known user") {
      // Proves that the set-up leads to a hand-over at all. Without it the later rounds could pass
      // merely because the job found nothing to do, so a failure here ends the test.
      ASSERT_EQ(handedTo(b).toText(), "fatima");
    }
  }
}

STOVIAL_WORKFLOW_PROVIDERS(HostileInput);

}  // namespace
}  // namespace stovial::workflow
