// Text of DXF files from version AC1021 on is UTF-8, whatever their
// $DWGCODEPAGE says. The engine's texts are code page 932, so such a drawing's
// texts are converted when it is read: each character to code page 932 where
// it exists there, else to the DXF "\U+XXXX" escape.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

// One UTF-8 text in the engine's form; a byte that starts no well-formed
// character becomes "?".
std::string utf8ToDrawingText(std::string_view utf8);

// True when an $ACADVER value names AC1021 or later.
bool isUtf8DxfVersion(const char* acadver);

// Converts the pooled texts with IDs after firstId (those a read registered);
// true when one changed.
bool convertUtf8Texts(int firstId);

}  // namespace tessaly
