// Brannoc.PublishCreateDocument: each published document gets the next id and a folder of that
// name under the site's publisher/ folder, holding document.xml and each attachment under its
// attachment id (ID/NAME), so that two attachments of one file name are both kept.
//
// A document is published whole or not at all: it is written into a temporary folder, which is
// renamed to the document's id only when everything is in it; a failure removes it. The rename
// never replaces a folder, so two publishers (of any processes) never share an id. Past the
// largest id (2^31-1) Publish fails with Overflow.
#include "suite/interfaces/publisher.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/automation.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "suite/stand_ins.h"

namespace stovial::suite {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kPublishFailed = static_cast<int32_t>(0x80040470);
constexpr const char* kSource = "Brannoc.PublishCreateDocument";
constexpr const char* kLastIdFile = "last-id";

[[noreturn]] void fail(const std::string& text) { throw AutomationError(kPublishFailed, kSource, text); }

// An attachment id names a folder of the document: no separator, no "." or "..".
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The temporary folder of a document being written; removed unless it was published.
class DraftFolder {
 public:
  explicit DraftFolder(const std::string& parent)
      : path_(files::joinPath(parent, "~document." + sys::newGuidHex() + ".part")) {
    files::CreateFolder(path_);
  }
  ~DraftFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(files::toPath(path_), ec);
  }
  DraftFolder(const DraftFolder&) = delete;
  DraftFolder& operator=(const DraftFolder&) = delete;

  const std::string& path() const { return path_; }
  // Renames the folder to `target` unless a file or folder has that name; true when it did.
  bool publishAs(const std::string& target) {
    if (::renameat2(AT_FDCWD, files::toPath(path_).c_str(), AT_FDCWD, files::toPath(target).c_str(),
                    RENAME_NOREPLACE) == 0) {
      path_.clear();
      return true;
    }
    if (errno == EEXIST) return false;
    fail("Cannot publish the document as " + target + ": " + std::strerror(errno));
  }

 private:
  std::string path_;
};

class Publisher : public IPublisher {
 public:
  explicit Publisher(SitePtr site) : folder_(files::joinPath(site->folder(), kPublisherFolder)) {}

  int32_t Publish(const std::string& document, CollectionPtr& attachments) override {
    return inCall(*this, [&]() -> int32_t {
      if (!files::FolderExists(folder_)) fail("The publisher folder " + folder_ + " does not exist");
      const std::vector<Variant> none;
      const std::vector<Variant>& items = attachments ? attachments->items() : none;
      for (size_t i = 0; i < items.size(); ++i) {
        if (!files::FileExists(items[i].toText())) fail("The attachment " + items[i].toText() + " does not exist");
        if (!plainName(attachments->keys()[i]))
          fail("The attachment " + items[i].toText() + " has no id that can name its folder");
      }
      DraftFolder draft(folder_);
      files::writeFileAtomically(files::joinPath(draft.path(), "document.xml"), document);
      for (size_t i = 0; i < items.size(); ++i) {
        std::string folder = files::joinPath(draft.path(), attachments->keys()[i]);
        files::CreateFolder(folder);
        std::error_code ec;
        fs::copy_file(files::toPath(items[i].toText()),
                      files::toPath(files::joinPath(folder, files::fileName(items[i].toText()))), ec);
        if (ec) fail("Cannot copy the attachment " + items[i].toText() + ": " + ec.message());
      }
      return publish(draft);
    });
  }

 private:
  // Gives the draft the id after the last one given (or the next one free).
  int32_t publish(DraftFolder& draft) {
    std::string lastFile = files::joinPath(folder_, kLastIdFile);
    double last = 0;
    if (files::FileExists(lastFile)) parseNumber(trimBlanks(files::readFile(lastFile)), last);
    if (!(last >= 0)) last = 0;
    for (double next = std::floor(last) + 1;; ++next) {
      if (next > INT32_MAX)
        raiseRuntimeError(vberr::kOverflow, "no document id is left after " + formatDouble(next - 1));
      int32_t id = static_cast<int32_t>(next);
      if (draft.publishAs(files::joinPath(folder_, std::to_string(id)))) {
        // Only where the next search starts: the rename alone keeps ids apart, so a document
        // published stays published when the note cannot be written.
        try {
          files::writeFileAtomically(lastFile, std::to_string(id));
        } catch (const AutomationError&) {
        }
        return id;
      }
    }
  }

  std::string folder_;
};

}  // namespace

void registerPublisher(Host& host, SitePtr site) {
  host.registry().add(kPublisherProgId, TransactionAttribute::Supports,
                      [site] { return std::make_shared<Publisher>(site); });
}

}  // namespace stovial::suite
