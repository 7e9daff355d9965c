// libtiff over the kit's C streams and paths, quietly: libtiff's messages go to the
// caller-visible last message instead of standard error, and no single allocation of
// libtiff may exceed what a real bilevel page needs.
#pragma once

#include <tiffio.h>

#include <cstdio>
#include <string>

namespace rastkit {

// Opens libtiff over an open stream (mode "r" or "w"); the stream stays the caller's
// (closing the TIFF does not close it). Null when libtiff refuses the file.
TIFF* OpenTiffStream(std::FILE* stream, const char* mode);
// Opens a TIFF file by its system (CP932) path the same quiet way.
TIFF* OpenTiffPath(const std::string& path, const char* mode);

// The last error libtiff reported on this thread ("" when none).
std::string LastTiffMessage();

}  // namespace rastkit
