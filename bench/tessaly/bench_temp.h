// Files of the temporary folder for one run of a Tessaly benchmark. The folder
// is the user's and benchmarks may run side by side, so each file is created
// new under a name no other run holds, and it goes when the run ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qbase/files.h"
#include "qbase/tempfiles.h"

namespace benchtemp {

// A new empty file named prefix + a unique part + suffix, removed at the run's
// end unless kept (a log asked for, whose path is then told on stderr).
inline std::string NewFile(const std::string& prefix, const std::string& suffix, bool keep = false) {
  static struct Created {
    std::vector<std::string> paths;
    ~Created() {
      for (const std::string& path : paths) qbase::RemoveFile(path);
    }
  } created;
  std::string path = qbase::CreateTempFile(qbase::TempFolder(), prefix, suffix);
  if (path.empty()) {
    std::fprintf(stderr, "no file %s...%s could be created in the temporary folder\n", prefix.c_str(), suffix.c_str());
    std::exit(1);
  }
  if (keep)
    std::fprintf(stderr, "kept: %s\n", path.c_str());
  else
    created.paths.push_back(path);
  return path;
}

}  // namespace benchtemp
