// Basket header properties: the definitions of the requisitioner's and the office's groups.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"

namespace stovial::records {

// The user's property group first, then the office's group for properties not yet present.
DictionaryPtr getRequisitionHeaderPropertiesWH(const std::string& userId);

// Creates the basket's missing header property rows from the user's definitions.
void CreateRequisitionHeaderPropertiesWH(int32_t requisitionId, const std::string& prefix, const std::string& userId);

// What the attachment guard made of a path: the path, or (path "") why it was refused.
struct GuardedPath {
  std::string path;
  std::string refused;
};

// The attachment folder of a basket's line (0: the header): the base folder,
// "\pellary\attached files\", id, "_", prefix as given, "_", line. A prefix holding "\", "/",
// ":" or a ".." segment is refused with eInvalidParameter, and so is a folder whose canonical path (links
// resolved) does not lie strictly under the store "\pellary\attached files".
std::string GetAttachmentFolderPath(int32_t requisitionId, const std::string& prefix, int32_t lineNumber);
// The same guard, answering a refusal as a value.
GuardedPath attachmentFolder(int32_t requisitionId, const std::string& prefix, int32_t lineNumber);

// The folder, "\" and the file name, refused like the folder when the name holds "\", "/", ":"
// or ".." or the file lies outside the base folder.
std::string attachmentFilePath(const std::string& folder, const std::string& fileName);
GuardedPath attachedFile(const std::string& folder, const std::string& fileName);

// Adds the source basket's REQUISITIONHEADERPROPERTIES rows to the target basket (nothing when
// the two are one). Votes abort in its trap.
void CopyHeaderProperties(int32_t sourceId, int32_t targetId, const std::string& targetPrefix);
// Adds the source's header attachment rows (line number Null) to the target and replaces the
// target's header folder (line 0) with a copy of the source's. Votes abort in its trap.
void CopyHeaderAttachmentsWH(int32_t sourceId, const std::string& sourcePrefix, int32_t targetId,
                             const std::string& targetPrefix);

}  // namespace stovial::records
