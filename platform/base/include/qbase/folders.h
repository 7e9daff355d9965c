// Known folders. The program folder holds the installed data (share/quillarch under
// the install prefix, or resources/ beside bin/ in a build tree); the per-user folder
// of settings and the configuration folder (the registry files) are both
// $XDG_CONFIG_HOME/Quillarch; the "Windows folder" is the program folder's defaults/. QUILLARCH_HOME, when set,
// replaces all of them at once: $QUILLARCH_HOME/program, /data, /config, /program/defaults. Every folder is a system
// path ending with '/'.
#pragma once

#include <string>

namespace qbase {

// The folder of the running program file itself (where its components live).
std::string ExecutableFolder();
std::string ProgramFolder();
// The per-user folder. What an older build left in $XDG_DATA_HOME/Quillarch is moved
// into it on the first call that finds it there (entries whose names are taken stay).
std::string UserDataFolder();
std::string ConfigFolder();
std::string WindowsFolder();
// The per-user runtime folder for temporary files and instance markers (mode 0700,
// created on first use): $XDG_RUNTIME_DIR/quillarch, else /tmp/quillarch-<uid>, or
// $QUILLARCH_HOME/runtime. Empty when it cannot be made private to the user.
std::string RuntimeFolder();

}  // namespace qbase
