#include "platform/host.h"

namespace stovial {

namespace {

struct CallFrame {
  std::shared_ptr<ObjectContext> context;
  Vote vote = Vote::None;
};

thread_local std::vector<CallFrame> tlsCalls;
thread_local Host* tlsHost = nullptr;

void castVote(const ObjectContext* context, Vote vote) {
  for (auto it = tlsCalls.rbegin(); it != tlsCalls.rend(); ++it) {
    if (it->context.get() == context) {
      it->vote = vote;
      return;
    }
  }
}

}  // namespace

// ---- Transaction ---------------------------------------------------------------------------

Transaction::~Transaction() {
  if (!ended_) {
    for (auto& r : resources_) {
      try {
        r.second->rollback();
      } catch (...) {
      }
    }
  }
}

std::shared_ptr<TransactionResource> Transaction::resource(const std::string& key) const {
  for (const auto& r : resources_)
    if (r.first == key) return r.second;
  return nullptr;
}

void Transaction::enlist(const std::string& key, std::shared_ptr<TransactionResource> resource) {
  if (ended_) throw AutomationError(static_cast<int32_t>(0x8004E002), "Stovial", "The transaction has already ended");
  resources_.emplace_back(key, std::move(resource));
}

void Transaction::release(const std::string& key, bool commit) {
  for (auto it = resources_.begin(); it != resources_.end(); ++it) {
    if (it->first == key) {
      auto r = it->second;
      resources_.erase(it);
      if (commit)
        r->commit();
      else
        r->rollback();
      return;
    }
  }
}

void Transaction::end(bool commit) {
  if (ended_) return;
  ended_ = true;
  auto resources = std::move(resources_);
  resources_.clear();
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
    throw;
  }
}

// ---- Application ---------------------------------------------------------------------------

Variant ApplicationObject::Value(const std::string& name) const {
  for (const auto& [k, v] : values_)
    if (equalsNoCase(k, name)) return v;
  return Variant();
}

void ApplicationObject::SetValue(const std::string& name, Variant value) {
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
  if (root_) return current_;
  return joined_ && !joined_->ended() ? joined_ : nullptr;
}

// ---- Call scope ----------------------------------------------------------------------------

CallScope::CallScope(const Component& object)
    : context_(object.context()), uncaught_(std::uncaught_exceptions()), owned_(false) {
  if (!context_) return;
  if (context_->root_ && context_->depth_ == 0) {
    context_->current_ = std::make_shared<Transaction>();
    owned_ = true;
  }
  ++context_->depth_;
  tlsCalls.push_back({context_, Vote::None});
}

CallScope::~CallScope() noexcept(false) {
  if (!context_) return;
  Vote vote = tlsCalls.back().vote;
  tlsCalls.pop_back();
  --context_->depth_;
  std::shared_ptr<Transaction> transaction = context_->transaction();
  if (transaction && vote == Vote::Abort) transaction->doom();
  if (!owned_) return;
  context_->current_.reset();
  bool failing = std::uncaught_exceptions() > uncaught_;
  if (failing) {
    try {
      transaction->end(false);
    } catch (...) {
    }
    return;
  }
  transaction->end(!transaction->doomed());
}

void runInNewTransaction(const std::function<void()>& work) {
  if (auto outer = currentTransaction()) {
    std::vector<std::string> readOnly;
    for (const auto& [key, resource] : outer->resources())
      if (resource->blocksOtherWriters() && !resource->changedData()) readOnly.push_back(key);
    for (const auto& key : readOnly) outer->release(key, true);
  }
  auto context = std::make_shared<ObjectContext>(Host::current(), TransactionAttribute::Requires, nullptr, true);
  struct Unit : Component {
  } unit;
  unit.attachContext(context);
  CallScope scope(unit);
  work();
}

std::shared_ptr<ObjectContext> GetObjectContext() {
  return tlsCalls.empty() ? nullptr : tlsCalls.back().context;
}

std::shared_ptr<Transaction> currentTransaction() {
  auto context = GetObjectContext();
  return context ? context->transaction() : nullptr;
}

// ---- Registry and host ---------------------------------------------------------------------

void ComponentRegistry::add(const std::string& progId, TransactionAttribute attribute, ComponentFactory factory) {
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
    std::shared_ptr<Transaction> creatorTransaction = creator ? creator->transaction() : nullptr;
    std::shared_ptr<Transaction> joined;
    bool root = false;
    switch (entry->attribute) {
      case TransactionAttribute::Requires:
        if (creatorTransaction)
          joined = creatorTransaction;
        else
          root = true;
        break;
      case TransactionAttribute::Supports:
        joined = creatorTransaction;
        break;
      case TransactionAttribute::None:
        break;
    }
    component->attachContext(std::make_shared<ObjectContext>(*this, entry->attribute, joined, root));
  }
  return object;
}

std::string Host::setting(const std::string& name) const {
  auto it = settings_.find(name);
  return it == settings_.end() ? std::string() : it->second;
}

void Host::setSetting(const std::string& name, std::string value) { settings_[name] = std::move(value); }

HostScope::HostScope(Host& host) : previous_(tlsHost) { tlsHost = &host; }
HostScope::~HostScope() { tlsHost = previous_; }

std::shared_ptr<AutomationObject> CreateObject(const std::string& progId) { return Host::current().create(progId); }

}  // namespace stovial
