// Windows bitmap files of a rendered drawing: 24 bits per pixel, rows bottom-up, each
// padded to 4 bytes.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace pravlet {

// The whole file: a 14-byte file header, a 40-byte information header, no colour table,
// and s = ((width + 7) / 8) x 24 x height bytes of pixel data (the padded rows, then zero
// bytes up to s): 31254 bytes for 100 x 100 pixels.
std::vector<unsigned char> MakeBmpFile(const QImage& image);

// Writes it to path (a system path) through a temporary file and a rename; false (the
// target untouched) on failure.
bool WriteBmpFile(const std::string& path, const QImage& image);

}  // namespace pravlet
