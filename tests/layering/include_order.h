// The include order between the folders of src/: which folder's headers each folder may include.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stovial::layering {

// One include against the order, or a file or folder the order does not place.
struct Violation {
  std::string file;     // relative to the scanned root
  int line = 0;         // 1-based; 0 for a folder
  std::string include;  // the included path as written
  std::string message;

  std::string text() const;  // "file:line: message"
};

// The part of the tree a path relative to src/ belongs to: "suite/interfaces" for the sister
// components' interfaces, else its first folder ("" for a file directly under src/).
std::string partOf(std::string_view relativePath);

// The parts the order knows, in order.
const std::vector<std::string>& knownParts();

// Whether code of part `from` may include a header of part `to`.
bool mayInclude(std::string_view from, std::string_view to);

// Every include of every source file (.h, .hpp, .cpp) under `root` (the src/ folder) against the
// order.
std::vector<Violation> checkTree(const std::filesystem::path& root);

}  // namespace stovial::layering
