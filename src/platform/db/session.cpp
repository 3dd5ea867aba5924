/*
 * Ties provider connections to the current transaction and keeps idle ones in a pool for each
 * thread. acquire() gives the session already enlisted under the same key, or makes one from a
 * pooled or new connection. BEGIN, SAVEPOINT and RELEASE are queued in pending_ and go out ahead
 * of the next statements, so work that sends nothing costs no round trip. A Scope wraps a unit of
 * work: done() keeps it, and destruction without done() undoes it. Recoverable regions add
 * savepoints that let a transaction outlive a failed statement; a failure that cannot be undone
 * marks the session aborted, and later use raises.
 */
#include "platform/db/session.h"

#include <algorithm>
#include <exception>
#include <list>
#include <utility>

#include "platform/db/errors.h"
#include "platform/db/injected_failures.h"
#include "platform/db/recoverable_region.h"

namespace stovial::db {

namespace {

// Idle provider connections of this thread, most recently used first.
constexpr size_t kPoolSize = 8;

struct PooledConnection {
  std::string key;
  std::unique_ptr<ProviderSession> provider;
};

// Set once the thread's pool is gone (a session outliving it at thread exit just closes).
bool& poolGone() {
  // A plain bool has no destructor, so the flag can still be read after the thread's pool has been
  // destroyed.
  thread_local bool gone = false;
  return gone;
}

struct Pool {
  std::list<PooledConnection> connections;
  // The body runs before the list is destroyed, so a connection closing with the pool already
  // finds it marked as gone.
  ~Pool() { poolGone() = true; }
};

Pool* pool() {
  if (poolGone()) return nullptr;
  thread_local Pool connections;
  return &connections;
}

// Takes the most recently used connection with the key. If that one is not idle it is closed and
// nothing is returned, so the caller opens a new one.
std::unique_ptr<ProviderSession> takePooled(const std::string& key) {
  Pool* p = pool();
  if (!p) return nullptr;
  for (auto it = p->connections.begin(); it != p->connections.end(); ++it) {
    if (it->key == key) {
      auto provider = std::move(it->provider);
      p->connections.erase(it);
      if (provider->idle()) return provider;
      return nullptr;
    }
  }
  return nullptr;
}

// A ninth connection pushes out the one unused for longest. Once the pool is gone, the connection
// simply closes here.
void givePooled(const std::string& key, std::unique_ptr<ProviderSession> provider) {
  Pool* p = pool();
  if (!p) return;
  provider->pooled();
  p->connections.push_front({key, std::move(provider)});
  while (p->connections.size() > kPoolSize) p->connections.pop_back();
}

// The database comes first, up to the first newline, which is where databaseOf() cuts. Read-only
// connections have keys of their own because a session statement has changed them for good.
std::string poolKey(const std::string& connectionString, const std::string& user, Access access) {
  return canonicalConnectionString(connectionString) + "\n" + user + (access == Access::ReadOnly ? "\nread" : "");
}

}  // namespace

namespace {

// The part of a session key that names the database (without the user).
std::string_view databaseOf(std::string_view key) { return key.substr(0, key.find('\n')); }

// The resource of `transaction` on the database of `key` that another session would wait for:
// SQLite's single write lock, or rows changed on a server.
std::shared_ptr<TransactionResource> holderOf(const Transaction& transaction, std::string_view key) {
  // Only the database part is compared, so a session under another user or access counts as well.
  for (const auto& [otherKey, resource] : transaction.resources())
    if (databaseOf(otherKey) == databaseOf(key) && (resource->changedData() || resource->blocksOtherWriters()))
      return resource;
  return nullptr;
}

[[noreturn]] void refuseHeldDatabase(const TransactionResource& holder, const std::string& why) {
  auto session = dynamic_cast<const Session*>(&holder);
  std::string name = session ? session->databaseName() : std::string("the database");
  raiseDbError(dberr::kUnspecified, kConnectionSource, "Cannot use " + name + ": " + why);
}

// A unit of work must not wait on a database that its caller's transaction holds.
void refuseWhatTheCallerHolds(const Transaction& unit, const std::string& key) {
  // Looks through all the enclosing transactions, not just the nearest. These cannot end while the
  // unit runs, so waiting for one of them would not end either.
  for (const Transaction* outer = unit.outer().get(); outer; outer = outer->outer().get())
    if (auto holder = holderOf(*outer, key)) {
      auto session = dynamic_cast<const Session*>(holder.get());
      refuseHeldDatabase(*holder, std::string(session && session->holdsLock() && !session->wrote()
                                                  ? "the calling transaction holds a lock on it until it ends"
                                                  : "the calling transaction has changed it and has not ended") +
                                      ", so a unit of work of its own cannot use it");
    }
}

// The savepoint one session took for a recoverable region, in transaction number `transaction`.
struct RegionEntry {
  // Weak, so that an open region does not keep a session and its connection alive.
  std::weak_ptr<Session> session;
  std::string savepoint;
  // The session's own count of begun transactions. A session that was suspended and begins again
  // has a higher number, so a savepoint of the earlier transaction no longer matches.
  uint64_t transaction = 0;
  bool wroteBefore = false;
};

// A recoverable region: the sessions of the transaction it was opened in that took a savepoint
// for it (units of work of their own inside it are not covered).
struct Region {
  const Transaction* transaction = nullptr;
  std::vector<RegionEntry> entries;
};

// The thread's open recoverable regions, outermost first.
std::vector<Region>& regions() {
  thread_local std::vector<Region> open;
  return open;
}

}  // namespace

std::shared_ptr<Session> Session::acquire(const std::string& connectionString, const std::string& user,
                                          const std::string& password, Access access) {
  std::string key = poolKey(connectionString, user, access);
  auto transaction = currentTransaction();
  // A transaction that has ended but is still current is treated as none: the new session stands
  // alone.
  if (transaction && transaction->ended()) transaction.reset();
  if (transaction) {
    // Comes before the check on the callers, since a session this transaction already holds can
    // simply be used again.
    if (auto enlisted = std::dynamic_pointer_cast<Session>(transaction->resource(key))) return enlisted;
    if (access == Access::ReadWrite) refuseWhatTheCallerHolds(*transaction, key);
  }
  auto provider = takePooled(key);
  if (!provider) {
    provider = openProvider(connectionString, user, password);
    // Needed only on a new connection; a pooled one under this key has already run it.
    if (access == Access::ReadOnly) provider->run(provider->dialect().readOnlySessionStatement());
  }
  auto session = std::make_shared<Session>(key, std::move(provider), transaction, access);
  if (transaction) transaction->enlist(key, session);
  return session;
}

// Runs outside any transaction, even when one is current, because no session is made or enlisted.
// A connection that the statement leaves inside a transaction is not idle and closes instead of
// going to the pool.
QueryResult Session::runAlone(const std::string& connectionString, const std::string& sql) {
  std::string key = poolKey(connectionString, "", Access::ReadWrite);
  auto provider = takePooled(key);
  if (!provider) provider = openProvider(connectionString, "", "");
  QueryResult result;
  try {
    result = provider->run(sql);
  } catch (const AutomationError&) {
    if (provider->idle()) givePooled(key, std::move(provider));
    throw;
  }
  if (provider->idle()) givePooled(key, std::move(provider));
  return result;
}

Session::Session(std::string key, std::unique_ptr<ProviderSession> provider, std::shared_ptr<Transaction> transaction,
                 Access access)
    : key_(std::move(key)),
      provider_(std::move(provider)),
      transaction_(transaction),
      enlisted_(transaction != nullptr),
      access_(access) {}

Session::~Session() {
  if (!provider_) return;
  // If the BEGIN was still queued, the database knows of no transaction and needs no ROLLBACK.
  if (begun_ && endPending()) {
    try {
      provider_->run("ROLLBACK");
    } catch (...) {
      return;  // the provider connection closes with the session
    }
  }
  if (provider_->idle()) givePooled(key_, std::move(provider_));
}

// The gate to the connection for the session's users. Resuming comes first because it can find the
// transaction ended, which the next test then reports.
ProviderSession& Session::provider() {
  if (suspended_) resume();
  if (ended_)
    raiseDbError(adoerr::kInvalidConnection, kConnectionSource,
                 "The transaction this connection belonged to has ended; open a new connection");
  if (abortedBy_) raiseAborted();
  return *provider_;
}

void Session::abort() {
  // The first failure is kept, so later errors name the cause and not its consequences.
  if (!abortedBy_) abortedBy_ = lastFailure_;
}

void Session::raiseAborted() {
  std::string description = "The transaction was aborted by an earlier failed statement: " + abortedBy_->Description;
  provider_->setLastErrors({{description, abortedBy_->Number}});
  raiseDbError(abortedBy_->Number, kConnectionSource, description);
}

void Session::rollbackQuietly() {
  forgetSetting();
  if (!endPending()) return;
  try {
    provider_->run("ROLLBACK");
  } catch (...) {
  }
}

// An aborted session stays aborted: its next use and the transaction's commit raise.
void Session::suspend() {
  if (ended_ || suspended_) return;
  if (abortedBy_)
    rollbackQuietly();
  else
    commit();
  // commit() marks the session as ended, but a suspended one can still resume. If the commit
  // raises, this is not reached and the session stays ended.
  ended_ = false;
  suspended_ = true;
}

void Session::resume() {
  suspended_ = false;
  auto transaction = transaction_.lock();
  if (!transaction || transaction->ended()) {
    ended_ = true;
    return;
  }
  auto unit = currentTransaction();
  // The unit runs inside the calling transaction and cannot end before this call returns, so
  // waiting for its lock would not end.
  if (access_ == Access::ReadWrite && unit && unit != transaction && unit->shadows(transaction.get())) {
    if (auto holder = holderOf(*unit, key_))
      refuseHeldDatabase(*holder,
                         "a unit of work holds it, so the calling transaction cannot use it until the "
                         "unit ends");
  }
  // Enlisted again so that the transaction also ends the work that begins from here.
  transaction->enlist(key_, shared_from_this());
}

QueryResult Session::run(const Statement& statement) { return std::move(send({statement}).front()); }

std::vector<QueryResult> Session::runBatch(const std::vector<Statement>& statements) { return send(statements); }

// The controls not yet sent go out with the statements, in one round trip where the provider can.
std::vector<QueryResult> Session::send(const std::vector<Statement>& statements) {
  ProviderSession& p = provider();
  try {
    // A raise here comes before anything is sent, so the queued controls stay queued. It still
    // counts as a failed statement, so that the enclosing Scope handles it as one.
    countStatements(statements, p.dialect().name());
  } catch (const AutomationError& e) {
    p.setLastErrors({{e.description(), e.number()}});
    ++failures_;
    lastFailure_ = {e.description(), e.number()};
    throw;
  }
  try {
    return sendNow(p, statements);
  } catch (const AutomationError& e) {
    // A call without statements sends only controls, and their failure is not counted as a failed
    // statement.
    if (!statements.empty()) {
      ++failures_;
      lastFailure_ = {e.description(), e.number()};
    }
    throw;
  }
}

std::vector<QueryResult> Session::sendNow(ProviderSession& p, const std::vector<Statement>& statements) {
  std::vector<QueryResult> results;
  if (pending_.empty()) {
    results = p.runBatch(statements);
  } else {
    // The queue is emptied before the batch runs, so that after a failure the BEGIN counts as sent
    // and gets its ROLLBACK.
    std::vector<std::string> controls = std::move(pending_);
    pending_.clear();
    beginPending_ = false;
    std::vector<Statement> all;
    all.reserve(controls.size() + statements.size());
    for (const auto& control : controls) all.push_back(Statement{control});
    all.insert(all.end(), statements.begin(), statements.end());
    results = p.runBatch(all);
    // The controls' results are cut off so that results match the caller's statements: with BEGIN
    // and one SAVEPOINT queued, one statement gives three results and the first two go.
    results.erase(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(controls.size()));
  }
  for (const auto& result : results)
    if (result.wrote) wrote_ = true;
  return results;
}

bool Session::settingInEffect(std::string_view sql) const {
  if (ended_ || suspended_ || abortedBy_ || !provider_->dialect().setsIsolationLevel(sql)) return false;
  // A level set inside the open transaction takes precedence over the connection's. The comparison
  // is by exact text, so the same setting written differently counts as not in effect.
  return (pendingIsolation_.empty() ? provider_->isolationLevel() : pendingIsolation_) == sql;
}

void Session::noteSetting(std::string_view sql) {
  if (!provider_->dialect().setsIsolationLevel(sql)) return;
  // Inside a transaction the level is only noted, since a rollback may undo it; keepSetting()
  // hands it to the connection after the commit.
  if (begun_)
    pendingIsolation_ = sql;
  else
    provider_->setIsolationLevel(std::string(sql));
}

void Session::keepSetting() {
  if (!pendingIsolation_.empty()) provider_->setIsolationLevel(std::exchange(pendingIsolation_, {}));
}

// A level set in work that was undone may or may not be in effect (SQLite keeps it, PostgreSQL
// undoes it): it is set again on next use.
void Session::forgetSetting() {
  if (pendingIsolation_.empty()) return;
  pendingIsolation_.clear();
  provider_->setIsolationLevel({});
}

void Session::holdLock(const std::string& statement) {
  if (!enlisted_) return;
  unit(false, [&] {
    std::vector<Statement> lock;
    if (!statement.empty()) lock.push_back(Statement{statement});
    send(lock);  // with no statement of its own, the pending BEGIN still goes out
  });
  // Reached only when the statement went through, so a failed attempt does not count as a held
  // lock.
  locked_ = true;
}

// Also drops whatever was queued after the control, as that lies inside the savepoint. With BEGIN,
// SAVEPOINT stovial_1 and SAVEPOINT stovial_2 queued, dropping stovial_1 leaves just BEGIN.
bool Session::dropPending(const std::string& control) {
  auto it = std::find(pending_.begin(), pending_.end(), control);
  if (it == pending_.end()) return false;
  pending_.erase(it, pending_.end());
  return true;
}

// Only queues the BEGIN. Until it is sent, begun_ and beginPending_ are both true, which tells the
// ending code that the database has no transaction yet.
void Session::ensureBegun() {
  if (begun_) return;
  ++transactions_;
  pending_.push_back(beginStatement());
  beginPending_ = true;
  begun_ = true;
}

std::string Session::beginStatement() {
  const Dialect& dialect = provider().dialect();
  return access_ == Access::ReadOnly ? dialect.beginReadOnlyStatement() : dialect.beginStatement();
}

// Whether the transaction reached the provider; forgets the controls that did not.
bool Session::endPending() {
  // With no transaction begun this is true as well, so the answer has a meaning only if begun_ was
  // set before the call.
  bool sent = !beginPending_;
  pending_.clear();
  beginPending_ = false;
  begun_ = false;
  return sent;
}

Session::Scope::Scope(Session& session, bool atomic) : session_(session) {
  session.provider();  // raises once the host transaction has ended
  if (session.enlisted_) session.ensureBegun();
  wroteBefore_ = session.wrote_;
  failuresBefore_ = session.failures_;
  if (session.begun_) {
    // The regions' savepoints are queued before the unit's own, so that they enclose it and
    // outlast its release.
    if (session.enlisted_ && !regions().empty()) session.enterRegions();
    if (atomic) {
      savepoint_ = "stovial_" + std::to_string(++session.savepoints_);
      session.pending_.push_back("SAVEPOINT " + savepoint_);
    }
  } else if (atomic) {
    // Without a transaction around it, an atomic unit gets one of its own; a unit that is not
    // atomic leaves its statements to stand alone.
    session.ensureBegun();
    ownTransaction_ = true;
  }
  // Counts the open scopes that can undo their work, so that a failure inside one of them is left
  // for it to undo.
  if (!savepoint_.empty() || ownTransaction_) ++session.guarded_;
  ++session.depth_;
}

// A savepoint that was never sent is dropped; one that was is released with the next statement
// (or by the transaction's end).
void Session::Scope::done() {
  if (!savepoint_.empty() && !session_.dropPending("SAVEPOINT " + savepoint_))
    session_.pending_.push_back("RELEASE SAVEPOINT " + savepoint_);
  if (ownTransaction_ && session_.endPending()) {
    countCommit(session_.provider_->dialect().name());
    session_.provider_->run("COMMIT");
    session_.keepSetting();
  }
  // Set last: if the COMMIT raises, the destructor still takes the failure path and sends a
  // ROLLBACK.
  done_ = true;
}

Session::Scope::~Scope() {
  --session_.depth_;
  if (!savepoint_.empty() || ownTransaction_) --session_.guarded_;
  if (done_) return;
  // Undo the failed unit, keeping the provider errors of the failure for the caller.
  auto errors = session_.provider_->lastErrors();
  // A unit can also fail through an error that has nothing to do with the database; only a failed
  // statement makes the transaction itself doubtful.
  bool statementFailed = session_.failures_ != failuresBefore_;
  session_.wrote_ = wroteBefore_;
  session_.forgetSetting();
  try {
    if (!savepoint_.empty()) {
      if (!session_.dropPending("SAVEPOINT " + savepoint_)) {
        session_.pending_.push_back("ROLLBACK TO SAVEPOINT " + savepoint_);
        session_.pending_.push_back("RELEASE SAVEPOINT " + savepoint_);
        // Sent at once and not with the next statement, because PostgreSQL refuses other work
        // until the rollback to the savepoint.
        session_.send({});
      }
    } else if (ownTransaction_) {
      if (session_.endPending()) session_.provider_->run("ROLLBACK");
    } else if (statementFailed && session_.begun_ && session_.guarded_ == 0) {
      session_.surviveFailure();
    }
  } catch (...) {
  }
  if (statementFailed) session_.noticeLostTransaction();
  // Put back last, as the controls sent above may have replaced the errors of the real failure.
  session_.provider_->setLastErrors(std::move(errors));
}

void Session::enterRegions() {
  auto own = transaction_.lock();
  for (auto& region : regions()) {
    // A region belongs to the transaction in which it was opened, so a unit of work started inside
    // it takes no savepoint for it.
    if (region.transaction != own.get()) continue;
    bool taken = std::any_of(region.entries.begin(), region.entries.end(), [&](const RegionEntry& entry) {
      return entry.session.lock().get() == this && entry.transaction == transactions_;
    });
    if (taken) continue;
    std::string savepoint = "stovial_" + std::to_string(++savepoints_);
    // Regions are visited from the outermost inwards, so their savepoints nest in the same order
    // as the regions.
    pending_.push_back("SAVEPOINT " + savepoint);
    region.entries.push_back({weak_from_this(), savepoint, transactions_, wrote_});
  }
}

void Session::surviveFailure() {
  auto& open = regions();
  // The innermost region with a savepoint of this session undoes the failure, so the work of the
  // outer regions is kept.
  for (auto region = open.rbegin(); region != open.rend(); ++region) {
    for (const auto& entry : region->entries) {
      if (entry.session.lock().get() != this || entry.transaction != transactions_) continue;
      std::string control = "SAVEPOINT " + entry.savepoint;
      // A savepoint still waiting to go out has nothing to undo.
      if (std::find(pending_.begin(), pending_.end(), control) == pending_.end()) {
        // Not released afterwards: the savepoint stays in place, and a second failure in the same
        // region can go back to it again.
        pending_.push_back("ROLLBACK TO SAVEPOINT " + entry.savepoint);
        sendNow(*provider_, {});
      }
      wrote_ = entry.wroteBefore;
      return;
    }
  }
  // No region covers the failure. Where the provider's transactions survive a failed statement,
  // nothing is marked and the work goes on.
  if (provider_->failedStatementAbortsTransaction()) abort();
}

void Session::noticeLostTransaction() {
  if (!begun_ || beginPending_ || abortedBy_) return;
  // An idle connection here means that the database has ended the transaction by itself. Unless
  // the session is aborted, later statements would run outside it and stay even if the rest is
  // undone.
  if (provider_->idle() || provider_->transactionFailed()) abort();
}

RecoverableRegion::RecoverableRegion() { regions().push_back({currentTransaction().get(), {}}); }

// Takes the last region of the thread, so regions must close in the reverse of the order in which
// they opened, as local objects do.
RecoverableRegion::~RecoverableRegion() {
  auto entries = std::move(regions().back().entries);
  regions().pop_back();
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    auto session = entry->session.lock();
    // The savepoint vanished with its transaction, or will with the rollback, so there is nothing
    // left to release.
    if (!session || session->ended_ || session->suspended_ || session->abortedBy_ ||
        session->transactions_ != entry->transaction)
      continue;
    if (!session->dropPending("SAVEPOINT " + entry->savepoint))
      session->pending_.push_back("RELEASE SAVEPOINT " + entry->savepoint);
  }
}

void Session::commit() {
  if (ended_) return;
  // Set before any work, so the session counts as ended even when the commit raises.
  ended_ = true;
  if (abortedBy_) {
    rollbackQuietly();
    raiseAborted();
  }
  if (!begun_ || !endPending()) return;
  try {
    // PostgreSQL answers the COMMIT of a failed transaction with a rollback and no error, so
    // without this test the loss would pass for success.
    if (provider_->transactionFailed()) {
      if (lastFailure_.Description.empty())
        lastFailure_ = {"the server reports the transaction as failed", dberr::kUnspecified};
      abort();
      raiseAborted();
    }
    countCommit(provider_->dialect().name());
    provider_->run("COMMIT");
    keepSetting();
  } catch (...) {
    // Also reached from the raise above. The ROLLBACK is an attempt to free the connection, and
    // its own failure must not hide the first error.
    try {
      provider_->run("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

void Session::rollback() {
  if (ended_) return;
  ended_ = true;
  if (begun_) rollbackQuietly();
}

bool Session::blocksOtherWriters() const {
  // SQLite lets one connection write at a time, so a session open for writing counts as a holder
  // even before it has changed anything.
  return access_ == Access::ReadWrite && providerOf(key_) == ProviderKind::SQLite;
}

}  // namespace stovial::db
