#include "plenmarch/userfolder.h"

#include "plenmarch/mainsettings.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "shell/paths.h"

namespace plenmarch {

// Always the folder Quillarc uses: there are no edition marker files in a system folder
// to pick another, and the program folder, which no edition stands for, is not writable
// for users.
std::string SetUpUserFolder() {
  const std::string folder = quillarc::PrepareUserDataFolder();
  if (!qbase::PathExists(folder + kSettingsFileName))
    qbase::CopyFile(qbase::ProgramFolder() + kSettingsFileName, folder + kSettingsFileName, true);
  return folder;
}

}  // namespace plenmarch
