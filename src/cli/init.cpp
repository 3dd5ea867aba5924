/*
 * Reads the folder and the optional database URI in either order, then has the sample site created
 * and prints how to use it.
 */
#include "cli/init.h"

#include <iostream>

#include "suite/sample_site.h"

namespace stovial::cli {

int init(const std::vector<std::string>& args) {
  suite::SampleSiteOptions options;
  std::string folder;
  for (size_t i = 0; i < args.size(); ++i) {
    // A final "--postgres" without a URI fails this test and ends in the last branch.
    if (args[i] == "--postgres" && i + 1 < args.size()) {
      options.postgres = args[++i];
    } else if (folder.empty() && !args[i].empty() && args[i][0] != '-') {
      folder = args[i];
    } else {
      // Clearing the folder makes any unexpected argument, such as a second folder, return -1.
      folder.clear();
      break;
    }
  }
  if (folder.empty()) return -1;
  std::string site = suite::createSampleSite(folder, options);
  std::cout << "Created the sample site in " << site << "\n"
            << "Run commands on it with: stovial --site " << site << " ... (or set STOVIAL_SITE)\n";
  return 0;
}

}  // namespace stovial::cli
