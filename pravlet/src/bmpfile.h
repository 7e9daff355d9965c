// Windows bitmap files of a rendered drawing: 24 bits per pixel, rows bottom-up, each
// padded to 4 bytes.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace pravlet {

// The whole file: a 14-byte file header, a 40-byte information header, no colour table,
// and s = ((width + 7) / 8) x 24 x height bytes of pixel data (the padded rows, then zero
// bytes up to s): 31254 bytes for 100 x 100 pixels. Empty for a null image or when the
// memory for the file cannot be had.
std::vector<unsigned char> MakeBmpFile(const QImage& image);

enum class BmpWrite { kWritten, kNoMemory, kNotWritten };

// Writes it to path (a system path) through a temporary file and a rename. kNoMemory when
// the pixels cannot be converted for want of memory, kNotWritten when the file cannot be
// created or written; the target is untouched on failure.
BmpWrite WriteBmpFile(const std::string& path, const QImage& image);

}  // namespace pravlet
