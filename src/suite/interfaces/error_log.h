// Quenvar.ErrorLog: the user error log (ERRORLOG of the requisition database). Its work runs on
// the caller's enlisted session, so it commits or rolls back with the caller's transaction.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"
#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kErrorLogProgId = "Quenvar.ErrorLog";

class IErrorLog : public Component {
 public:
  static constexpr const char* kTypeName = "ErrorLog";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // One ERRORLOG row from the entry's ERRORMESSAGEID, ERRORSOURCE, ERRORTEXT and ERRORTYPE.
  virtual Variant Write(DictionaryPtr& entry) = 0;
  // Deletes the rows of `source` whose ERRORMESSAGEID is `messageId`. The id may be a plain
  // label, a quoted SQL text literal of one, a LIKE pattern with "\" escapes (as
  // SqlFormat.KeyText gives), and a trailing "%" matches any rest.
  virtual Variant RemoveEntries(int32_t source, const std::string& messageId) = 0;
  // The text of a label code in the installation's default language.
  virtual std::string GetErrorText(const std::string& label) = 0;
};

// The interface's own type library, under its ProgID, for late-bound calls through it.
const TypeLibrary& errorLogTypeLibrary();

}  // namespace stovial::suite
