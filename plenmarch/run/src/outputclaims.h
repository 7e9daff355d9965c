// Runs at once into one output folder: each run claims the output names of the scan in work
// (its raster and its vector file) while it converts it, so that two runs never write the
// same output at the same time (one would replace half of the other's pair). The claims are
// locks on byte ranges of one hidden file ".plenmarch.lock" in the folder, one range per
// name; a lock goes with its run, so a run that was killed holds nothing. The last run to
// let go removes the file. Runs over other names (the lists of one folder split between
// processes) never wait for one another.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plenmarch {

class OutputClaims {
 public:
  explicit OutputClaims(std::string folder);
  ~OutputClaims();
  OutputClaims(const OutputClaims&) = delete;
  OutputClaims& operator=(const OutputClaims&) = delete;

  // Claims every output; empty when they are this run's now, else the first output that
  // another run is writing (nothing is claimed then). A folder where no lock file can be made
  // (one this user may not write) claims nothing and refuses nothing: its saves fail anyway.
  std::string Claim(const std::vector<std::string>& outputs);
  // Lets go of the claims of the scan done.
  void Release();
  // Runs `work` when no other run holds a claim in the folder (nor can take one meanwhile:
  // a run that claims waits for it), with none of this run's held; false when it did not
  // run. For removing what runs killed outright left in the folder.
  bool RunAlone(const std::function<void()>& work);

 private:
  bool OpenLockFile();
  // Whether the lock file open is the one at its path (a run that let go last may have
  // removed it): locks on a removed file guard nothing.
  bool LockFileIsCurrent() const;

  std::string folder_;
  int fd_ = -1;
  std::vector<long long> held_;
};

}  // namespace plenmarch
