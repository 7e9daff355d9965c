// The preview bitmap a drawing file carries: DWG files keep one (a device-independent
// bitmap) in their preview section; DXF files are always rendered.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace pravlet {

// The thumbnail of the drawing at path (a system path) as a whole bitmap file image (a
// 14-byte "BM" file header before the file's own bitmap): 0 with the image, nonzero when
// the file carries none (not a DWG file, no bitmap preview, a section that does not fit
// the file).
int GetDrawingThumbnail(const std::string& path, std::vector<unsigned char>* image);

// The bitmap file image as a picture, its colour table turned towards the table's black
// background (every entry of that colour but the first becomes white, the first black).
// Only a "BM" image whose headers agree with its size is taken: an information header of
// 40 bytes or more, a positive width, a height not 0, one plane, 1, 4, 8, 24 or 32 bits
// per pixel uncompressed, a colour table (biClrUsed entries when set) and pixel rows that
// lie inside the image. Anything else gives a null image.
QImage MakeThumbnailBitmap(const std::vector<unsigned char>& image);

}  // namespace pravlet
