// Parameters, configuration links, documents written to folders, translated texts and user
// number formats (module TandrelUtilities).
#pragma once

#include <string>
#include <vector>

#include "platform/dictionary.h"
#include "platform/variant.h"

namespace stovial::foundation {

// ---- Parameters and links ------------------------------------------------------------------

// The PARAMVALUE of the REQUISITIONPARAMETER row of that name, read afresh. A missing row or a
// Null value fails (abort vote, error with "ParamName = " and the name).
std::string GetParameter(std::string& name);

// The value of a parameter from this thread's cache of the whole table (loaded on the first
// call and kept). "" for an empty table; "" and an operator log entry for an unknown name (names
// compare exactly). A failing first load leaves no cache, so the next call reads again.
std::string getParameterValue(const std::string& name);

// "HTTP://host/directory" or "HTTPS://host/directory" from the suite-wide configuration.
std::string getApplicationURL();

// Writes `text` as a Unicode file (UTF-16LE with byte-order mark) into `folder` (created one
// level deep when missing, also by two writers at once) named stem & YYYYMMDDhhmmss & ".xml"; a
// trailing ".xml" of the stem is dropped. Each document gets a file of its own: when the name is
// taken, stem & stamp & "_" & n & ".xml" with the first free n, searched from after the last n
// this thread used for the same name and stamp (from 1 otherwise); a file is never replaced. The
// file is written under a temporary name in the folder ("~" stem stamp "." GUID ".part") and
// named when the innermost transaction commits (at once outside any), removed when it rolls
// back. A stem holding "\", "/", ".." or a control character is refused before anything is
// written.
void writeToFile(const std::string& text, const std::string& folder, const std::string& stem);

// The temporary files of writeToFile in the folder, full paths by name: documents whose
// transaction committed while the process ended before they were named (or that could not be
// named). Nothing for a folder that does not exist.
std::vector<std::string> unnamedDocuments(const std::string& folder);

// ---- Translated texts and number formats ---------------------------------------------------

// The label's text in the user's language; "" for a blank label. Inside an object context the
// text service of the Application object answers, outside the table I18NTEXT.
std::string getI18N(const std::string& userId, const std::string& label);
// Label code to text for every label of a 0-based array, in the user's language.
DictionaryPtr getMultipleI18N(const std::string& userId, const Variant& labels);
// The label's text in the installation's default language (COMMONPARAMETERS/DEFAULTLANGUAGE).
std::string getDefaultI18N(const std::string& label);
// The trimmed number text with the server's decimal symbol replaced by the user's.
std::string getInUserDecimals(const std::string& userId, const Variant& number);

}  // namespace stovial::foundation
