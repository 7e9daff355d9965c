// The DXF converter's (mevrand's) warnings about what it changed on the way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillarc {

// Its warning lines about the source ("mevrand: warning: SOURCE: kind count: example", the
// source as the bytes its command line held) as "kind count: example", in its UTF-8.
std::vector<std::string> ConverterWarningLines(std::string_view said, std::string_view nativeSource);

}  // namespace quillarc
