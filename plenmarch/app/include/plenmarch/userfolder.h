// The per-user folder Plenmarch shares with Quillarc.
#pragma once

#include <string>

namespace plenmarch {

// Prepares the per-user folder (ending with '/') and copies "default.cnv" and
// "Plenmarch.ini" from the program folder when they are missing there. Failures show
// later as missing files, read with their defaults.
std::string SetUpUserFolder();

}  // namespace plenmarch
