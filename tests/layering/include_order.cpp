/*
 * Checks which headers the folders of a source tree include and returns the breaches as a list.
 * checkTree first reports top-level folders it does not know, then reads the source files line by
 * line, strips comments and matches include directives. partOf turns the including file and the
 * included path into part names, and mayInclude looks the pair up in a fixed table. A new folder
 * needs an entry both in that table and in knownParts: the first decides what it may include, the
 * second whether its name is recognised.
 */
#include "layering/include_order.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace stovial::layering {

namespace {

namespace fs = std::filesystem;

// Beyond itself, what each part may include. Every part but platform may also use platform and
// the suite interfaces.
const std::map<std::string, std::set<std::string>, std::less<>>& kMayUse() {
  // The rules are direct, not transitive: records may include workflow and workflow may include
  // notifications, yet records may not include notifications. The transparent std::less<> lets
  // find take a string_view without building a string.
  static const std::map<std::string, std::set<std::string>, std::less<>> rules = {
      {"platform", {}},
      {"suite/interfaces", {"platform"}},
      {"suite", {"platform", "suite/interfaces"}},
      {"foundation", {"platform", "suite/interfaces"}},
      {"notifications", {"platform", "suite/interfaces", "foundation"}},
      {"records", {"platform", "suite/interfaces", "foundation", "workflow"}},
      {"workflow", {"platform", "suite/interfaces", "foundation", "records", "notifications", "fulfilment"}},
      {"fulfilment", {"platform", "suite/interfaces", "foundation", "records", "workflow"}},
      {"cli",
       {"platform", "suite/interfaces", "suite", "foundation", "notifications", "records", "workflow", "fulfilment"}},
  };
  return rules;
}

bool isSource(const fs::path& path) {
  std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp";
}

// Removes comments from one line, carrying an open block comment over to the next.
std::string withoutComments(const std::string& line, bool& inBlock) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (inBlock) {
      // At the last character compare sees a single character, which cannot equal a two-character
      // mark, so no bounds check is needed.
      if (line.compare(i, 2, "*/") == 0) {
        inBlock = false;
        ++i;
      }
    } else if (line.compare(i, 2, "/*") == 0) {
      inBlock = true;
      ++i;
    } else if (line.compare(i, 2, "//") == 0) {
      break;
    } else {
      out += line[i];
    }
  }
  return out;
}

}  // namespace

std::string Violation::text() const { return file + ":" + std::to_string(line) + ": " + message; }

const std::vector<std::string>& knownParts() {
  static const std::vector<std::string> parts = {"platform",   "suite/interfaces", "suite",
                                                 "foundation", "notifications",    "records",
                                                 "workflow",   "fulfilment",       "cli"};
  return parts;
}

std::string partOf(std::string_view relativePath) {
  fs::path path{std::string(relativePath)};
  auto it = path.begin();
  if (it == path.end()) return "";
  std::string first = it->string();
  if (++it == path.end()) return "";  // a file directly under the root
  // "suite/interfaces/user.h" has a third component and gives "suite/interfaces";
  // "suite/interfaces" alone gives "suite", because its last component counts as the file name.
  if (first == "suite" && it->string() == "interfaces" && std::next(it) != path.end()) return "suite/interfaces";
  return first;
}

bool mayInclude(std::string_view from, std::string_view to) {
  if (from == to) return true;
  // A part without an entry in the table may include nothing but itself.
  auto rule = kMayUse().find(from);
  return rule != kMayUse().end() && rule->second.count(std::string(to)) > 0;
}

std::vector<Violation> checkTree(const fs::path& root) {
  std::vector<Violation> found;
  const auto& parts = knownParts();
  auto known = [&](const std::string& part) { return std::find(parts.begin(), parts.end(), part) != parts.end(); };

  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting keeps the result the same from run to run.
  std::sort(folders.begin(), folders.end());
  for (const auto& name : folders)
    if (!known(name)) found.push_back({name, 0, "", "the folder " + name + " has no place in the include order"});

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  for (const auto& file : files) {
    std::string relative = file.lexically_relative(root).generic_string();
    std::string from = partOf(relative);
    if (!known(from)) {
      // Files of an unknown folder get no entry of their own, as the folder is already reported.
      // The part is empty for a file directly under the root.
      if (from.empty()) found.push_back({relative, 0, "", "the file " + relative + " lies outside every folder"});
      continue;
    }
    std::ifstream in(file);
    std::string line;
    bool inBlock = false;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      // Runs before any test that could skip the line, because inBlock has to follow block
      // comments across lines that hold no include.
      std::string code = withoutComments(line, inBlock);
      if (!std::regex_search(code, match, include)) continue;
      std::string target = match[2].str();
      bool quoted = match[1].str() == "\"";
      fs::path targetPath{target};
      if (std::any_of(targetPath.begin(), targetPath.end(), [](const fs::path& p) { return p == ".."; })) {
        found.push_back({relative, number, target, "includes " + target + " by a relative path; name it from src/"});
        continue;
      }
      std::string first = targetPath.begin()->string();
      std::string to = partOf(target);
      if (known(first) && known(to)) {
        if (!mayInclude(from, to))
          found.push_back({relative, number, target, from + " may not include " + target + " (" + to + ")"});
        continue;
      }
      // "basket.h" written in records/basket.cpp is found beside that file and reported, while
      // "sqlite3.h" exists in neither place and passes as an outside header. Names in angle
      // brackets are not looked up here.
      if (quoted && (fs::exists(root / targetPath) || fs::exists(file.parent_path() / targetPath)))
        found.push_back({relative, number, target, "includes " + target + " without its folder; name it from src/"});
    }
  }
  return found;
}

}  // namespace stovial::layering
