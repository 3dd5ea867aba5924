#include "platform/db/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "platform/db/errors.h"
#include "platform/db/provider.h"

namespace stovial::db {

namespace {

constexpr const char* kSource = "Stovial.ProcessLock";
constexpr std::chrono::milliseconds kPollInterval{50};

// A server session that held a lock and gave it back, kept by the process that opened it.
struct FreeSession {
  pid_t process = 0;
  std::unique_ptr<ProviderSession> session;
};

// The thread's free sessions by connection string, for the next lock taken there; one each.
std::map<std::string, FreeSession>& freeLockSessions() {
  thread_local std::map<std::string, FreeSession> free;
  return free;
}

// A free session for the connection string, if the thread has one. A forked process leaves its
// parent's connection alone: closing it would end the parent's session too.
std::unique_ptr<ProviderSession> takeFreeSession(const std::string& canonical) {
  auto& free = freeLockSessions();
  auto it = free.find(canonical);
  if (it == free.end()) return nullptr;
  FreeSession found = std::move(it->second);
  free.erase(it);
  if (found.process == ::getpid()) return std::move(found.session);
  static_cast<void>(found.session.release());
  return nullptr;
}

}  // namespace

// What the thread's outermost holder of a lock keeps: the lock file or the server session.
struct ProcessLock::Held {
  int depth = 0;
  int fd = -1;
  std::unique_ptr<ProviderSession> session;
  std::string connectionString, keyLiteral;  // of the server session's lock

  Held() = default;
  Held(Held&& other) noexcept
      : depth(other.depth),
        fd(std::exchange(other.fd, -1)),
        session(std::move(other.session)),
        connectionString(std::move(other.connectionString)),
        keyLiteral(std::move(other.keyLiteral)) {}
  Held& operator=(Held&&) = delete;
  ~Held() {
    if (fd >= 0) ::close(fd);  // ends the flock
  }

  // Gives the server session's lock back; the session then stays for the next lock. One that
  // cannot give it back closes, which ends the lock all the same.
  void keepSessionUnlocked() noexcept {
    if (!session || keyLiteral.empty()) return;
    try {
      QueryResult result = session->run(session->dialect().sessionUnlockStatement(keyLiteral));
      bool released = !result.rows.empty() && !result.rows[0].empty() && result.rows[0][0].toBool();
      if (released && session->idle()) freeLockSessions()[connectionString] = {::getpid(), std::move(session)};
    } catch (...) {
    }
  }
};

namespace {

std::map<std::string, ProcessLock::Held>& heldOnThisThread() {
  thread_local std::map<std::string, ProcessLock::Held> held;
  return held;
}

void requireName(const std::string& name) {
  bool plain = !name.empty();
  for (unsigned char c : name) plain = plain && (std::isalnum(c) || c == '.' || c == '-');
  if (!plain) raiseDbError(dberr::kUnspecified, kSource, "A process lock cannot be named \"" + name + "\"");
}

// One try at the lock for this thread; false when another holder has it.
bool tryTake(const std::string& connectionString, const std::string& name, ProcessLock::Held& held) {
  std::string canonical = canonicalConnectionString(connectionString);
  if (providerOf(canonical) == ProviderKind::SQLite) {
    std::string path = canonical.substr(std::strlen("sqlite:")) + "." + name + ".lock";
    if (held.fd < 0) {
      held.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (held.fd < 0)
        raiseDbError(dberr::kUnspecified, kSource, "Cannot open the lock file " + path + ": " + std::strerror(errno));
    }
    if (::flock(held.fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK || errno == EINTR) return false;
    raiseDbError(dberr::kUnspecified, kSource, "Cannot lock the file " + path + ": " + std::strerror(errno));
  }
  bool kept = false;
  if (!held.session) {
    held.session = takeFreeSession(canonical);
    kept = held.session != nullptr;
  }
  if (!held.session) held.session = openProvider(connectionString, "", "");
  const Dialect& dialect = held.session->dialect();
  std::string keyLiteral = dialect.textLiteral("Stovial." + name);
  QueryResult result;
  try {
    result = held.session->run(dialect.trySessionLockStatement(keyLiteral));
  } catch (const AutomationError&) {
    // A session kept from an earlier lock may have lost its server: the try goes again on a new one.
    if (!kept) throw;
    held.session = openProvider(connectionString, "", "");
    result = held.session->run(dialect.trySessionLockStatement(keyLiteral));
  }
  bool taken = !result.rows.empty() && !result.rows[0].empty() && result.rows[0][0].toBool();
  if (taken) {
    held.connectionString = canonical;
    held.keyLiteral = keyLiteral;
  }
  return taken;
}

}  // namespace

std::unique_ptr<ProcessLock> ProcessLock::take(const std::string& connectionString, const std::string& name,
                                               std::chrono::milliseconds wait) {
  requireName(name);
  std::string key = canonicalConnectionString(connectionString) + "\n" + name;
  auto& held = heldOnThisThread();
  if (auto it = held.find(key); it != held.end()) {
    ++it->second.depth;
    return std::unique_ptr<ProcessLock>(new ProcessLock(key));
  }
  Held attempt;
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (!tryTake(connectionString, name, attempt)) {
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(kPollInterval);
  }
  attempt.depth = 1;
  held.emplace(key, std::move(attempt));
  return std::unique_ptr<ProcessLock>(new ProcessLock(key));
}

ProcessLock::~ProcessLock() {
  auto& held = heldOnThisThread();
  auto it = held.find(key_);
  if (it != held.end() && --it->second.depth == 0) {
    it->second.keepSessionUnlocked();
    held.erase(it);
  }
}

}  // namespace stovial::db
