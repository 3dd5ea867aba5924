// Folders and files. Path texts may use "\" and "/" alike as separators, so that paths built
// the Windows way ("folder\name.xml") work as they stand. Unicode text files are UTF-16
// little-endian; a new one starts with a byte-order mark.
//
// Failures raise AutomationError with the platform's file error numbers (below) and a
// description naming the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stovial::files {

namespace err {
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kFileExists = 58;
constexpr int32_t kPermissionDenied = 70;
constexpr int32_t kPathFileAccess = 75;
constexpr int32_t kPathNotFound = 76;
}  // namespace err

// The path a text names, with every "\" read as a separator.
std::filesystem::path toPath(std::string_view text);
// `folder` and `name` joined by exactly one "/".
std::string joinPath(std::string_view folder, std::string_view name);
// The last component of a path text (after the last "\" or "/").
std::string fileName(std::string_view path);

bool FolderExists(std::string_view path);
bool FileExists(std::string_view path);

// Creates one folder; its parent must exist (76 otherwise), the folder must not (58).
void CreateFolder(std::string_view path);
// Creates a folder and any missing parents; nothing when it exists.
void createFolders(std::string_view path);
// Creates one folder unless it is there, also when another process creates it at the same
// moment; its parent must exist (76 otherwise). 58 when the path names a file.
void ensureFolder(std::string_view path);

// Deletes a file. Not forced, a read-only file (no write permission) is refused with 70, also
// for a process that could delete it anyway. 53 when there is no such file.
void DeleteFile(std::string_view path, bool force = false);
// Deletes a folder with its contents. Not forced, a folder holding a read-only file is refused
// with 70 before anything is deleted. 76 when there is no such folder.
void DeleteFolder(std::string_view path, bool force = false);
// Whether the folder holds a read-only file at any depth (links are not followed), so that an
// unforced DeleteFolder would refuse it.
bool holdsReadOnlyFile(std::string_view path);
// Copies a folder's contents into `to` (created when missing), overwriting files of equal names.
// A link is copied as a link, never followed.
void CopyFolder(std::string_view from, std::string_view to);

// Reads a whole regular file as bytes. Anything else (a folder, a device, a FIFO, a socket) is
// refused with 75 without blocking, as is a file of more than `maxBytes` bytes.
std::string readFile(std::string_view path, uint64_t maxBytes = UINT64_MAX);
// Writes `bytes` as the whole content of `path`: first under a temporary name in the same
// folder, then renamed, so no reader ever sees a half-written file.
void writeFileAtomically(std::string_view path, std::string_view bytes);
// Like writeFileAtomically, but never replaces a file: when `path` exists already (also when
// another writer got there first) nothing is written and the result is false.
bool writeNewFileAtomically(std::string_view path, std::string_view bytes);
// Writes `bytes` under a temporary name in the folder of `path` ("~NAME.GUID.part"), for a caller
// that renames it to `path` later (renameFile) or removes it; returns the temporary path. 76
// when the folder does not exist.
std::string writeTemporaryFile(std::string_view path, std::string_view bytes);
// Renames a file, replacing a file of the new name. 53 when there is no such file.
void renameFile(std::string_view from, std::string_view to);
// Renames a file to a name no file holds: false, with nothing changed, when `to` exists (also
// when another writer got there first). Where the file system has no renameat2 RENAME_NOREPLACE,
// the name is claimed by creating it exclusively and the file then renamed over that empty
// claim (a reader may see the name empty for that moment). 53 when there is no such file.
bool renameToNewName(std::string_view from, std::string_view to);
// The claim by exclusive create alone (renameToNewName's fall-back), for its tests.
bool renameToNewNameByExclusiveCreate(std::string_view from, std::string_view to);
// Moves a file (or any other entry) into `folder` by one rename, so both must be on the same
// file system (75 otherwise): under its own name when no entry of the folder has it, else under
// its stem, "-", a GUID and its extension. Never replaces an entry. Returns the new path, or
// nothing when `from` no longer exists (another process moved or deleted it first). 76 when the
// folder does not exist.
std::optional<std::string> moveIntoFolder(std::string_view from, std::string_view folder);

// ---- Unicode text -------------------------------------------------------------------------

// UTF-8 to UTF-16LE bytes and back. Malformed input becomes U+FFFD.
std::string utf8ToUtf16le(std::string_view utf8);
std::string utf16leToUtf8(std::string_view utf16le);
// The text with each malformed UTF-8 sequence (a stray byte, an overlong form, a surrogate)
// replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// Creates a Unicode text file (byte-order mark, then the text). Fails with 58 when the file
// exists and `overwrite` is false.
void CreateTextFile(std::string_view path, std::string_view text, bool overwrite = true);
// Appends text to an existing Unicode text file, without another byte-order mark.
void AppendTextFile(std::string_view path, std::string_view text);
// Reads a text file: UTF-16LE after its byte-order mark, otherwise UTF-8 (a UTF-8 mark skipped).
// Refuses what readFile refuses.
std::string ReadTextFile(std::string_view path, uint64_t maxBytes = UINT64_MAX);

// The names of the files (not folders) in a folder, sorted by name.
std::vector<std::string> listFiles(std::string_view folder);

}  // namespace stovial::files
