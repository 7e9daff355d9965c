/*
 * Sorts the arguments into a launch: none keeps CommandLine's defaults, a lone "/O" in either case
 * asks for the saving dialog, anything else runs automatically.
 */
#include "plenmarch/commandline.h"

#include <strings.h>

namespace plenmarch {

CommandLine ParseBatchCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) return line;
  if (args.size() == 1 && strcasecmp(args[0].c_str(), "/O") == 0) {
    line.kind = LaunchKind::kMainDialogWithSave;
    return line;
  }
  line.kind = LaunchKind::kAutomaticRun;
  line.paramFile = args[0];
  if (args.size() > 1) line.listFile = args[1];
  return line;
}

}  // namespace plenmarch
