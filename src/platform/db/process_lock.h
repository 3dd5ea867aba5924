// A lock of one database that a process holds while it runs a job (the scheduled send), apart
// from every host transaction, released by its holder or when the process ends however it ends:
// on PostgreSQL a session advisory lock of the connection's schema, on a connection of its own;
// on SQLite an exclusive flock on the file DATABASE.NAME.lock beside the database file (the site's
// data folder). Taken again on the thread that holds it, it is the same lock (a job the holder
// runs inside its own); other threads and processes wait for it or are refused.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace stovial::db {

// As long as the providers wait for a lock (SQLite's busy timeout, PostgreSQL's lock_timeout).
inline constexpr std::chrono::milliseconds kLockWait{10000};

class ProcessLock {
 public:
  // The lock `name` (letters, digits, "." and "-") of the database the connection string names,
  // once it is free: at once with a `wait` of zero, else within `wait`. Nothing when another
  // holder keeps it that long. Raises when the database cannot be reached.
  static std::unique_ptr<ProcessLock> take(const std::string& connectionString, const std::string& name,
                                           std::chrono::milliseconds wait = std::chrono::milliseconds{0});

  ~ProcessLock();  // releases it (the outermost holder on the thread)
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

  struct Held;

 private:
  explicit ProcessLock(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

}  // namespace stovial::db
