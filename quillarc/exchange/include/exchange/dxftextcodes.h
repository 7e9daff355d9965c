// The escapes of a DXF text that readers turn into characters, shared by the text writer
// (which keeps a typed escape from being read as one) and the window's reading of texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillarc {

// The escape at text[i]: a "\M+1XXXX" of a code page 932 double-byte character, or a
// "\U+XXXX" of a character code page 932 holds, with that character (code page 932) and
// the escape's length. Length 0 when there is none, or the code page lacks the character.
struct DxfTextEscape {
  std::string chars;
  std::size_t length = 0;
};
DxfTextEscape DxfTextEscapeAt(std::string_view text, std::size_t i);

}  // namespace quillarc
