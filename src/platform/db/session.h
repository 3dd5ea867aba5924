// A database session: one provider connection, either on its own (each statement commits at
// once) or enlisted in a host transaction, where every connection opened for the same
// connection string is a handle on it.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "platform/db/provider.h"
#include "platform/host.h"

namespace stovial::db {

class Session final : public TransactionResource {
 public:
  // The session a connection being opened uses: inside a host transaction the transaction's
  // session for this connection string (opened and enlisted at the first request), outside a
  // session of its own. Idle provider connections are reused from a per-thread pool.
  static std::shared_ptr<Session> acquire(const std::string& connectionString, const std::string& user,
                                          const std::string& password);

  Session(std::string key, std::unique_ptr<ProviderSession> provider, bool enlisted);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Dialect& dialect() const { return provider_->dialect(); }
  ProviderSession& provider();
  bool enlisted() const { return enlisted_; }
  // Some statement of the session changed data (host transactions: a session that only read
  // can be ended early).
  bool wrote() const { return wrote_; }

  // Runs `work` as one unit of the session. In a host transaction the transaction begins at the
  // first unit and each unit runs in a savepoint, so that a failing unit leaves the transaction
  // as it was before it (and usable). Outside, a unit that must be atomic runs in a transaction
  // of its own; other units run as they are, each statement committing at once.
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

  // TransactionResource: the host ends the transaction.
  void commit() override;
  void rollback() override;
  bool changedData() const override { return wrote_; }
  bool blocksOtherWriters() const override;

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
    bool ownTransaction_ = false;
    bool done_ = false;
  };

  void ensureBegun();
  void runControl(const std::string& sql);

  std::string key_;
  std::unique_ptr<ProviderSession> provider_;
  bool enlisted_;
  bool begun_ = false;  // a transaction is open on the provider
  bool ended_ = false;  // the host transaction has ended
  bool wrote_ = false;
  int depth_ = 0;
  int savepoints_ = 0;
};

}  // namespace stovial::db
