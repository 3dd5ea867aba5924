// The text service of the Application object: texts of I18NTEXT, read on the caller's session.
// The host holds one service for its whole life, so each text it read stays, per locale and
// label, until the site is loaded again (registerStandIns puts a new service in its place).
// Threads that share the host share the texts.
#include "suite/interfaces/text_service.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/automation.h"
#include "platform/text.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

class TextService : public ITextService {
 public:
  explicit TextService(SitePtr site) : site_(std::move(site)) {}

  std::string GetText(const std::string& label, const std::string& locale) override {
    double number = 0;
    if (!parseNumber(trimBlanks(locale), number)) return "";
    auto localeId = static_cast<int32_t>(number);
    if (std::optional<std::string> kept = keptText(localeId, label)) return *kept;
    auto result =
        runStatement(site_->requisitionConnectionString(), "SELECT TEXT FROM I18NTEXT WHERE LOCALEID = ? AND LABEL = ?",
                     {Variant(localeId), Variant(label)});
    Variant v = cell(result, 0, "TEXT");
    std::string text = v.isNull() ? std::string() : v.toText();
    std::lock_guard<std::mutex> lock(mutex_);
    texts_[{localeId, label}] = text;
    return text;
  }

 private:
  std::optional<std::string> keptText(int32_t localeId, const std::string& label) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = texts_.find({localeId, label});
    if (it == texts_.end()) return std::nullopt;
    return it->second;
  }

  SitePtr site_;
  std::mutex mutex_;
  std::map<std::pair<int32_t, std::string>, std::string> texts_;  // by locale and label as asked
};

}  // namespace

void registerTextService(Host& host, SitePtr site) {
  host.application()->SetValue(kTextServiceName, Variant(std::make_shared<TextService>(std::move(site))));
}

}  // namespace stovial::suite
