// The raster kit's file calls over images: reading a raster file into a new image and
// writing an image or a window of it. Files are C streams the caller opened ("rb" to read,
// "wb+" to write) and closes; format numbers and status codes are those of
// "rastkit/rasterfile.h".
//
// Errors follow the kit's rule: a failing call answers a null image or 0 and leaves the
// last-error code (rastGetLastError): 1 when memory ran out, else the file layer's negative
// status. A call that succeeds with a warning (a repaired row, a short picture) leaves the
// warning's code as the last error; callers clear the code before the call to tell.
#pragma once

#include <cstdio>

#include "rastkit/rastkit.h"

extern "C" {

// Progress callbacks are not supported; callers pass null.
typedef int (*rastProgressFn)(int percent);
// Name callback of the export calls: (0, address of a string pointer) yields the name of
// the file the image came from. The file layer has no use for it and never calls it.
typedef int (*rastNameFn)(int what, char** name);

// Reads an image at the file's resolution. format 0 recognises the file by its content;
// `option` is the page to read from multi-page formats (0 the first). The format read goes
// to *formatOut and the file's description (allocated with KitAlloc, "" when none; the
// caller frees it with KitFree) to *description, each when given.
rastImage rastImportImage(std::FILE* file, int format, rastProgressFn progress, int* formatOut, char** description,
                          int option);
// The same, resampled to the given column (horizontal) and row (vertical) resolutions; a
// file without a resolution counts as 200 dots per inch.
rastImage rastImportImageEx(std::FILE* file, int format, rastProgressFn progress, int* formatOut, char** description,
                            int option, double columnDpi, double rowDpi);

// The most tile storage a picture read from a file may take (every tile stored), in bytes;
// larger pictures are refused with error 9 before anything is allocated. 2 GiB at first.
void rastSetImportMemoryLimit(unsigned long long bytes);
unsigned long long rastGetImportMemoryLimit(void);

// Writes the image (1) or fails (0).
int rastExportImage(std::FILE* file, rastImage image, int format, const char* description, rastProgressFn progress,
                    rastNameFn name);
// Writes the window (corners rounded, both inclusive, minimum first), which must lie inside
// the image (error RAST_BAD_COLUMNS or RAST_BAD_ROWS otherwise).
int rastExportImageWindow(std::FILE* file, rastImage image, int format, const char* description,
                          rastProgressFn progress, const gExtents* window);
}
