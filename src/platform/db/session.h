// A database session: one provider connection, either on its own (each statement commits at
// once) or enlisted in a host transaction, where every connection opened for the same
// connection string is a handle on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/db/provider.h"
#include "platform/host.h"

namespace stovial::db {

// What a session may do: a read-only session never takes a write lock and refuses writes.
enum class Access { ReadWrite, ReadOnly };

class Session final : public TransactionResource, public std::enable_shared_from_this<Session> {
 public:
  // The session a connection being opened uses: inside a host transaction the transaction's
  // session for this connection string (opened and enlisted at the first request), outside a
  // session of its own. Idle provider connections are reused from a per-thread pool.
  static std::shared_ptr<Session> acquire(const std::string& connectionString, const std::string& user,
                                          const std::string& password, Access access = Access::ReadWrite);

  // Runs one statement on a connection of its own, outside any host transaction (an idle one of
  // the pool, given back afterwards while it is idle).
  static QueryResult runAlone(const std::string& connectionString, const std::string& sql);

  Session(std::string key, std::unique_ptr<ProviderSession> provider, std::shared_ptr<Transaction> transaction,
          Access access);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Dialect& dialect() const { return provider_->dialect(); }
  ProviderSession& provider();
  // The provider errors of the last failure (also once the session has ended).
  const std::vector<ProviderError>& lastErrors() const { return provider_->lastErrors(); }
  // The database, named for messages (no password).
  std::string databaseName() const { return provider_ ? provider_->databaseName() : std::string("the database"); }
  bool enlisted() const { return enlisted_; }
  const std::string& key() const { return key_; }
  // The host transaction the session is enlisted in (nothing outside one, or once it is gone).
  std::shared_ptr<Transaction> transaction() const { return transaction_.lock(); }
  // Some statement of the session changed data (host transactions: a session that only read
  // can be ended early).
  bool wrote() const { return wrote_; }
  // The session holds a lock until the transaction ends (holdLock).
  bool holdsLock() const { return locked_; }

  // Runs `work` as one unit of the session. In a host transaction the transaction begins with the
  // first unit's first statement, and a unit that must be atomic (several statements or rows)
  // runs in a savepoint, so that when it fails the transaction is as it was before it (and
  // usable). A unit of one statement has none: SQLite undoes a failed statement alone, and on
  // PostgreSQL the failure aborts the transaction unless a RecoverableRegion covers it; an
  // aborted session refuses every later statement and its commit. Outside a transaction, a unit
  // that must be atomic runs in a transaction of its own; other units run as they are, each
  // statement committing at once.
  template <class Work>
  auto unit(bool atomic, Work&& work) -> std::invoke_result_t<Work&> {
    Scope scope(*this, atomic);
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
      work();
      scope.done();
    } else {
      auto result = work();
      scope.done();
      return result;
    }
  }

  QueryResult run(const Statement& statement);
  // Runs statements in order, in as few round trips as the provider can (stopping at the first
  // that fails, which raises).
  std::vector<QueryResult> runBatch(const std::vector<Statement>& statements);

  // Whether `sql` is the isolation-level statement already in effect on the session's connection
  // (so it need not run again), and noting one that ran. A level set inside a transaction is
  // known to be in effect once the transaction commits.
  bool settingInEffect(std::string_view sql) const;
  void noteSetting(std::string_view sql);

  // Takes a lock held until the host transaction ends: runs `statement` ("" where the begin
  // statement locks enough) as a unit, so the transaction has begun once it returns. From then on
  // the session holds its database as after a write: it is not ended before a unit of work, and a
  // unit of work of its own on that database fails at once instead of waiting for the lock.
  // Outside a host transaction it does nothing.
  void holdLock(const std::string& statement);

  // TransactionResource: the host ends the transaction.
  void commit() override;
  void rollback() override;
  bool changedData() const override { return wrote_ || locked_; }
  bool blocksOtherWriters() const override;
  // Commits what the session read and leaves the transaction; the next use enlists it again.
  void suspend() override;

 private:
  class Scope {
   public:
    Scope(Session& session, bool atomic);
    ~Scope();
    void done();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Session& session_;
    std::string savepoint_;
    bool wroteBefore_ = false;
    uint64_t failuresBefore_ = 0;
    bool ownTransaction_ = false;
    bool done_ = false;
  };

  friend class RecoverableRegion;

  // The savepoints of the thread's recoverable regions that this session has not taken yet.
  void enterRegions();
  // Goes on after a statement of a unit without a savepoint failed: back to the innermost
  // region's savepoint, or, where the failure aborted the transaction, aborted.
  void surviveFailure();
  // Marks the session aborted when the provider ended the transaction or left it failed.
  void noticeLostTransaction();
  void abort();
  [[noreturn]] void raiseAborted();
  void rollbackQuietly();
  void keepSetting();
  void forgetSetting();
  void ensureBegun();
  std::string beginStatement();
  std::vector<QueryResult> send(const std::vector<Statement>& statements);
  std::vector<QueryResult> sendNow(ProviderSession& provider, const std::vector<Statement>& statements);
  bool dropPending(const std::string& control);
  bool endPending();
  void resume();

  std::string key_;
  std::unique_ptr<ProviderSession> provider_;
  std::weak_ptr<Transaction> transaction_;  // the host transaction it is enlisted in
  bool enlisted_;
  Access access_;
  bool suspended_ = false;  // left the transaction before a unit of work; enlists again on use
  // Transaction controls (BEGIN, SAVEPOINT, RELEASE) wait in pending_ and go out with the next
  // statement, so that a statement in its savepoint costs one round trip.
  std::vector<std::string> pending_;
  bool begun_ = false;         // a transaction is open (or its BEGIN is pending)
  bool beginPending_ = false;  // the BEGIN has not been sent
  bool ended_ = false;         // the host transaction has ended
  bool wrote_ = false;
  bool locked_ = false;  // holds a lock until the transaction ends
  int depth_ = 0;
  int guarded_ = 0;  // open units that undo themselves (a savepoint or a transaction of their own)
  int savepoints_ = 0;
  uint64_t transactions_ = 0;               // transactions begun, numbering the current one
  uint64_t failures_ = 0;                   // statements that failed
  ProviderError lastFailure_;               // the latest failed statement's error
  std::optional<ProviderError> abortedBy_;  // the failure that aborted the transaction
  std::string pendingIsolation_;            // the isolation level set in the transaction under way
};

}  // namespace stovial::db
