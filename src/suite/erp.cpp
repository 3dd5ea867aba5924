// The ERP stand-in: back ends, warehouse orders with positions and stock per warehouse and item,
// in the suite database; the stand-ins cast no votes.
//
// A create request behaves as an outside system's does: its order and positions are stored in
// one transaction of the ERP's own on the suite database (never the caller's), all of them or
// none, and its order number is taken in that transaction under a lock every process shares, so
// no number is given twice. A refused create (an answer with errors) stores nothing, neither the
// order nor any position; only its number is used up. A real adapter must confirm that contract
// of its back end, as the send road relies on it.
//
// Failure injection: a test asks for the next calls of its own thread (erpFailNextCall, ...), or
// `stovial erp inject` leaves an injection for the site, one file under erp-injections/ taken by
// the first call of any process that removes it.
#include "suite/interfaces/erp.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/automation.h"
#include "platform/dictionary.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "suite/call_rows.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

namespace fs = std::filesystem;

// Answers late-bound ERP calls from tables of the suite database, through a back-end selector, an
// order wrapper, a stock lookup and a Java-like date. A caller starts a wrapper with a component
// id, fills a key-field object obtained from it, adds that object back and then asks for a size;
// the size call does the work, and the row and error getters read the stored result. ErpSession
// holds the bound back end and the error list of one wrapper. Most members first pass
// checkInjected, which may delay or fail them, and a create request also takes a create fault. The
// free functions at the end leave and clear injections and read or change stored positions.
constexpr int32_t kErpFailure = static_cast<int32_t>(0x80040480);
// The call's connection broke before the answer came (the remote procedure call failed).
constexpr int32_t kConnectionLost = static_cast<int32_t>(0x800706BE);
constexpr const char* kSource = "Stovial ERP stand-in";
constexpr const char* kInjectionFolder = "erp-injections";
// The lock of the order numbers, shared by every process on the suite database.
constexpr const char* kOrderNumberLock = "Stovial ERP order number";
// Longest delay the text form of an injection accepts, one minute; parseInjection refuses anything
// above it.
constexpr int32_t kMaxDelayMs = 60000;

// Null and empty both become empty text, so callers have a single case to test for.
std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }

[[noreturn]] void raiseConnectionLost() {
  throw AutomationError(kConnectionLost, kSource,
                        "The connection to the ERP was lost before it answered the request (injected)");
}

// ---- Failure injection ----------------------------------------------------------------------

// What the next create request does instead of its ordinary answer.
enum class CreateFault { None, NoRows, AnswerNothing, FailWhileStoring, LoseAnswer };

// One injection in its text form: "fail MEMBER", "delay MEMBER MILLISECONDS", "no-rows",
// "answer-nothing", "fail-storing" or "lose-answer".
struct Injection {
  // The kind decides which fields count: member for the two call kinds, milliseconds for a delay
  // only, create for a create fault only.
  enum class Kind { FailCall, DelayCall, Create } kind = Kind::Create;
  std::string member;  // lower case
  int32_t milliseconds = 0;
  CreateFault create = CreateFault::None;
};

// None has no entry here, because parseInjection takes a create fault still at None as the sign of
// an unknown word.
const std::pair<const char*, CreateFault> kCreateFaults[] = {{"no-rows", CreateFault::NoRows},
                                                             {"answer-nothing", CreateFault::AnswerNothing},
                                                             {"fail-storing", CreateFault::FailWhileStoring},
                                                             {"lose-answer", CreateFault::LoseAnswer}};

// One list serves two purposes: it generates the members of the key-field object and lets
// knownMember accept them as injection targets. The field key is the name without its first three
// letters, so every entry has to begin with "set".
const std::vector<std::string>& orderKeySetters() {
  static const std::vector<std::string> names{"setOrderOrigin",
                                              "setOrder",
                                              "setSet",
                                              "setInventoryTransactionType",
                                              "setWarehousingOrderType",
                                              "setShipFromType",
                                              "setShipToType",
                                              "setShipFromCode",
                                              "setShipToCode",
                                              "setOffice",
                                              "setItem",
                                              "setPlannedStorageUnit",
                                              "setOrderedQuantityinStorageUnit",
                                              "setPlannedReceiptDate",
                                              "setPositionNumber",
                                              "setUnit"};
  return names;
}

// A member some ERP object answers, so that an injection for a misspelt one is refused.
bool knownMember(const std::string& member) {
  for (const TypeLibrary* library : {&selectorTypeLibrary(), &orderTypeLibrary(), &stockLookupTypeLibrary()})
    if (library->find(member)) return true;
  // The setters belong to the key-field object and not to a wrapper, so the type libraries above
  // do not cover them.
  for (const std::string& setter : orderKeySetters())
    if (equalsNoCase(setter, member)) return true;
  return false;
}

// Splits at blanks, tabs and line ends and yields no empty words: "delay  GetSizeShow 500"
// followed by a line end gives three words. std::exchange hands over the finished word and leaves
// an empty one for the next.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A single word has to be a create fault; with more words the second has to be a known member. An
// empty result means the text is no injection: erpInjectOnSite then writes nothing, and
// takeSiteInjection passes over the file and leaves it where it is.
std::optional<Injection> parseInjection(const std::vector<std::string>& words) {
  if (words.empty()) return std::nullopt;
  Injection injection;
  if (words.size() == 1) {
    for (const auto& [name, fault] : kCreateFaults)
      if (words[0] == name) injection.create = fault;
    if (injection.create == CreateFault::None) return std::nullopt;
    return injection;
  }
  if (!knownMember(words[1])) return std::nullopt;
  // Lower case here, because checkInjected compares with the lower-case name of the running
  // member.
  injection.member = lowerCase(words[1]);
  if (words[0] == "fail" && words.size() == 2) {
    injection.kind = Injection::Kind::FailCall;
    return injection;
  }
  double ms = 0;
  // The number is read as a double so that a fraction can be told apart: "500" passes, "0.5" fails
  // because its floor is 0, and "60001" is above the limit. The range is settled before the cast
  // to int32_t below, so the cast cannot overflow.
  if (words[0] != "delay" || words.size() != 3 || !parseNumber(words[2], ms) || ms != std::floor(ms) || ms < 0 ||
      ms > kMaxDelayMs)
    return std::nullopt;
  injection.kind = Injection::Kind::DelayCall;
  injection.milliseconds = static_cast<int32_t>(ms);
  return injection;
}

// What the tests of this thread asked of the next calls.
struct Injections {
  // As a set it holds a member once: asking twice before the member runs still fails only one
  // call.
  std::set<std::string> failingMembers;   // lower case
  std::map<std::string, int32_t> delays;  // lower case member: milliseconds
  // A single slot: a later request replaces an earlier one that no create has taken yet.
  CreateFault nextCreate = CreateFault::None;
};

// Every thread has its own pending set, so what one test thread asks for does not reach calls made
// on another thread. Injections that should cross threads or processes go through the site folder
// instead.
Injections& injections() {
  thread_local Injections pending;
  return pending;
}

// Takes the oldest injection left for the site that `wanted` accepts. Whoever removes its file
// has it, so each is taken once over all processes.
std::optional<Injection> takeSiteInjection(const std::string& folder,
                                           const std::function<bool(const Injection&)>& wanted) {
  if (folder.empty() || !files::FolderExists(folder)) return std::nullopt;
  // Age is read from the names alone: erpInjectOnSite starts each with a time stamp, and the files
  // are tried in the order the listing gives.
  for (const std::string& name : files::listFiles(folder)) {
    if (name.rfind('~', 0) == 0) continue;  // still being written
    std::string path = files::joinPath(folder, name);
    std::optional<Injection> injection;
    try {
      injection = parseInjection(wordsOf(files::readFile(path, 4096)));
    } catch (const AutomationError&) {
      continue;  // taken by another call meanwhile
    }
    std::error_code ec;
    // The order of the three tests matters. Removing the file is the claim, so it comes last, and
    // an injection meant for another member stays in the folder. fs::remove returns true only when
    // this call deleted the file; if another process was quicker it returns false, and the search
    // goes on with the next name.
    if (injection && wanted(*injection) && fs::remove(files::toPath(path), ec)) return injection;
  }
  return std::nullopt;
}

// Before a member runs: waits when a delay was asked for it, then raises when a failure was.
void checkInjected(const std::string& siteFolder, const std::string& member) {
  std::string key = lowerCase(member);
  // A site without a folder gives an empty path, for which takeSiteInjection finds nothing, so
  // only the thread's own injections apply.
  std::string folder = siteFolder.empty() ? "" : files::joinPath(siteFolder, kInjectionFolder);
  Injections& mine = injections();
  int32_t wait = 0;
  // The thread's own delay comes first; when there is one, the site is not searched for a delay
  // and its injection stays for a later call. The entry is erased before the wait, so it serves
  // one call.
  if (auto it = mine.delays.find(key); it != mine.delays.end()) {
    wait = it->second;
    mine.delays.erase(it);
  } else if (auto delay = takeSiteInjection(
                 folder, [&](const Injection& i) { return i.kind == Injection::Kind::DelayCall && i.member == key; })) {
    wait = delay->milliseconds;
  }
  if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  // erase returns how many entries it removed, so it tests and takes the failure in one step, and
  // the site is searched only when this thread had asked for none. With a delay and a failure both
  // pending for a member, the call first waits and then throws.
  if (mine.failingMembers.erase(key) > 0 || takeSiteInjection(folder, [&](const Injection& i) {
        return i.kind == Injection::Kind::FailCall && i.member == key;
      }))
    throw AutomationError(kErpFailure, kSource, "The ERP failed in " + member + " (injected)");
}

CreateFault takeCreateFaultFor(const std::string& siteFolder) {
  // exchange reads and clears the slot together, so the fault is used up by this create even if
  // the create throws later. A fault left on the site is looked for only when the thread has none.
  if (CreateFault fault = std::exchange(injections().nextCreate, CreateFault::None); fault != CreateFault::None)
    return fault;
  auto site = takeSiteInjection(files::joinPath(siteFolder, kInjectionFolder),
                                [](const Injection& i) { return i.kind == Injection::Kind::Create; });
  return site ? site->create : CreateFault::None;
}

// ---- Late-bound objects ---------------------------------------------------------------------

class Backend : public AutomationObject {
 public:
  Backend(std::string type, std::string componentId, int32_t tqsId)
      : type_(std::move(type)), properties_(Collection::create()), tqsId_(tqsId) {
    properties_->Add(Variant(std::move(componentId)), "componentid");
  }
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Tolvard.Backend");
      lib.add(bindMethod("BackendType", &Backend::BackendType, {}));
      lib.add(bindMethod("BackendProperties", &Backend::BackendProperties, {}));
      lib.add(bindMethod("tqsid", &Backend::tqsid, {}));
      return lib;
    }();
    return &library;
  }
  std::string BackendType() { return type_; }
  // Hands out the collection itself and not a copy, so a change made through it is visible in
  // later calls on this object.
  Variant BackendProperties() { return Variant(std::static_pointer_cast<AutomationObject>(properties_)); }
  int32_t tqsid() { return tqsId_; }

 private:
  std::string type_;
  CollectionPtr properties_;
  int32_t tqsId_;
};

// The key fields of an order position or of a status query: every setter keeps its value.
class OrderKeyFields : public AutomationObject {
 public:
  explicit OrderKeyFields(std::string siteFolder) : siteFolder_(std::move(siteFolder)) {}
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Gantrex.PellaryOrder.KeyFields");
      // The members are generated from the list instead of being bound to C++ methods. Each
      // handler captures its own copy of the name, since the loop variable is gone by the time a
      // caller invokes it.
      for (const std::string& name : orderKeySetters()) {
        MethodInfo m;
        m.name = name;
        m.params.push_back(ParamInfo{"Value", "Variant", false, false});
        m.handler = [name](AutomationObject& self, Arguments& args) -> Variant {
          auto& keys = dynamic_cast<OrderKeyFields&>(self);
          // The injection check runs before the value is stored, so a setter that is made to fail
          // leaves the field as it was.
          checkInjected(keys.siteFolder_, name);
          // setShipFromCode stores under "shipfromcode". Lower case on both sides lets get() find
          // the field in whatever case it is asked, and setting a field again replaces its value.
          keys.values[lowerCase(name.substr(3))] = args.at(0);
          return Variant();
        };
        lib.add(std::move(m));
      }
      return lib;
    }();
    return &library;
  }
  // A field that was never set gives an empty Variant, which textOf turns into empty text; no
  // error is raised for it.
  Variant get(const std::string& key) const {
    auto it = values.find(lowerCase(key));
    return it == values.end() ? Variant() : it->second;
  }
  std::map<std::string, Variant> values;
  // The order text given through SetText; store() writes it with the position.
  std::string text;

 private:
  std::string siteFolder_;
};

// A result row: getters by name over fixed values.
class ResultRow : public AutomationObject {
 public:
  explicit ResultRow(std::map<std::string, Variant> values) : values_(std::move(values)) {}
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Gantrex.ResultRow");
      // The names cover the rows of creates, status queries and stock lookups together, so a row
      // usually holds only some of them. The value maps built further down have to spell their
      // keys exactly like these names, because the lookup in the handler is case-sensitive.
      for (const char* name : {"getOrder", "getPositionNumber", "getItem", "getAdvisedQuantity", "getReleasedQuantity",
                               "getPickedQuantity", "getApprovedQuantity", "getRejectedQuantity", "getShippedQuantity",
                               "getActualDeliveryDate", "getUnit", "GetLineStatus", "getWarehouse",
                               "getInventoryOnHand", "getNetQuantityAvailable", "getEconomicStock",
                               "getAllocatedInventory", "getInventoryOnHold", "getInventoryOnOrder"}) {
        MethodInfo m;
        m.name = name;
        std::string key = name;
        m.handler = [key](AutomationObject& self, Arguments&) -> Variant {
          auto& row = dynamic_cast<ResultRow&>(self);
          auto it = row.values_.find(key);
          // A getter that exists in the library but has no value in this row raises "member not
          // found": a row of a create holds the order and position number, so getItem fails on it.
          if (it == row.values_.end()) raiseRuntimeError(vberr::kMemberNotFound, key);
          return it->second;
        };
        lib.add(std::move(m));
      }
      return lib;
    }();
    return &library;
  }

 private:
  std::map<std::string, Variant> values_;
};

struct ErpError {
  // Positions count from 1; 0 marks an error that concerns the request as a whole.
  int16_t position = 0;
  std::string message;
};

// Rows count from 0, so with two rows the indexes 0 and 1 are valid and 2 raises "subscript out of
// range". Until the matching size call has run, the list is empty and every index raises.
Variant rowAt(const std::vector<std::shared_ptr<ResultRow>>& rows, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(rows.size())) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  return Variant(std::static_pointer_cast<AutomationObject>(rows[index]));
}

// Anything but a key-field object of the order wrapper raises a type mismatch; the result is
// therefore not null and callers use it without a test of their own.
std::shared_ptr<OrderKeyFields> keyFieldsOf(const Variant& v) {
  auto keys = v.isObject() ? v.as<OrderKeyFields>() : nullptr;
  if (!keys) raiseRuntimeError(vberr::kTypeMismatch, "key-field object");
  return keys;
}

// What the wrappers share: the bound back end and the errors of the last request.
class ErpSession {
 public:
  explicit ErpSession(SitePtr site) : site_(std::move(site)) {}

  // The fields are assigned only after the back end was found, so a failed start leaves an earlier
  // binding in place. The type is put in upper case because place() compares it with "VK5" letter
  // by letter.
  void start(const std::string& componentId) {
    auto found = readForCall(site_->suiteDatabase(), "SELECT BACKENDTYPE FROM ERPBACKEND WHERE COMPONENTID = ?",
                             {Variant(componentId)});
    if (found.rows.empty())
      throw AutomationError(kErpFailure, kSource, "No ERP back end has the component id " + componentId);
    componentId_ = componentId;
    type_ = upperCase(textOf(cell(found, 0, "BACKENDTYPE")));
  }
  // A filled component id is the mark of a started session; there is no separate flag.
  void requireStarted() const {
    if (componentId_.empty()) throw AutomationError(kErpFailure, kSource, "StartComponent was not called");
  }
  // The injections of this thread and of the site for `member`.
  void check(const std::string& member) const { checkInjected(site_->folder(), member); }
  CreateFault takeCreateFault() const { return takeCreateFaultFor(site_->folder()); }
  const std::string& siteFolder() const { return site_->folder(); }
  const std::string& database() const { return site_->suiteDatabase(); }
  db::QueryResult query(std::string_view sql, const std::vector<Variant>& params) {
    return runDetached(site_->suiteDatabase(), sql, params);
  }
  // An item counts as known when at least one stock row names it. Warehouses are judged the same
  // way but separately, so an item and a warehouse can both be known without a stock row that
  // joins them.
  bool knownItem(const std::string& item) {
    return !readForCall(site_->suiteDatabase(), "SELECT 1 AS FOUND FROM ERPSTOCK WHERE ITEM = ?", {Variant(item)})
                .rows.empty();
  }
  bool knownWarehouse(const std::string& warehouse) {
    return !readForCall(site_->suiteDatabase(), "SELECT 1 AS FOUND FROM ERPSTOCK WHERE WAREHOUSECODE = ?",
                        {Variant(warehouse)})
                .rows.empty();
  }
  // The injection check sits in here and in error(), so the wrappers must not add their own for
  // these two members; a single call would then go through it twice.
  int16_t errorSize() const {
    check("GetErrorSize");
    return static_cast<int16_t>(errors.size());
  }
  // The answer travels in position and message, which stay untouched when the index is out of
  // range; the returned Variant is empty.
  Variant error(int32_t index, int16_t& position, std::string& message) {
    check("GetError");
    if (index < 0 || index >= static_cast<int32_t>(errors.size())) raiseRuntimeError(vberr::kSubscriptOutOfRange);
    position = errors[index].position;
    message = errors[index].message;
    return Variant();
  }

  SitePtr site_;
  std::string componentId_, type_;
  std::vector<ErpError> errors;
};

// The next order number, taken in the transaction that stores the order, under its lock: one
// process after the other, and used up also by a request that keeps nothing.
int32_t takeOrderNumber(DetachedTransaction& transaction) {
  // The update raises and reads the counter in one statement. Only a table without a row falls
  // through to the insert, which starts the count at 1; the lock held by the caller's transaction
  // keeps two processes from both doing so.
  auto taken = transaction.run("UPDATE ERPORDERNUMBER SET LASTNUMBER = LASTNUMBER + 1 RETURNING LASTNUMBER");
  if (!taken.rows.empty()) return cell(taken, 0, "LASTNUMBER").toInt32();
  transaction.run("INSERT INTO ERPORDERNUMBER (LASTNUMBER) VALUES (1)");
  return 1;
}

// The key fields added serve two requests: all of them are the positions of a create, and the
// first alone names the position of a status query. A completed create is not repeated by this
// object, so a second order needs a new instance.
class PellaryOrder : public IPellaryOrder {
 public:
  explicit PellaryOrder(SitePtr site) : erp_(std::move(site)) {}

  Variant StartComponent(const std::string& componentId) override {
    enter("StartComponent");
    erp_.start(componentId);
    return Variant();
  }
  Variant KeyFieldObj() override {
    enter("KeyFieldObj");
    // The key object gets the site folder because its setters run the injection check themselves,
    // without going through this wrapper.
    return Variant(std::static_pointer_cast<AutomationObject>(std::make_shared<OrderKeyFields>(erp_.siteFolder())));
  }
  Variant AddKeyFields(Variant& keyFields) override {
    enter("AddKeyFields");
    // The wrapper shares the object with the caller, so fields set after adding still count until
    // the order is placed. The order of adding decides the position numbers, and an object added
    // twice makes two positions.
    positions_.push_back(keyFieldsOf(keyFields));
    return Variant();
  }
  Variant SetText(Variant& keyFields, const std::string& text) override {
    enter("SetText");
    keyFieldsOf(keyFields)->text = text;
    return Variant();
  }

  int32_t GetSizeCreate(Variant&) override {
    enter("GetSizeCreate");
    erp_.requireStarted();
    // The first size call is what sends the request; adding key fields only collects them. Without
    // placed_, asking for the size a second time would store a second order.
    if (!placed_) place();
    return static_cast<int32_t>(created_.size());
  }

  int16_t GetSizeShow() override {
    enter("GetSizeShow");
    erp_.requireStarted();
    if (!shown_) show();
    return static_cast<int16_t>(shownRows_.size());
  }

  int16_t GetErrorSize(const std::string&) override {
    // enter() is not used here because errorSize() makes the injection check itself; only the test
    // for a lost connection remains to be done.
    requireConnected();
    return erp_.errorSize();
  }
  Variant GetError(int32_t index, int16_t& position, std::string& message, std::string&, std::string&) override {
    requireConnected();
    return erp_.error(index, position, message);
  }
  Variant GetRecordsetCreate(int32_t index) override {
    enter("GetRecordsetCreate");
    return rowAt(created_, index);
  }
  Variant GetRecordsetShow(int32_t index) override {
    enter("GetRecordsetShow");
    return rowAt(shownRows_, index);
  }

 private:
  // The injection check comes first, so a delay or failure asked for this member is used up even
  // when the connection is already lost.
  void enter(const std::string& member) {
    erp_.check(member);
    requireConnected();
  }
  // A wrapper whose connection was lost answers nothing more.
  void requireConnected() const {
    if (lost_) raiseConnectionLost();
  }

  // Validates every position and numbers a result row per position; stores the order with its
  // positions only when no position is in error. The number and the order are one transaction
  // of the ERP's own: a failure on the way keeps nothing and answers nothing.
  void place() {
    if (erp_.type_ != "VK5")
      throw AutomationError(kErpFailure, kSource, "The back end " + erp_.componentId_ + " takes no orders");
    // Taken after the check of the back-end type, so a create turned away for its type leaves the
    // fault for a later one.
    CreateFault fault = erp_.takeCreateFault();
    if (fault == CreateFault::NoRows) {
      // The caller sees one error and no rows. This path ends before the transaction, so no order
      // number is used up.
      erp_.errors.push_back({0, "The ERP did not accept the request"});
      placed_ = true;
      return;
    }
    // Both size calls then answer 0, with no error to explain it. A request without positions goes
    // the same way, which also keeps the call of positions_.front() below from reaching an empty
    // vector.
    if (fault == CreateFault::AnswerNothing || positions_.empty()) {
      placed_ = true;
      return;
    }
    // The lookups run before the transaction with the shared lock is opened, so other processes do
    // not wait for them.
    std::vector<ErpError> errors = validate();
    DetachedTransaction transaction(erp_.database(), kOrderNumberLock);
    // The Order field of the first position is the prefix of the number: "SO" with a counter just
    // raised to 7 gives "SO100007". The fields of the later positions play no part in it.
    std::string number =
        textOf(positions_.front()->get("Order")) + std::to_string(100000 + takeOrderNumber(transaction));
    if (errors.empty()) store(transaction, number, fault == CreateFault::FailWhileStoring);
    // The commit runs with or without errors. For a refused request it keeps nothing but the
    // raised counter, which is why the next order gets a higher number.
    transaction.commit();
    // Set only after the commit. When storing throws, placed_ stays false and the next
    // GetSizeCreate tries again with a new number; an injected fault is already used up by then.
    placed_ = true;
    // At this point the order is stored, yet the caller gets an exception instead of its number.
    // Setting lost_ makes the later calls on this wrapper throw as well, so the outcome has to be
    // learned elsewhere, for example through erpOrderPositions.
    if (fault == CreateFault::LoseAnswer) {
      lost_ = true;
      raiseConnectionLost();
    }
    erp_.errors = std::move(errors);
    // A refused request also gets a number and one row per position, so the row count does not
    // show whether the order was stored; the error list does. The position numbers are text and
    // match those in the errors.
    for (size_t i = 0; i < positions_.size(); ++i)
      created_.push_back(std::make_shared<ResultRow>(std::map<std::string, Variant>{
          {"getOrder", Variant(number)}, {"getPositionNumber", Variant(std::to_string(i + 1))}}));
  }

  // The errors of the positions, in their order: unknown item or warehouse, no quantity above 0.
  std::vector<ErpError> validate() {
    std::vector<ErpError> errors;
    for (size_t i = 0; i < positions_.size(); ++i) {
      auto& p = *positions_[i];
      int16_t position = static_cast<int16_t>(i + 1);
      std::string item = trimBlanks(textOf(p.get("Item")));
      std::string warehouse = trimBlanks(textOf(p.get("ShipFromCode")));
      Variant quantity = p.get("OrderedQuantityinStorageUnit");
      // The three checks do not exclude one another, so a single position can add up to three
      // errors, all under its number.
      if (item.empty() || !erp_.knownItem(item)) errors.push_back({position, "Unknown item '" + item + "'"});
      if (warehouse.empty() || !erp_.knownWarehouse(warehouse))
        errors.push_back({position, "Unknown warehouse '" + warehouse + "'"});
      // The numeric test comes first so that the conversion runs only on something readable as a
      // number; "0" and "-2" pass it and are then refused for not being above 0.
      if (!quantity.isNumericText() || Variant(quantity).toDouble() <= 0)
        errors.push_back({position, "The quantity must be above 0"});
    }
    return errors;
  }

  void store(DetachedTransaction& transaction, const std::string& number, bool failAfterOrder) {
    transaction.run("INSERT INTO ERPORDER (ORDERNUMBER, COMPONENTID, ORDERDATE) VALUES (?, ?, ?)",
                    {Variant(number), Variant(erp_.componentId_), Variant(sys::formatDateOnly(sys::today()))});
    // Throws between the order and its positions, the point at which a half-stored order could
    // arise. The exception leaves place() before its commit.
    if (failAfterOrder)
      throw AutomationError(kErpFailure, kSource, "The ERP failed while storing the order " + number + " (injected)");
    for (size_t i = 0; i < positions_.size(); ++i) {
      auto& p = *positions_[i];
      Variant date = p.get("PlannedReceiptDate");
      // Only a date object of the kind registered below is used; text or a missing date is stored
      // as null.
      auto javaDate = date.isObject() ? date.as<IJavaDate>() : nullptr;
      // Each position starts at status 20. As show() counts work as done from 30 on, a new
      // position reports nothing picked or shipped until erpSetStatus raises it. Item and
      // warehouse are trimmed just as in validate(), so what was checked is what gets stored.
      transaction.run(
          "INSERT INTO ERPORDERPOSITION (ORDERNUMBER, POSITIONNUMBER, ITEM, QUANTITY, UNIT, WAREHOUSECODE, "
          "SHIPTOCODE, ORDERTYPE, PLANNEDRECEIPTDATE, ORDERTEXT, STATUS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 20)",
          {Variant(number), Variant(static_cast<int32_t>(i + 1)), Variant(trimBlanks(textOf(p.get("Item")))),
           Variant(p.get("OrderedQuantityinStorageUnit").toDouble()), Variant(textOf(p.get("PlannedStorageUnit"))),
           Variant(trimBlanks(textOf(p.get("ShipFromCode")))), Variant(textOf(p.get("ShipToCode"))),
           Variant(textOf(p.get("WarehousingOrderType"))),
           javaDate ? Variant(sys::formatDateOnly(javaDate->value())) : Variant::null(), Variant(p.text)});
    }
  }

  // The position the query names; none when the ERP does not know it.
  void show() {
    // Set before the query, so a position that is not found, or a query that throws, is not asked
    // for again; later size calls then answer 0.
    shown_ = true;
    if (positions_.empty()) return;
    // Only the key fields added first are used; further ones have no effect on a query.
    auto& key = *positions_.front();
    auto found = erp_.query(
        "SELECT P.ITEM, P.QUANTITY, P.UNIT, P.STATUS, P.STATUSDATE FROM ERPORDERPOSITION P JOIN ERPORDER O ON "
        "O.ORDERNUMBER = P.ORDERNUMBER WHERE P.ORDERNUMBER = ? AND P.POSITIONNUMBER = ?",
        {Variant(textOf(key.get("Order"))), Variant(key.get("PositionNumber").toInt32())});
    if (found.rows.empty()) return;
    int16_t status = cell(found, 0, "STATUS").toInt16();
    Variant quantity = Variant(cell(found, 0, "QUANTITY").toDouble());
    // A position is either open or fully done, with no partial amounts. A quantity of 12 at status
    // 20 reports 0 picked, approved and shipped; at status 30 each of them is 12, and the date of
    // the last status change is given as the delivery date.
    Variant done = status >= 30 ? quantity : Variant(0.0);
    shownRows_.push_back(std::make_shared<ResultRow>(std::map<std::string, Variant>{
        {"getItem", cell(found, 0, "ITEM")},
        {"getAdvisedQuantity", quantity},
        {"getReleasedQuantity", quantity},
        {"getPickedQuantity", done},
        {"getApprovedQuantity", done},
        {"getRejectedQuantity", Variant(0.0)},
        {"getShippedQuantity", done},
        {"getActualDeliveryDate", status >= 30 ? cell(found, 0, "STATUSDATE") : Variant::null()},
        {"getUnit", cell(found, 0, "UNIT")},
        {"GetLineStatus", Variant(status)}}));
  }

  ErpSession erp_;
  std::vector<std::shared_ptr<OrderKeyFields>> positions_;
  std::vector<std::shared_ptr<ResultRow>> created_, shownRows_;
  bool placed_ = false, shown_ = false, lost_ = false;
};

// The stock keys: setWarehouse, setItem, and on "VK5" setInventoryUnit.
class StockKeyFields : public AutomationObject {
 public:
  explicit StockKeyFields(bool vk5) : vk5_(vk5) {}
  const TypeLibrary* typeLibrary() const override {
    // Both member sets are built once and shared; the flag picks one per object. A late-bound
    // caller of the other kind therefore does not find setInventoryUnit at all.
    static const TypeLibrary vk5 = library(true), vk4 = library(false);
    return vk5_ ? &vk5 : &vk4;
  }
  Variant setWarehouse(const std::string& code) { return set(warehouse, code); }
  Variant setItem(const std::string& partNumber) { return set(item, partNumber); }
  Variant setInventoryUnit(const std::string& unitCode) { return set(unit, unitCode); }
  // An unset field differs from one set to empty text: run() leaves out the warehouse filter only
  // when the warehouse was never set.
  std::optional<std::string> warehouse, item, unit;

 private:
  static TypeLibrary library(bool vk5) {
    TypeLibrary lib(vk5 ? "Gantrex.PellaryStockLookup.KeyFields" : "Gantrev.PellaryStockLookupQuellor4.KeyFields");
    lib.add(bindMethod("setWarehouse", &StockKeyFields::setWarehouse, {"Warehouse"}));
    lib.add(bindMethod("setItem", &StockKeyFields::setItem, {"Item"}));
    if (vk5) lib.add(bindMethod("setInventoryUnit", &StockKeyFields::setInventoryUnit, {"Unit"}));
    return lib;
  }
  static Variant set(std::optional<std::string>& field, const std::string& value) {
    field = value;
    return Variant();
  }
  bool vk5_;
};

class StockLookup : public IStockLookup {
 public:
  StockLookup(SitePtr site, bool vk5) : erp_(std::move(site)), vk5_(vk5) {}

  Variant StartComponent(const std::string& componentId) override {
    erp_.check("StartComponent");
    erp_.start(componentId);
    return Variant();
  }
  Variant KeyFieldObj() override {
    erp_.check("KeyFieldObj");
    return Variant(std::static_pointer_cast<AutomationObject>(std::make_shared<StockKeyFields>(vk5_)));
  }
  Variant AddKeyFields(Variant& keyFields) override {
    erp_.check("AddKeyFields");
    // The last key object counts, where the order wrapper collects them all. A wrong argument
    // raises an error and also drops the key object added before.
    keys_ = keyFields.isObject() ? keyFields.as<StockKeyFields>() : nullptr;
    if (!keys_) raiseRuntimeError(vberr::kTypeMismatch, "key-field object");
    return Variant();
  }
  int16_t GetSizeShow() override {
    erp_.check("GetSizeShow");
    erp_.requireStarted();
    if (!queried_) run();
    return static_cast<int16_t>(rows_.size());
  }
  int16_t GetErrorSize(const std::string&) override { return erp_.errorSize(); }
  Variant GetError(int32_t index, int16_t& position, std::string& message, std::string&, std::string&) override {
    return erp_.error(index, position, message);
  }
  Variant GetRecordset(int32_t index) override {
    erp_.check("GetRecordset");
    return rowAt(rows_, index);
  }

 private:
  void run() {
    // Set first, so an unknown item adds its error once and not again with every size call.
    queried_ = true;
    // A missing key object and a missing item both become empty text and end in the unknown-item
    // error. Past that check keys_ is not null, which the warehouse test further down relies on.
    std::string item = keys_ && keys_->item ? trimBlanks(*keys_->item) : "";
    if (item.empty() || !erp_.knownItem(item)) {
      erp_.errors.push_back({0, "Unknown item '" + item + "'"});
      return;
    }
    std::string sql = "SELECT WAREHOUSECODE, ONHAND, ALLOCATED, ONHOLD, ONORDER FROM ERPSTOCK WHERE ITEM = ?";
    std::vector<Variant> params{Variant(item)};
    // Without a warehouse the answer has one row for every warehouse that stocks the item, ordered
    // by its code; a known item with no stock row in the warehouse asked for gives no rows and no
    // error.
    if (keys_->warehouse) {
      sql += " AND WAREHOUSECODE = ?";
      params.emplace_back(trimBlanks(*keys_->warehouse));
    }
    auto found = erp_.query(sql + " ORDER BY WAREHOUSECODE", params);
    for (size_t i = 0; i < found.rows.size(); ++i) {
      double onHand = cell(found, i, "ONHAND").toDouble(), allocated = cell(found, i, "ALLOCATED").toDouble(),
             onHold = cell(found, i, "ONHOLD").toDouble(), onOrder = cell(found, i, "ONORDER").toDouble();
      std::map<std::string, Variant> values{{"getWarehouse", cell(found, i, "WAREHOUSECODE")},
                                            {"getInventoryOnHand", Variant(onHand)}};
      // A VK5 row carries computed figures, the other kind the raw ones. With 100 on hand, 30
      // allocated, 10 on hold and 25 on order, the net quantity is 100 - 30 - 10 = 60 and the
      // economic stock 60 + 25 = 85.
      if (vk5_) {
        values["getNetQuantityAvailable"] = Variant(onHand - allocated - onHold);
        values["getEconomicStock"] = Variant(onHand - allocated - onHold + onOrder);
      } else {
        values["getAllocatedInventory"] = Variant(allocated);
        values["getInventoryOnHold"] = Variant(onHold);
        values["getInventoryOnOrder"] = Variant(onOrder);
      }
      rows_.push_back(std::make_shared<ResultRow>(std::move(values)));
    }
  }

  ErpSession erp_;
  bool vk5_;
  std::shared_ptr<StockKeyFields> keys_;
  std::vector<std::shared_ptr<ResultRow>> rows_;
  bool queried_ = false;
};

class Selector : public IBackendSelector {
 public:
  explicit Selector(SitePtr site) : site_(std::move(site)) {}
  Variant GetBackend(int32_t tqsId) override {
    checkInjected(site_->folder(), "GetBackend");
    return backend("TQSID = ?", {Variant(tqsId)}, "integration server " + std::to_string(tqsId));
  }
  Variant GetDefaultBackend() override {
    checkInjected(site_->folder(), "GetDefaultBackend");
    return backend("ISDEFAULT = 1", {}, "default back end");
  }

 private:
  // The condition becomes part of the SQL text, so it has to stay a fixed phrase of this class;
  // values from a caller go through params. The last argument only words the error raised when no
  // back end matches.
  Variant backend(const std::string& condition, const std::vector<Variant>& params, const std::string& what) {
    auto found = readForCall(site_->suiteDatabase(),
                             "SELECT TQSID, BACKENDTYPE, COMPONENTID FROM ERPBACKEND WHERE " + condition, params);
    if (found.rows.empty()) throw AutomationError(kErpFailure, kSelectorProgId, "No ERP back end for the " + what);
    return Variant(std::static_pointer_cast<AutomationObject>(
        std::make_shared<Backend>(textOf(cell(found, 0, "BACKENDTYPE")), textOf(cell(found, 0, "COMPONENTID")),
                                  cell(found, 0, "TQSID").toInt32())));
  }
  SitePtr site_;
};

// Day, month and year each set leniently: out-of-range values roll over as in Java.
class JavaDate : public IJavaDate {
 public:
  // Starts at the current moment. The time of day is kept apart as the fraction of a day, so the
  // setters move the date and leave the time as it was at creation.
  JavaDate() {
    sys::DateParts now = sys::splitDate(sys::now());
    year_ = now.year, month_ = now.month, day_ = now.day;
    time_ = sys::now().days - std::floor(sys::now().days);
  }
  Variant setDate(int16_t dayOfMonth) override { return set(year_, month_, dayOfMonth); }
  // Months count from 0, so 0 is January. Each setter rolls over at once, which makes their order
  // matter: on 31 January, setMonth(1) means 31 February and lands on 2 or 3 March. To reach 10
  // February, setDate(10) has to come before setMonth(1).
  Variant setMonth(int16_t monthFromZero) override { return set(year_, monthFromZero + 1, day_); }
  // Years count from 1900: 124 stands for 2024.
  Variant setYear(int16_t yearFrom1900) override { return set(yearFrom1900 + 1900, month_, day_); }
  DateValue value() const override { return DateValue{sys::makeDate(year_, month_, day_).days + time_}; }

 private:
  Variant set(int year, int month, int day) {
    // Year and month become one running count of months, so a month beyond the year carries over.
    // Month 14 of 2024 gives 24288 + 13 = 24301, which splits into year 2025 with 1 left over,
    // February.
    int months = year * 12 + (month - 1);
    // Integer division rounds toward zero, so a negative count is shifted by 11 to round down. A
    // count of -1 gives year -1 and month 12; plain division would give year 0 and month 0.
    int y = months >= 0 ? months / 12 : (months - 11) / 12;
    // Days are counted on from the first of the month, so day 0 is the last day of the month
    // before and day 32 of January is 1 February.
    double days = sys::makeDate(y, months - y * 12 + 1, 1).days + (day - 1);
    sys::DateParts parts = sys::splitDate(DateValue{days});
    year_ = parts.year, month_ = parts.month, day_ = parts.day;
    return Variant();
  }
  int year_, month_, day_;
  double time_;
};

}  // namespace

// Lower case, as checkInjected looks the member up that way. Like the other requests without a
// site argument, it applies to the calling thread only.
void erpFailNextCall(const std::string& member) { injections().failingMembers.insert(lowerCase(member)); }

void erpNoResultRowsNextCreate() { injections().nextCreate = CreateFault::NoRows; }

void erpDelayNextCall(const std::string& member, int32_t milliseconds) {
  // A second delay for the same member replaces the first; the two do not add up.
  injections().delays[lowerCase(member)] = milliseconds;
}

void erpLoseAnswerNextCreate() { injections().nextCreate = CreateFault::LoseAnswer; }

void erpAnswerNothingNextCreate() { injections().nextCreate = CreateFault::AnswerNothing; }

void erpFailWhileStoringNextCreate() { injections().nextCreate = CreateFault::FailWhileStoring; }

// Clears what this thread asked for; injections left on a site stay until a call takes them or
// erpClearSiteInjections removes them.
void erpClearInjections() { injections() = Injections{}; }

bool erpInjectOnSite(const SitePtr& site, const std::vector<std::string>& injection) {
  // Parsed only to refuse bad input before anything is written. The words are stored as given and
  // parsed again by the call that takes the file.
  if (!parseInjection(injection)) return false;
  std::string text;
  for (const std::string& word : injection) text += (text.empty() ? "" : " ") + word;
  std::string folder = files::joinPath(site->folder(), kInjectionFolder);
  files::createFolders(folder);
  // Named by the time it was left, so that the oldest is taken first.
  auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  char stamp[24];
  // Padding to 20 digits makes the order of the names the order in time; without it "10" would
  // sort before "9". The GUID added below keeps two injections left at the same instant from
  // sharing a name.
  std::snprintf(stamp, sizeof stamp, "%020lld", static_cast<long long>(nanoseconds));
  files::writeNewFileAtomically(files::joinPath(folder, std::string(stamp) + "-" + sys::newGuidHex()), text);
  return true;
}

int32_t erpClearSiteInjections(const SitePtr& site) {
  int32_t cleared = 0;
  std::string folder = files::joinPath(site->folder(), kInjectionFolder);
  if (!files::FolderExists(folder)) return 0;
  for (const std::string& name : files::listFiles(folder)) {
    std::error_code ec;
    // Files still being written are removed too but not counted, since no call could have taken
    // them yet. The error code keeps remove from throwing, and a file that a call took in the
    // meantime is not counted either.
    if (fs::remove(files::toPath(files::joinPath(folder, name)), ec) && name.rfind('~', 0) != 0) ++cleared;
  }
  return cleared;
}

std::vector<std::string> erpOrderPositions(const SitePtr& site) {
  auto found = runDetached(site->suiteDatabase(),
                           "SELECT ORDERNUMBER, POSITIONNUMBER, ITEM, QUANTITY, UNIT, WAREHOUSECODE, STATUS FROM "
                           "ERPORDERPOSITION ORDER BY ORDERNUMBER, POSITIONNUMBER");
  std::vector<std::string> lines;
  for (size_t i = 0; i < found.rows.size(); ++i) {
    std::string line;
    // The fields are separated by one blank each. A null column adds only its separator, so such a
    // line shows two blanks in a row.
    for (const char* column : {"ORDERNUMBER", "POSITIONNUMBER", "ITEM", "QUANTITY", "UNIT", "WAREHOUSECODE", "STATUS"})
      line += (line.empty() ? "" : " ") + textOf(cell(found, i, column));
    lines.push_back(line);
  }
  return lines;
}

bool erpSetStatus(const SitePtr& site, const std::string& orderNumber, int32_t position, int16_t status) {
  // The status date is written together with the status because show() reports it as the delivery
  // date from status 30 on. The result is false when no position has that order and position
  // number.
  auto changed = runDetached(
      site->suiteDatabase(),
      "UPDATE ERPORDERPOSITION SET STATUS = ?, STATUSDATE = ? WHERE ORDERNUMBER = ? AND POSITIONNUMBER = ?",
      {Variant(status), Variant(sys::formatDateOnly(sys::today())), Variant(orderNumber), Variant(position)});
  return changed.rowsAffected > 0;
}

void registerErp(Host& host, SitePtr site) {
  host.registry().add(kSelectorProgId, TransactionAttribute::None, [site] { return std::make_shared<Selector>(site); });
  host.registry().add(kOrderProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<PellaryOrder>(site); });
  // One class serves both stock lookups: true selects the VK5 key fields and result values, false
  // the other set. The factories hold the site pointer themselves, so it lives as long as they do.
  host.registry().add(kStockLookupProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<StockLookup>(site, true); });
  host.registry().add(kStockLookupVK4ProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<StockLookup>(site, false); });
  host.registry().add(kJavaDateMoniker, TransactionAttribute::None, [] { return std::make_shared<JavaDate>(); });
}

}  // namespace stovial::suite
