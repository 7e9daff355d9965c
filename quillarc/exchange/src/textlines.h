// The lines of a text figure as the writers see them.
#pragma once

#include <string_view>
#include <vector>

namespace quillarc {

// The lines of a text, split at CR LF, LF and the line-break code 0xF0 0xC5 (a trail byte
// is never read as a separator); one trailing CR LF is dropped first, and endsWithCrLf
// tells whether another one still ends the text. The last piece is a line even when empty.
std::vector<std::string_view> SplitTextLines(std::string_view text, bool* endsWithCrLf);

}  // namespace quillarc
