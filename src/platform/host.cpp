/*
 * Runs calls on components inside transactions and gathers their votes. A thread-local stack holds
 * one frame per running call: CallScope picks the call's transaction and pushes the frame,
 * SetComplete and SetAbort write a vote into the stack, and leaving the call pops the frame and
 * commits, rolls back or dooms the transaction. How an object finds its transaction is settled
 * earlier, when Host::create gives it a context with an enlistment. Scopes must end on their own
 * thread in reverse order of entry; one that ends without finish() counts as failed, so a
 * transaction it owns is rolled back.
 */
#include "platform/host.h"

#include <algorithm>
#include <iostream>

#include "platform/text.h"
#include "platform/thread_cache.h"

namespace stovial {

namespace {

struct CallFrame {
  std::shared_ptr<ObjectContext> context;
  std::shared_ptr<Transaction> transaction;  // the one the call runs in (or nothing)
  // An index into tlsCalls rather than a pointer, because the vector may reallocate as calls nest.
  // A frame that collects its own votes holds its own index.
  size_t owner = 0;                          // the frame that collects the object's votes in this transaction
  Vote vote = Vote::None;
  bool owns = false;  // the call began `transaction` and ends it
  bool unit = false;  // a unit of work of runInNewTransaction
};

thread_local std::vector<CallFrame> tlsCalls;
thread_local uint64_t tlsOutermostCall = 0;  // the number of the call at the bottom of tlsCalls
// Incremented before use, so the first outermost call is number 1 and 0 stays free to mean that no
// call is running.
thread_local uint64_t tlsOutermostCalls = 0;
thread_local Host* tlsHost = nullptr;

const CallFrame* topFrameOf(const ObjectContext* context) {
  for (auto it = tlsCalls.rbegin(); it != tlsCalls.rend(); ++it)
    if (it->context.get() == context) return &*it;
  return nullptr;
}

// The last vote wins: SetAbort followed by SetComplete leaves Complete. A vote from an object with
// no running call on this thread is dropped.
void castVote(const ObjectContext* context, Vote vote) {
  if (const CallFrame* frame = topFrameOf(context)) tlsCalls[frame->owner].vote = vote;
}

// The innermost unit of work running on this thread, or nothing.
const CallFrame* innermostUnit() {
  for (auto it = tlsCalls.rbegin(); it != tlsCalls.rend(); ++it)
    if (it->unit) return &*it;
  return nullptr;
}

std::shared_ptr<Transaction> callersTransaction() { return tlsCalls.empty() ? nullptr : tlsCalls.back().transaction; }

// A call on an object of a transaction that the innermost unit shadows runs in the unit.
std::shared_ptr<Transaction> inUnit(std::shared_ptr<Transaction> transaction) {
  if (!transaction) return transaction;
  const CallFrame* unit = innermostUnit();
  // With a unit's transaction T2 begun inside T1, a call on an object joined to T1 runs in T2. The
  // unit's frame has a transaction by construction, since CallScope sets both together.
  if (unit && unit->transaction->shadows(transaction.get())) return unit->transaction;
  return transaction;
}

void reportOnStandardError(const std::string& source, const std::string& message) noexcept {
  try {
    std::cerr << "warning: " << source << ": " << message << "\n" << std::flush;
  } catch (...) {
  }
}

[[noreturn]] void raiseTransactionAborted() {
  throw AutomationError(kTransactionAborted, "Stovial",
                        "Transaction aborted: another object of the call voted to abort it, and all its work was "
                        "rolled back");
}

}  // namespace

// ---- Transaction ---------------------------------------------------------------------------

Transaction::~Transaction() {
  if (!ended_) {
    for (auto& r : resources_) {
      // Caught one by one, so that a failing rollback neither leaves the destructor nor keeps the
      // remaining resources from being rolled back.
      try {
        r.second->rollback();
      } catch (...) {
      }
    }
    for (auto& effect : effects_) effect->rollback();
  }
}

std::shared_ptr<TransactionResource> Transaction::resource(const std::string& key) const {
  for (const auto& r : resources_)
    if (r.first == key) return r.second;
  return nullptr;
}

void Transaction::enlist(const std::string& key, std::shared_ptr<TransactionResource> resource) {
  if (ended_) throw AutomationError(kTransactionEnded, "Stovial", "The transaction has already ended");
  resources_.emplace_back(key, std::move(resource));
}

void Transaction::addEffect(std::shared_ptr<TransactionEffect> effect) {
  if (ended_) throw AutomationError(kTransactionEnded, "Stovial", "The transaction has already ended");
  effects_.push_back(std::move(effect));
}

void Transaction::suspend(const std::string& key) {
  for (auto it = resources_.begin(); it != resources_.end(); ++it) {
    if (it->first == key) {
      // The copy keeps the resource alive once its entry is erased. From then on end() no longer
      // commits or rolls it back.
      auto r = it->second;
      resources_.erase(it);
      r->suspend();
      return;
    }
  }
}

bool Transaction::shadows(const Transaction* other) const {
  for (const Transaction* t = outer_.get(); t; t = t->outer_.get())
    if (t == other) return true;
  return false;
}

void Transaction::end(bool commit) {
  if (ended_) return;
  // Set before any resource is touched: a repeated end() does nothing, enlist() refuses newcomers
  // during the commit, and after a failure the destructor does not roll back a second time.
  ended_ = true;
  auto resources = std::move(resources_);
  resources_.clear();
  auto effects = std::move(effects_);
  effects_.clear();
  // Resources without changes go first, so that a failure among them still finds the changed ones
  // uncommitted. For A changed, B unchanged, C changed the order becomes B, A, C; if A then fails
  // to commit, C is rolled back while B stays committed.
  std::stable_partition(resources.begin(), resources.end(), [](const auto& r) { return !r.second->changedData(); });
  size_t i = 0;
  try {
    for (; i < resources.size(); ++i) {
      if (commit)
        resources[i].second->commit();
      else
        resources[i].second->rollback();
    }
  } catch (...) {
    for (++i; i < resources.size(); ++i) {
      try {
        resources[i].second->rollback();
      } catch (...) {
      }
    }
    for (auto& effect : effects) effect->rollback();
    throw;
  }
  // Effects come last, so they are committed only after every resource has committed.
  for (auto& effect : effects) {
    if (commit)
      effect->commit();
    else
      effect->rollback();
  }
}

// ---- Application ---------------------------------------------------------------------------

Variant ApplicationObject::Value(const std::string& name) const {
  for (const auto& [k, v] : values_)
    if (equalsNoCase(k, name)) return v;
  return Variant();
}

void ApplicationObject::SetValue(const std::string& name, Variant value) {
  // Searched by hand because names match without regard to case: setting "COUNT" after "Count"
  // replaces the value and keeps the first spelling.
  for (auto& [k, v] : values_) {
    if (equalsNoCase(k, name)) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace(name, std::move(value));
}

// ---- Object context ------------------------------------------------------------------------

void ObjectContext::SetComplete() { castVote(this, Vote::Complete); }
void ObjectContext::SetAbort() { castVote(this, Vote::Abort); }

std::shared_ptr<AutomationObject> ObjectContext::CreateInstance(const std::string& progId) {
  return host_.create(progId, this);
}

Variant ObjectContext::Item(const std::string& name) {
  if (equalsNoCase(name, "Application")) {
    if (!host_.application()) raiseRuntimeError(vberr::kObjectRequired, "no Application object");
    return Variant(host_.application());
  }
  raiseRuntimeError(vberr::kInvalidProcedureCall, name);
}

std::shared_ptr<Transaction> ObjectContext::transaction() const {
  // A running call decides, even when it has no transaction. Between calls only a joined object
  // still has one, so whatever an idle root object creates does not join it.
  if (const CallFrame* frame = topFrameOf(this)) return frame->transaction;
  if (enlistment_ == Enlistment::Joined && joined_ && !joined_->ended()) return joined_;
  return nullptr;
}

// ---- Call scope ----------------------------------------------------------------------------

CallScope::CallScope(const Component& object) : CallScope(object, Kind::Call) {}

CallScope::CallScope(const Component& object, Kind kind) : context_(object.context()) {
  // An object without a context gets no frame, so its calls are invisible to the stack and
  // GetObjectContext still returns the caller's context.
  if (!context_) return;
  CallFrame frame;
  frame.context = context_;
  switch (context_->enlistment_) {
    case Enlistment::None:
      break;
    case Enlistment::Joined:
      if (context_->joined_ && context_->joined_->ended())
        throw AutomationError(kTransactionEnded, "Stovial",
                              "The object belongs to a transaction that has ended (it was created inside a unit "
                              "of work that is over); create it again");
      frame.transaction = inUnit(context_->joined_);
      break;
    case Enlistment::FollowsCaller:
      // Looked up anew at each call, so the same object may run in different transactions from one
      // call to the next.
      frame.transaction = callersTransaction();
      break;
    case Enlistment::Root:
      if (context_->depth_ == 0) {
        frame.transaction = std::make_shared<Transaction>();
        frame.owns = true;
        if (kind == Kind::Unit) {
          // This frame is not on the stack yet, so the top one is still the caller's.
          frame.transaction->setOuter(callersTransaction());
          frame.unit = true;
        }
        context_->current_ = frame.transaction;
      } else {
        // The object is being called again from within its own call: it continues in the
        // transaction it began, or in a unit started since then that shadows it.
        frame.transaction = inUnit(context_->current_);
      }
      break;
  }
  frame.owner = tlsCalls.size();
  for (size_t i = tlsCalls.size(); i-- > 0;) {
    if (tlsCalls[i].context == context_ && tlsCalls[i].transaction == frame.transaction) {
      // Takes the found frame's owner, not its index, so deeper re-entries all lead to the first
      // frame. If A (0) calls B (1), which calls A (2) in the same transaction, frame 2 gets owner
      // 0 and its votes land in frame 0. The transaction must match too, so a vote inside a unit
      // leaves the outer call's vote alone.
      frame.owner = tlsCalls[i].owner;
      break;
    }
  }
  ++context_->depth_;
  if (tlsCalls.empty()) tlsOutermostCall = ++tlsOutermostCalls;
  tlsCalls.push_back(std::move(frame));
}

CallScope::~CallScope() {
  if (finished_) return;
  try {
    leave(false);
  } catch (...) {
  }
}

void CallScope::finish() {
  // Set first, because leave() may throw after popping the frame; the destructor would otherwise
  // pop the caller's frame as well.
  finished_ = true;
  leave(true);
}

void CallScope::leave(bool normally) {
  if (!context_) return;
  CallFrame frame = std::move(tlsCalls.back());
  tlsCalls.pop_back();
  if (tlsCalls.empty()) tlsOutermostCall = 0;
  --context_->depth_;
  // After the pop, the stack's size equals the index this frame had.
  if (frame.owner != tlsCalls.size()) return;  // a nested call: its votes went to the owner
  if (!frame.owns) {
    // A joined object cannot end the transaction, so its abort vote marks it for the owner to roll
    // back. An exception leaving the call does not doom it without such a vote.
    if (frame.transaction && frame.vote == Vote::Abort) frame.transaction->doom();
    return;
  }
  context_->current_.reset();
  std::shared_ptr<Transaction>& transaction = frame.transaction;
  if (!normally) {
    transaction->end(false);
    return;
  }
  bool votedAbort = frame.vote == Vote::Abort;
  bool doomed = transaction->doomed();
  transaction->end(!votedAbort && !doomed);
  // The owner's own abort vote is a quiet rollback. If it did not vote abort but a joined object
  // did, the caller would take the call for a success, hence the error.
  if (doomed && !votedAbort) raiseTransactionAborted();
}

void endReadOnlySessions() {
  for (auto outer = callersTransaction(); outer; outer = outer->outer()) {
    // Keys are collected first because suspend() erases from the list being walked.
    std::vector<std::string> readOnly;
    for (const auto& [key, resource] : outer->resources())
      if (!resource->changedData()) readOnly.push_back(key);
    for (const auto& key : readOnly) outer->suspend(key);
  }
}

// Runs `work` as a call on a throwaway root object, which therefore begins a new transaction.
// Returns false when `work` itself voted to abort; raises kTransactionAborted when only an object
// it used did; an exception from `work` rolls back and passes through.
bool runInNewTransaction(const std::function<void()>& work) {
  endReadOnlySessions();
  struct Unit : Component {
  } unit;
  unit.attachContext(
      std::make_shared<ObjectContext>(Host::current(), TransactionAttribute::Requires, Enlistment::Root));
  CallScope scope(unit, CallScope::Kind::Unit);
  work();
  // Nested calls have been popped by now, so the top frame is the unit's own. The vote must be
  // read before finish() removes it.
  bool committed = tlsCalls.back().vote != Vote::Abort;
  scope.finish();
  return committed;
}

std::shared_ptr<ObjectContext> GetObjectContext() { return tlsCalls.empty() ? nullptr : tlsCalls.back().context; }

uint64_t outermostCallNumber() { return tlsOutermostCall; }

std::shared_ptr<Transaction> currentTransaction() { return callersTransaction(); }

// Looks past calls that run without a transaction, where currentTransaction() would return
// nothing.
std::shared_ptr<Transaction> innermostTransaction() {
  for (auto it = tlsCalls.rbegin(); it != tlsCalls.rend(); ++it)
    if (it->transaction) return it->transaction;
  return nullptr;
}

// ---- Registry and host ---------------------------------------------------------------------

void ComponentRegistry::add(const std::string& progId, TransactionAttribute attribute, ComponentFactory factory) {
  // Keys are upper-cased here and in find(), so lookups ignore case and a later add under the same
  // name replaces the earlier entry.
  entries_[upperCase(progId)] = Entry{attribute, std::move(factory)};
}

const ComponentRegistry::Entry* ComponentRegistry::find(std::string_view progId) const {
  auto it = entries_.find(upperCase(progId));
  return it == entries_.end() ? nullptr : &it->second;
}

Host::Host() : application_(std::make_shared<ApplicationObject>()) {}
Host::~Host() = default;

Host& Host::current() {
  if (!tlsHost) throw AutomationError(static_cast<int32_t>(0x8000FFFF), "Stovial", "No component host on this thread");
  return *tlsHost;
}

Host* Host::currentOrNull() { return tlsHost; }

std::shared_ptr<AutomationObject> Host::create(const std::string& progId, ObjectContext* creator) {
  const ComponentRegistry::Entry* entry = registry_.find(progId);
  if (!entry) raiseRuntimeError(429, progId);
  std::shared_ptr<AutomationObject> object = entry->factory();
  if (!object) raiseRuntimeError(429, progId);
  if (auto component = std::dynamic_pointer_cast<Component>(object)) {
    // The creator's transaction at this moment settles the enlistment for the object's lifetime. A
    // Supports object whose creator has none stays outside transactions, while one without a
    // creator follows whoever calls it.
    std::shared_ptr<Transaction> creatorTransaction = creator ? creator->transaction() : nullptr;
    Enlistment enlistment = Enlistment::None;
    switch (entry->attribute) {
      case TransactionAttribute::Requires:
        enlistment = creatorTransaction ? Enlistment::Joined : Enlistment::Root;
        break;
      case TransactionAttribute::Supports:
        if (creator)
          enlistment = creatorTransaction ? Enlistment::Joined : Enlistment::None;
        else
          enlistment = Enlistment::FollowsCaller;
        break;
      case TransactionAttribute::None:
        break;
    }
    component->attachContext(std::make_shared<ObjectContext>(*this, entry->attribute, enlistment, creatorTransaction));
  }
  return object;
}

std::string Host::setting(const std::string& name) const {
  auto it = settings_.find(name);
  return it == settings_.end() ? std::string() : it->second;
}

void Host::setSetting(const std::string& name, std::string value) { settings_[name] = std::move(value); }

void Host::reportToOperator(const std::string& source, const std::string& message) noexcept {
  try {
    // A report function that throws falls through to standard error, so the message is still
    // attempted there.
    if (operatorReport_) {
      operatorReport_(source, message);
      return;
    }
  } catch (...) {
  }
  reportOnStandardError(source, message);
}

// The previous host is saved before it is replaced, so scopes can nest and the destructor can
// restore both the host and its site.
HostScope::HostScope(Host& host) : previous_(tlsHost) {
  tlsHost = &host;
  workOnSite(host.setting(kSiteSetting));
}

HostScope::~HostScope() {
  tlsHost = previous_;
  if (previous_) workOnSite(previous_->setting(kSiteSetting));
}

void reportToOperator(const std::string& source, const std::string& message) noexcept {
  if (Host* host = Host::currentOrNull())
    host->reportToOperator(source, message);
  else
    reportOnStandardError(source, message);
}

std::shared_ptr<AutomationObject> CreateObject(const std::string& progId) { return Host::current().create(progId); }

}  // namespace stovial
