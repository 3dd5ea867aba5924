// Brannoc.PublishCreateDocument: each published document gets the next id and a folder of that
// name under the site's publisher/ folder, holding document.xml and a copy of each attachment.
#include "suite/interfaces/publisher.h"

#include <filesystem>
#include <system_error>

#include "platform/automation.h"
#include "platform/files.h"
#include "platform/text.h"
#include "suite/stand_ins.h"

namespace stovial::suite {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kPublishFailed = static_cast<int32_t>(0x80040470);
constexpr const char* kSource = "Brannoc.PublishCreateDocument";
constexpr const char* kLastIdFile = "last-id";

[[noreturn]] void fail(const std::string& text) { throw AutomationError(kPublishFailed, kSource, text); }

class Publisher : public IPublisher {
 public:
  explicit Publisher(SitePtr site) : folder_(files::joinPath(site->folder(), kPublisherFolder)) {}

  int32_t Publish(const std::string& document, CollectionPtr& attachments) override {
    return inCall(*this, [&]() -> int32_t {
      if (!files::FolderExists(folder_)) fail("The publisher folder " + folder_ + " does not exist");
      for (const Variant& item : attachments ? attachments->items() : std::vector<Variant>{})
        if (!files::FileExists(item.toText())) fail("The attachment " + item.toText() + " does not exist");
      int32_t id = nextId();
      std::string target = files::joinPath(folder_, std::to_string(id));
      files::writeFileAtomically(files::joinPath(target, "document.xml"), document);
      for (const Variant& item : attachments ? attachments->items() : std::vector<Variant>{}) {
        std::error_code ec;
        fs::copy_file(files::toPath(item.toText()),
                      files::toPath(files::joinPath(target, files::fileName(item.toText()))),
                      fs::copy_options::overwrite_existing, ec);
        if (ec) fail("Cannot copy the attachment " + item.toText() + ": " + ec.message());
      }
      return id;
    });
  }

 private:
  // The id after the last one given, with a new folder of that name.
  int32_t nextId() {
    std::string lastFile = files::joinPath(folder_, kLastIdFile);
    double last = 0;
    if (files::FileExists(lastFile)) parseNumber(trimBlanks(files::readFile(lastFile)), last);
    for (int32_t id = static_cast<int32_t>(last) + 1;; ++id) {
      std::error_code ec;
      if (fs::create_directory(files::toPath(files::joinPath(folder_, std::to_string(id))), ec)) {
        files::writeFileAtomically(lastFile, std::to_string(id));
        return id;
      }
      if (ec) fail("Cannot create the document folder " + std::to_string(id) + ": " + ec.message());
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
