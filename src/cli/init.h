// `stovial init DIR [--postgres URI]`: lays out a sample site.
#pragma once

#include <string>
#include <vector>

namespace stovial::cli {

// The arguments after "init". Returns the process exit code, -1 when they do not read.
int init(const std::vector<std::string>& args);

}  // namespace stovial::cli
