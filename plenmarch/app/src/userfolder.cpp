#include "plenmarch/userfolder.h"

#include "plenmarch/mainsettings.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "shell/paths.h"

namespace plenmarch {

std::string SetUpUserFolder() {
  const std::string folder = quillarc::PrepareUserDataFolder();
  if (!qbase::PathExists(folder + kSettingsFileName))
    qbase::CopyFile(qbase::ProgramFolder() + kSettingsFileName, folder + kSettingsFileName, true);
  return folder;
}

}  // namespace plenmarch
