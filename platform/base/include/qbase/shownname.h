// Names on the file system as the user reads them.
#pragma once

#include <string>
#include <string_view>

namespace qbase {

// A name from FromNativeName (cp932.h) as the user sees it: CP932 text in which every
// character the code page cannot hold, and every byte that forms no character, is one '?'.
std::string ShownName(std::string_view cp932);

}  // namespace qbase
