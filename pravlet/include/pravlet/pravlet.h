// Pravlet, the drawing-file open dialog library: a shared library (libpravlet.so in the
// program folder) loaded by name, whose only interface is these C entries.
//
// cu_ResourceLoad(record): the file-open dialog for DXF and DWG drawings with a preview
// of the chosen file, its properties, and the rotation, scale and character-width options.
// 1 when the user confirmed an existing drawing file with valid options, else 0; the
// record is written in every case. A null record runs the plain preview dialog without
// options (the library's entry without argument).
//
// cu_ConvertToBmp(drawing, bitmap, width, height): the bitmap output dialog; with both
// paths given it converts at once and closes. cu_ConvertToBmps(...): the same without any
// window. Both write a 24-bit Windows bitmap of width x height pixels with the drawing's
// extents fitted on a black background, through a temporary file and a rename, and return
// 0 when the file was written, -1 when it was not (size below 1, no drawing, no render,
// a write failure).
//
// Paths are in the file system's encoding.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct tagQlDxf {
  double rotation;         // degrees, -360 to 360
  double scale;            // 0.000001 to 10000
  std::int32_t charWidth;  // 1 when "文字幅調整" was checked
  char path[4096];         // the chosen file, NUL-terminated
};

int cu_ResourceLoad(tagQlDxf* record);
int cu_ConvertToBmp(const char* drawingPath, const char* bitmapPath, int width, int height);
int cu_ConvertToBmps(const char* drawingPath, const char* bitmapPath, int width, int height);

}  // extern "C"

namespace pravlet {
inline constexpr const char* kLibraryFile = "libpravlet.so";
}  // namespace pravlet

static_assert(offsetof(tagQlDxf, charWidth) == 16 && offsetof(tagQlDxf, path) == 20, "tagQlDxf layout");
