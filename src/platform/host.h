// The component host: registry by ProgID, object contexts, call scopes, transactions and votes,
// and the web Application object.
//
// An object gets its transaction when it is created. Created through a context it joins the
// creator's transaction when its attribute is Requires or Supports; a Requires object created
// without one becomes the root of its own; a Supports object created plainly works in the
// transaction of whoever calls it (none outside any call).
//
// Votes: the last vote cast before an object's outermost call in a transaction returns decides
// for that object; an object whose outermost call ends with abort dooms the transaction. When
// the root's outermost call returns, the transaction commits unless it is doomed, the root voted
// abort last, or the call ended with an error. A root whose transaction another object doomed
// rolls back and raises kTransactionAborted.
//
// Units of work (runInNewTransaction) shadow the transactions running when they began: a call
// inside the unit on an object of one of those transactions (the object already in a call
// included) runs in the unit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/automation.h"
#include "platform/dictionary.h"

namespace stovial {

enum class TransactionAttribute { None, Supports, Requires };

// Work enlisted in a host transaction (a database session, a test fake).
class TransactionResource {
 public:
  virtual ~TransactionResource() = default;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Whether the work changed data (a resource that only read may be ended early).
  virtual bool changedData() const { return true; }
  // Whether the resource holds a lock that keeps every other session from writing (an SQLite
  // transaction): a requires-new unit cannot write while it is held.
  virtual bool blocksOtherWriters() const { return false; }
  // Ends the work before a unit of work of its own starts (it only read). A resource that can
  // enlist again on its next use does so; the default commits.
  virtual void suspend() { commit(); }
};

// What leaves the component with a transaction (a mail in the pickup folder): made final once
// every enlisted resource has committed, undone when the transaction rolls back. Neither step
// raises; a failure after the commit is the effect's to report (Host::reportToOperator).
class TransactionEffect {
 public:
  virtual ~TransactionEffect() = default;
  virtual void commit() noexcept = 0;
  virtual void rollback() noexcept = 0;
};

// Error numbers of the host.
inline constexpr int32_t kTransactionAborted = static_cast<int32_t>(0x8004E002);
inline constexpr int32_t kTransactionEnded = static_cast<int32_t>(0x8004E003);

class Transaction {
 public:
  Transaction() = default;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();  // rolls back what is still enlisted

  // The resource enlisted under `key` (a connection string), or nothing.
  std::shared_ptr<TransactionResource> resource(const std::string& key) const;
  void enlist(const std::string& key, std::shared_ptr<TransactionResource> resource);
  // Suspends and forgets the resource under `key` before the transaction ends.
  void suspend(const std::string& key);
  const std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>>& resources() const {
    return resources_;
  }

  bool doomed() const { return doomed_; }
  void doom() { doomed_ = true; }
  bool ended() const { return ended_; }
  // For a unit of work: the transaction that was current when it began (nothing otherwise).
  const std::shared_ptr<Transaction>& outer() const { return outer_; }
  void setOuter(std::shared_ptr<Transaction> outer) { outer_ = std::move(outer); }
  // Whether `other` is this transaction's outer one, or the outer one's outer, and so on.
  bool shadows(const Transaction* other) const;

  // Adds an effect; effects end in the order they were added.
  void addEffect(std::shared_ptr<TransactionEffect> effect);

  // Commits (or rolls back) every enlisted resource: those that changed no data first, then the
  // others, each group in enlistment order, so the writing session commits last. A failing
  // commit rolls back the rest and raises. The effects commit after the last resource did, and
  // roll back when anything did.
  void end(bool commit);

 private:
  std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>> resources_;
  std::vector<std::shared_ptr<TransactionEffect>> effects_;
  std::shared_ptr<Transaction> outer_;
  bool doomed_ = false;
  bool ended_ = false;
};

class Host;
class ObjectContext;

// The web server's Application object: named values, the text service among them.
class ApplicationObject : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "Application";
  Variant Value(const std::string& name) const;
  void SetValue(const std::string& name, Variant value);
  std::string typeName() const override { return kTypeName; }

 private:
  std::map<std::string, Variant, std::less<>> values_;
};

// A component that lives in the host: it carries the object context it was created with.
class Component : public AutomationObject {
 public:
  const std::shared_ptr<ObjectContext>& context() const { return context_; }
  void attachContext(std::shared_ptr<ObjectContext> context) { context_ = std::move(context); }

 private:
  std::shared_ptr<ObjectContext> context_;
};

// How an object's context finds the transaction of its calls.
enum class Enlistment {
  None,           // never in a transaction
  Joined,         // the creator's transaction, for the object's life
  Root,           // a transaction of its own for each outermost call
  FollowsCaller,  // the transaction of whoever calls it
};

class ObjectContext : public std::enable_shared_from_this<ObjectContext> {
 public:
  ObjectContext(Host& host, TransactionAttribute attribute, Enlistment enlistment,
                std::shared_ptr<Transaction> joined = nullptr)
      : host_(host), attribute_(attribute), enlistment_(enlistment), joined_(std::move(joined)) {}

  void SetComplete();
  void SetAbort();
  // Creates a component that joins this context's transaction as its attribute allows.
  std::shared_ptr<AutomationObject> CreateInstance(const std::string& progId);
  // "Application" gives the web Application object; any other name raises.
  Variant Item(const std::string& name);
  bool IsInTransaction() const { return transaction() != nullptr; }

  // The transaction of the object's running call (or, outside its calls, the one it joined).
  std::shared_ptr<Transaction> transaction() const;
  bool isRoot() const { return enlistment_ == Enlistment::Root; }
  TransactionAttribute attribute() const { return attribute_; }
  Enlistment enlistment() const { return enlistment_; }
  Host& host() const { return host_; }

 private:
  friend class CallScope;
  Host& host_;
  TransactionAttribute attribute_;
  Enlistment enlistment_;
  std::shared_ptr<Transaction> joined_;   // the creator's, for objects that joined one
  std::shared_ptr<Transaction> current_;  // the root's transaction during its outermost call
  int depth_ = 0;
};

// The frame of one public operation of a configured class: makes the object's context current
// on this thread and collects the call's votes. `finish` leaves the call on its normal return
// path (the root's outermost call ends its transaction there, and may raise); a scope destroyed
// without finishing, by an error unwinding through it, leaves the call and rolls back what it
// began. Operations use it through inCall.
class CallScope {
 public:
  explicit CallScope(const Component& object);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  void finish();

 private:
  friend bool runInNewTransaction(const std::function<void()>& work);
  enum class Kind { Call, Unit };
  CallScope(const Component& object, Kind kind);
  void leave(bool normally);

  std::shared_ptr<ObjectContext> context_;
  bool finished_ = false;
};

// Runs `body` as a public operation of `object`: the body of every operation of a configured
// class (`return inCall(*this, [&] { ... });`).
template <class Body>
auto inCall(const Component& object, Body&& body) -> std::invoke_result_t<Body&> {
  using Result = std::invoke_result_t<Body&>;
  CallScope scope(object);
  if constexpr (std::is_void_v<Result>) {
    body();
    scope.finish();
  } else {
    Result result = body();
    scope.finish();
    return std::forward<Result>(result);
  }
}

// Runs `work` in a transaction of its own (requires-new), whatever the caller's transaction.
// The unit commits when `work` returns and rolls back when it throws (the error goes on). It
// returns false when it rolled back because `work` voted abort last (through the unit's own
// context); when another object doomed it, it rolls back and raises kTransactionAborted.
// It begins with endReadOnlySessions.
bool runInNewTransaction(const std::function<void()>& work);

// Ends the sessions of the caller's transaction, and of the transactions it runs inside, that
// changed nothing (on SQLite a session that only read holds the write lock from its BEGIN
// IMMEDIATE); they enlist again when the caller uses them next. So a unit commits only after the
// sessions that only read have ended, and a failure ending one fails the unit before it starts,
// never a call whose units have committed. A call that waits on something outside the component
// (an ERP inquiry) calls it first, so that it holds no database lock meanwhile.
void endReadOnlySessions();

enum class Vote { None, Complete, Abort };

// The context of the call running on this thread, or nothing.
std::shared_ptr<ObjectContext> GetObjectContext();
// The number of the outermost call running on this thread (each takes the next, from 1); 0
// outside any call. What is kept for one outermost call is kept under it.
uint64_t outermostCallNumber();
// The transaction of the call running on this thread, or nothing.
std::shared_ptr<Transaction> currentTransaction();
// The transaction of the innermost call on this thread that runs in one, or nothing: inside a
// call of a component without a transaction attribute, its caller's (or the caller's caller's).
std::shared_ptr<Transaction> innermostTransaction();

using ComponentFactory = std::function<std::shared_ptr<AutomationObject>()>;

class ComponentRegistry {
 public:
  struct Entry {
    TransactionAttribute attribute = TransactionAttribute::None;
    ComponentFactory factory;
  };
  // Registers (or replaces) a component under its ProgID (case-insensitive).
  void add(const std::string& progId, TransactionAttribute attribute, ComponentFactory factory);
  const Entry* find(std::string_view progId) const;
  bool contains(std::string_view progId) const { return find(progId) != nullptr; }

 private:
  std::map<std::string, Entry> entries_;  // keyed by upper-cased ProgID
};

// Host setting naming the folder of the site the host works on.
inline constexpr const char* kSiteSetting = "site";

// The host of one process or test: registry, Application object, and host settings.
class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The host current on this thread (set by HostScope). Raises when there is none.
  static Host& current();
  static Host* currentOrNull();

  ComponentRegistry& registry() { return registry_; }
  const std::shared_ptr<ApplicationObject>& application() const { return application_; }

  // Creates a component by ProgID: plainly (creator nothing) or through a creator's context.
  // Raises 429 ("ActiveX component can't create object") for an unknown ProgID.
  std::shared_ptr<AutomationObject> create(const std::string& progId, ObjectContext* creator = nullptr);

  // Settings of the host process: the site folder, the user on whose behalf it runs.
  std::string setting(const std::string& name) const;
  void setSetting(const std::string& name, std::string value);

  // Where the host tells the operator what it cannot raise to any caller (a mail that could not
  // be moved into the pickup folder after its transaction committed). The operator log's
  // registration sets it; without one, and when it fails, the report goes to standard error.
  using OperatorReport = std::function<void(const std::string& source, const std::string& message)>;
  void setOperatorReport(OperatorReport report) { operatorReport_ = std::move(report); }
  void reportToOperator(const std::string& source, const std::string& message) noexcept;

 private:
  ComponentRegistry registry_;
  std::shared_ptr<ApplicationObject> application_;
  std::map<std::string, std::string> settings_;
  OperatorReport operatorReport_;
};

// Makes a host current on this thread for the scope's life. A host of another site than the one
// the thread last worked on clears the thread's caches, when the scope begins and when it ends.
class HostScope {
 public:
  explicit HostScope(Host& host);
  ~HostScope();
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  Host* previous_;
};

// Host::reportToOperator of the current host; standard error when no host is current.
void reportToOperator(const std::string& source, const std::string& message) noexcept;

// Plain creation by ProgID on the current host (CreateObject).
std::shared_ptr<AutomationObject> CreateObject(const std::string& progId);

template <class T>
std::shared_ptr<T> CreateObjectAs(const std::string& progId) {
  auto object = CreateObject(progId);
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) raiseRuntimeError(vberr::kTypeMismatch, progId);
  return typed;
}

}  // namespace stovial
