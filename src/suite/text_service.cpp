// The text service of the Application object: texts of I18NTEXT, read on the caller's session.
#include "suite/interfaces/text_service.h"

#include "platform/automation.h"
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
    auto result =
        runStatement(site_->requisitionConnectionString(), "SELECT TEXT FROM I18NTEXT WHERE LOCALEID = ? AND LABEL = ?",
                     {Variant(static_cast<int32_t>(number)), Variant(label)});
    Variant v = cell(result, 0, "TEXT");
    return v.isNull() ? std::string() : v.toText();
  }

  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib(kTextServiceName);
      lib.add(bindMethod("GetText", &ITextService::GetText, {"Label", "Locale"}));
      return lib;
    }();
    return &library;
  }
  std::string typeName() const override { return kTypeName; }

 private:
  SitePtr site_;
};

}  // namespace

void registerTextService(Host& host, SitePtr site) {
  host.application()->SetValue(kTextServiceName, Variant(std::make_shared<TextService>(std::move(site))));
}

}  // namespace stovial::suite
