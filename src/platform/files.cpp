/*
 * Wraps file system work so that failures it detects surface as AutomationError with a number, a
 * source and the path concerned, through fail and failSystem. Paths arrive as text and pass
 * through toPath, which accepts both slashes. The atomic writers put the bytes in a temporary
 * sibling with writeTemporary and then rename it, either replacing the target or refusing a name
 * that is taken. Text files are written as UTF-16LE, with a byte order mark at creation, while
 * callers pass and receive UTF-8.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/automation.h"
#include "platform/system.h"

namespace stovial::files {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "Stovial.Files";

[[noreturn]] void fail(int32_t number, const std::string& what, std::string_view path, const std::string& detail = {}) {
  std::string text = what + ": " + std::string(path);
  if (!detail.empty()) text += " (" + detail + ")";
  throw AutomationError(number, kSource, text);
}

// Turns a system error into the nearest automation number; whatever is neither a missing path nor
// a permission problem stays a path/file access error.
[[noreturn]] void failSystem(const std::string& what, std::string_view path, const std::error_code& ec) {
  int32_t number = err::kPathFileAccess;
  if (ec == std::errc::no_such_file_or_directory) number = err::kPathNotFound;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) number = err::kPermissionDenied;
  fail(number, what, path, ec.message());
}

bool readOnly(const fs::path& p) {
  std::error_code ec;
  auto perms = fs::status(p, ec).permissions();
  // When the status cannot be read the answer is false, which leaves it to the operation that
  // follows to report the error.
  if (ec) return false;
  // Read-only means that nobody has a write bit: 0444 qualifies, 0644 does not. Whether the
  // current user may write is not asked.
  return (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// Expects a code point that is no surrogate; the decoder replaces those beforehand. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Low byte first, as little-endian asks: 0x20AC is written as AC 20.
void appendUnit(std::string& out, uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

constexpr uint32_t kReplacement = 0xFFFD;
const std::string kBom("\xFF\xFE", 2);

void writeBytes(const fs::path& p, std::string_view bytes, std::ios::openmode mode, std::string_view shown) {
  std::ofstream out(p, mode | std::ios::binary);
  if (!out) {
    std::error_code ec(errno, std::generic_category());
    failSystem("Cannot open file for writing", shown, ec);
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushed before the test so that an error such as a full disk shows up here; the destructor
  // would swallow it.
  out.flush();
  if (!out) fail(err::kPathFileAccess, "Cannot write file", shown);
}

}  // namespace

fs::path toPath(std::string_view text) {
  std::string s(text);
  // A backslash is an ordinary character in a POSIX file name, but here it is always a separator.
  std::replace(s.begin(), s.end(), '\\', '/');
  return fs::path(s);
}

// Leaves exactly one slash at the joint: "a/" and "/b" give "a/b". An empty folder gives "/b".
std::string joinPath(std::string_view folder, std::string_view name) {
  std::string result(folder);
  while (!result.empty() && (result.back() == '/' || result.back() == '\\')) result.pop_back();
  size_t start = 0;
  while (start < name.size() && (name[start] == '/' || name[start] == '\\')) ++start;
  result += '/';
  result += name.substr(start);
  return result;
}

std::string fileName(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  // A path that ends in a separator gives an empty name.
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

bool FolderExists(std::string_view path) {
  std::error_code ec;
  // With an error code the call does not throw on a file system error; a path that cannot be
  // examined counts as not existing.
  return fs::is_directory(toPath(path), ec);
}

bool FileExists(std::string_view path) {
  std::error_code ec;
  return fs::is_regular_file(toPath(path), ec);
}

void CreateFolder(std::string_view path) {
  fs::path p = toPath(path);
  std::error_code ec;
  if (fs::exists(p, ec)) fail(err::kFileExists, "Folder already exists", path);
  fs::path parent = p.parent_path();
  // Only the last level is created, so the parent must exist. An empty parent means a bare name in
  // the current directory.
  if (!parent.empty() && !fs::is_directory(parent, ec)) fail(err::kPathNotFound, "Path not found", path);
  // False without an error means the folder appeared since the check above, and that is accepted.
  if (!fs::create_directory(p, ec) && ec) failSystem("Cannot create folder", path, ec);
}

void createFolders(std::string_view path) {
  std::error_code ec;
  // Creates every missing level, and a folder that already exists is no error.
  fs::create_directories(toPath(path), ec);
  if (ec) failSystem("Cannot create folder", path, ec);
}

void ensureFolder(std::string_view path) {
  fs::path p = toPath(path);
  std::error_code ec;
  // Creation is tried before anything is asked, so two callers racing for the same folder both
  // succeed. The checks below only choose the error to raise.
  if (fs::create_directory(p, ec) || fs::is_directory(p)) return;
  if (fs::exists(p)) fail(err::kFileExists, "A file has the folder's name", path);
  fs::path parent = p.parent_path();
  if (!parent.empty() && !fs::is_directory(parent)) fail(err::kPathNotFound, "Path not found", path);
  failSystem("Cannot create folder", path, ec);
}

void DeleteFile(std::string_view path, bool force) {
  fs::path p = toPath(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) fail(err::kFileNotFound, "File not found", path);
  // Needed because POSIX lets a read-only file be removed by anyone who may write to its folder.
  if (!force && readOnly(p)) fail(err::kPermissionDenied, "Permission denied", path, "the file is read-only");
  if (!fs::remove(p, ec) && ec) failSystem("Cannot delete file", path, ec);
}

void DeleteFolder(std::string_view path, bool force) {
  fs::path p = toPath(path);
  std::error_code ec;
  if (!fs::is_directory(p, ec)) fail(err::kPathNotFound, "Path not found", path);
  // The whole tree is searched before anything is removed, so a refusal leaves the folder
  // complete.
  if (!force) {
    for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file() && readOnly(it->path()))
        fail(err::kPermissionDenied, "Permission denied", it->path().string(), "the file is read-only");
    }
    if (ec) failSystem("Cannot read folder", path, ec);
  }
  fs::remove_all(p, ec);
  if (ec) failSystem("Cannot delete folder", path, ec);
}

bool holdsReadOnlyFile(std::string_view path) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(toPath(path), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Links are skipped because readOnly follows them and would judge the target's permissions.
    if (it->is_regular_file() && !it->is_symlink() && readOnly(it->path())) return true;
  }
  // A failed step ends the loop, so the error is looked at afterwards; an unreadable or missing
  // folder raises instead of answering false.
  if (ec) failSystem("Cannot read folder", path, ec);
  return false;
}

void CopyFolder(std::string_view from, std::string_view to) {
  fs::path source = toPath(from);
  std::error_code ec;
  if (!fs::is_directory(source, ec)) fail(err::kPathNotFound, "Path not found", from);
  fs::create_directories(toPath(to), ec);
  if (ec) failSystem("Cannot create folder", to, ec);
  // This merges: files of the same name are overwritten, files found only in the target stay, and
  // links are copied as links.
  fs::copy(source, toPath(to),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
  if (ec) failSystem("Cannot copy folder", from, ec);
}

std::string readFile(std::string_view path, uint64_t maxBytes) {
  // Opened without blocking, so that a FIFO is refused instead of waited on.
  int fd = ::open(toPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::error_code ec(errno, std::generic_category());
    // A path that runs through a plain file (ENOTDIR) is reported as a missing file too.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
      fail(err::kFileNotFound, "File not found", path);
    failSystem("Cannot open file", path, ec);
  }
  // Closes the descriptor on every way out, including the exceptions thrown below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks concern the very file that will be read
  // even if the name changes hands.
  if (::fstat(fd, &info) != 0) failSystem("Cannot read file", path, std::error_code(errno, std::generic_category()));
  if (!S_ISREG(info.st_mode)) {
    const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
    fail(err::kPathFileAccess, "Not a regular file", path, std::string("it is ") + kind);
  }
  auto tooLarge = [&] {
    fail(err::kPathFileAccess, "File too large", path, "more than " + std::to_string(maxBytes) + " bytes");
  };
  // Refuses early, before reading. The limit is tested again in the loop because the size may
  // grow.
  if (static_cast<uint64_t>(info.st_size) > maxBytes) tooLarge();
  // Read to the end, not to the size fstat gave: the file may change while it is read.
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failSystem("Cannot read file", path, std::error_code(errno, std::generic_category()));
    if (n == 0) break;
    // Tested before appending, so the buffer never exceeds maxBytes; a file of exactly maxBytes
    // passes.
    if (bytes.size() + static_cast<uint64_t>(n) > maxBytes) tooLarge();
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

namespace {

// Writes the bytes under a temporary name next to `target`; returns that name.
fs::path writeTemporary(const fs::path& target, std::string_view bytes, std::string_view shown) {
  fs::path folder = target.parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) fail(err::kPathNotFound, "Path not found", shown);
  // The same folder means the same file system, which a rename needs. The GUID keeps concurrent
  // writers of one target from sharing a temporary file.
  fs::path temporary = folder / ("~" + target.filename().string() + "." + sys::newGuidHex() + ".part");
  try {
    writeBytes(temporary, bytes, std::ios::trunc, shown);
  } catch (...) {
    // A partly written file must not stay behind; the original exception goes on to the caller.
    fs::remove(temporary, ec);
    throw;
  }
  return temporary;
}

}  // namespace

void writeFileAtomically(std::string_view path, std::string_view bytes) {
  fs::path target = toPath(path);
  fs::path temporary = writeTemporary(target, bytes, path);
  std::error_code ec;
  // The rename replaces the target in one step, so a reader finds either the old content or the
  // complete new one.
  fs::rename(temporary, target, ec);
  if (ec) {
    // A separate error code keeps `ec` intact for the report below.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    failSystem("Cannot write file", path, ec);
  }
}

// The caller owns the returned file and has to rename or remove it.
std::string writeTemporaryFile(std::string_view path, std::string_view bytes) {
  return writeTemporary(toPath(path), bytes, path).string();
}

void renameFile(std::string_view from, std::string_view to) {
  std::error_code ec;
  fs::rename(toPath(from), toPath(to), ec);
  // The same system error arises when the target's folder is missing; looking for the source tells
  // the two apart.
  if (ec == std::errc::no_such_file_or_directory && !fs::exists(toPath(from)))
    fail(err::kFileNotFound, "File not found", from);
  if (ec) failSystem("Cannot rename file", std::string(from) + " to " + std::string(to), ec);
}

namespace {

// Takes the saved errno value, since calls made in between may overwrite errno itself.
[[noreturn]] void failRename(std::string_view from, std::string_view to, int error) {
  std::error_code ec(error, std::generic_category());
  if (ec == std::errc::no_such_file_or_directory && !fs::exists(toPath(from)))
    fail(err::kFileNotFound, "File not found", from);
  failSystem("Cannot rename file", std::string(from) + " to " + std::string(to), ec);
}

}  // namespace

bool renameToNewName(std::string_view from, std::string_view to) {
  std::string source = toPath(from).string(), target = toPath(to).string();
  // The flag makes the kernel check the name and rename in one step, so no other process can take
  // the name in between.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  int error = errno;
  if (error == EEXIST) return false;
  // These errors say that the kernel or file system lacks the flag, not that the rename itself is
  // impossible.
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return renameToNewNameByExclusiveCreate(from, to);
  failRename(from, to, error);
}

bool renameToNewNameByExclusiveCreate(std::string_view from, std::string_view to) {
  std::string source = toPath(from).string(), target = toPath(to).string();
  struct stat info {};
  // A missing source is caught before the placeholder is created, so no empty target appears for
  // it.
  if (::stat(source.c_str(), &info) != 0) failRename(from, to, errno);
  // O_EXCL turns creation into a claim on the name: of two callers only one succeeds, and the
  // other gets false. Until the rename, others see an empty file there.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    failRename(from, to, errno);
  }
  ::close(fd);
  // Replaces the placeholder just created.
  if (::rename(source.c_str(), target.c_str()) != 0) {
    // Saved first because unlink may change errno; the unlink gives the claimed name back.
    int error = errno;
    ::unlink(target.c_str());
    failRename(from, to, error);
  }
  return true;
}

std::optional<std::string> moveIntoFolder(std::string_view from, std::string_view folder) {
  fs::path source = toPath(from);
  fs::path target = toPath(folder);
  std::error_code ec;
  if (!fs::is_directory(target, ec)) fail(err::kPathNotFound, "Path not found", folder);
  const std::string name = source.filename().string();
  const std::string stem = source.stem().string(), extension = source.extension().string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The first try keeps the name; later ones add a GUID, so "a.txt" becomes "a-<guid>.txt".
    fs::path to = target / (attempt == 0 ? name : stem + "-" + sys::newGuidHex() + extension);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to.string();
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
      // A file system without no-replace renames: a GUID name is free.
      to = target / (stem + "-" + sys::newGuidHex() + extension);
      if (::rename(source.c_str(), to.c_str()) == 0) return to.string();
      error = errno;
    }
    // The name is taken, so the next round tries another; after eight rounds the function gives up
    // with an error.
    if (error == EEXIST) continue;
    // No value means the source is gone, for instance moved by someone else. symlink_status does
    // not follow links, so a dangling link still counts as present.
    if (error == ENOENT && !fs::exists(fs::symlink_status(source, ec))) return std::nullopt;
    // A rename cannot cross file systems, and no copy is attempted in its place.
    if (error == EXDEV)
      fail(err::kPathFileAccess, "Cannot move a file to another file system",
           std::string(from) + " to " + std::string(folder));
    failSystem("Cannot move file", std::string(from) + " to " + std::string(folder),
               std::error_code(error, std::generic_category()));
  }
  fail(err::kFileExists, "No free name to move the file to", std::string(from) + " to " + std::string(folder));
}

bool writeNewFileAtomically(std::string_view path, std::string_view bytes) {
  fs::path target = toPath(path);
  std::error_code ec;
  // Only spares the work of writing; the rename below decides for certain whether the name is
  // free.
  if (fs::exists(target, ec)) return false;
  fs::path temporary = writeTemporary(target, bytes, path);
  bool written = false;
  try {
    written = renameToNewName(temporary.string(), path);
  } catch (...) {
    fs::remove(temporary, ec);
    throw;
  }
  // When another writer took the name first, the temporary file is dropped and the caller gets
  // false.
  if (!written) fs::remove(temporary, ec);
  return written;
}

// ---- Unicode text -------------------------------------------------------------------------

std::string utf8ToUtf16le(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = kReplacement;
    // A malformed sequence advances by one byte only, so decoding resumes at the next one. A text
    // ending in E2 82 gives two replacement characters.
    size_t length = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
      length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
      uint32_t value = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
      // Proves that the continuation bytes exist before they are read.
      bool ok = i + length <= s.size();
      for (size_t k = 1; ok && k < length; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 0x2) ok = false;
        value = (value << 6) | (cc & 0x3F);
      }
      // The smallest code point for each length, to refuse overlong forms: C0 80 decodes to 0,
      // below the 0x80 that two bytes require.
      static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && value >= minimum[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        cp = value;
      } else {
        length = 1;
      }
    }
    i += length;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
      cp -= 0x10000;
      appendUnit(out, 0xD800 + (cp >> 10));
      appendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      appendUnit(out, cp);
    }
  }
  return out;
}

// The round trip leaves valid text as it is and turns malformed bytes into U+FFFD.
std::string validUtf8(std::string_view text) { return utf16leToUtf8(utf8ToUtf16le(text)); }

std::string utf16leToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() / 2);
  size_t i = 0;
  auto unitAt = [&](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[k])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[k + 1])) << 8);
  };
  while (i + 1 < s.size()) {
    uint32_t unit = unitAt(i);
    i += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < s.size()) {
      uint32_t low = unitAt(i);
      // Otherwise the second unit is not consumed: the lone high surrogate is replaced and the
      // next round reads that unit afresh.
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 2;
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        continue;
      }
    }
    appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  // An odd trailing byte is half a unit and becomes one replacement character.
  if (i < s.size()) appendUtf8(out, kReplacement);
  return out;
}

void CreateTextFile(std::string_view path, std::string_view text, bool overwrite) {
  fs::path p = toPath(path);
  std::error_code ec;
  if (!overwrite && fs::exists(p, ec)) fail(err::kFileExists, "File already exists", path);
  if (!p.parent_path().empty() && !fs::is_directory(p.parent_path(), ec))
    fail(err::kPathNotFound, "Path not found", path);
  // Written straight into the target, unlike writeFileAtomically, so a reader may meet a partly
  // written file.
  writeBytes(p, kBom + utf8ToUtf16le(text), std::ios::trunc, path);
}

void AppendTextFile(std::string_view path, std::string_view text) {
  fs::path p = toPath(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) fail(err::kFileNotFound, "File not found", path);
  // No second byte order mark is added; in mid-text it would be read as a character.
  writeBytes(p, utf8ToUtf16le(text), std::ios::app, path);
}

std::string ReadTextFile(std::string_view path, uint64_t maxBytes) {
  std::string bytes = readFile(path, maxBytes);
  // The mark decides the decoding. Without one, the bytes are returned as they are, with no check
  // that they are UTF-8. Files shorter than a mark, even empty ones, just compare unequal.
  if (bytes.compare(0, 2, kBom) == 0) return utf16leToUtf8(std::string_view(bytes).substr(2));
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  return bytes;
}

std::vector<std::string> listFiles(std::string_view folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::path p = toPath(folder);
  if (!fs::is_directory(p, ec)) fail(err::kPathNotFound, "Path not found", folder);
  for (auto it = fs::directory_iterator(p, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) names.push_back(it->path().filename().string());
  }
  if (ec) failSystem("Cannot read folder", folder, ec);
  // Directory order is unspecified; sorting by bytes gives callers a repeatable list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace stovial::files
