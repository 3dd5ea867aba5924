// The sample site: a new site folder with its configuration, databases (schema and reference
// data) and mail, export, attachment and log folders, ready to run.
//
//   DIR/site.xml                         configuration of the stand-ins (see site.h)
//   DIR/sites/main/siteconfiguration.xml membership settings (service account and password)
//   DIR/data/requisition.db, catalog.db  the requisition and catalog databases (or PostgreSQL)
//   DIR/data/suite.db                    the stand-ins' own tables
//   DIR/mail/pickup, DIR/mail/drop       outgoing and incoming mail
//   DIR/export, DIR/attachments, DIR/log
#pragma once

#include <string>

namespace stovial::suite {

struct SampleSiteOptions {
  // A PostgreSQL connection string: the requisition and the catalog database go there (into
  // the database it names, which must not hold the tables yet) instead of SQLite files.
  std::string postgres;
  // The membership service password; a random one when empty.
  std::string membershipPassword;
};

// The environment variable that, when set, replaces the service password of the site file.
inline constexpr const char* kMembershipPasswordVariable = "STOVIAL_MEMBERSHIP_CODE";

// Lays out a sample site in `folder` (created when missing). Refuses a folder that already
// holds a site.xml. Returns the site folder as an absolute path.
std::string createSampleSite(const std::string& folder, const SampleSiteOptions& options = {});

}  // namespace stovial::suite
