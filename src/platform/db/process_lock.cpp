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

}  // namespace

// What the thread's outermost holder of a lock keeps: the lock file or the server session.
struct ProcessLock::Held {
  int depth = 0;
  int fd = -1;
  std::unique_ptr<ProviderSession> session;

  Held() = default;
  Held(Held&& other) noexcept
      : depth(other.depth), fd(std::exchange(other.fd, -1)), session(std::move(other.session)) {}
  Held& operator=(Held&&) = delete;
  ~Held() {
    if (fd >= 0) ::close(fd);  // ends the flock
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
  if (!held.session) held.session = openProvider(connectionString, "", "");
  const Dialect& dialect = held.session->dialect();
  QueryResult result = held.session->run(dialect.trySessionLockStatement(dialect.textLiteral("Stovial." + name)));
  return !result.rows.empty() && !result.rows[0].empty() && result.rows[0][0].toBool();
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
  if (it != held.end() && --it->second.depth == 0) held.erase(it);
}

}  // namespace stovial::db
