// One page of a TIFF file as a picture to show.
#pragma once

#include <QImage>
#include <string>

namespace tiffhold {

// Page `page` (from 1) of the file, decoded as libtiff reads it: bilevel strip pages as
// one-bit pictures, others through libtiff's RGBA reading. A null image when the page
// cannot be read or would be too large to show.
QImage ReadPageImage(const std::string& path, int page);

}  // namespace tiffhold
