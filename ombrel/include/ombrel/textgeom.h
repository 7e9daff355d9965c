// Text box geometry and text measuring: the size of a text from its font's cell metrics
// and its layout codes (superscript, subscript, small characters, stacked parts, line
// breaks), the box placed by an alignment code 1..9 (columns left, centre, right; in each
// bottom, middle, top), and the lean of slanted texts.
#pragma once

#include <cstdint>
#include <vector>

#include "ombrel/types.h"

namespace ombrel {

class _CMxFont;

// Lowest byte: the small-character ratio in percent; second byte: the superscript and
// subscript ratio in percent.
using MxEnvTextRatio = std::uint32_t;

struct tyTEXTVOL {
  double height = 0.0, width = 0.0, upper = 0.0;
};

// Where one character of a measured text sits: its cell [x, x + width) by [y, y + height)
// in the text's box (the box's start-bottom corner at 0, 0), and its bytes in the text.
struct tyTEXTCELL {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  int offset = 0, bytes = 1;
};

// Offset from the insertion point to the box's start-bottom corner; unchanged for a code outside 1..9.
void _kGetNvTextOffset(int alignment, double width, double height, tagDVT2D* out);
// Corners start-bottom, end-bottom, end-top, start-top, turned by the direction (cos, sin).
void _kGetTextBox(tagDVT2D out[4], tagDVT2D at, tagDVT2D dir, double width, double height, int alignment);
// As _kGetTextBox, shifted along the text by the lean of a slanted text.
void _kGetATextBox(tagDVT2D out[4], tagDVT2D at, double charHeight, tagDVT2D dir, double width, double height,
                   int alignment, double slantTan, int slanted);
// 1 when a text of the slant angle leans (44.9 to 135.1 degrees, more than 1 degree off upright).
int _kGetATextTanSlan(double slant, double* tangent);
double _kGetTextShiftLen(double height, double slantTan, double factor, int alignment, int kind);
// Measures the text (length counts its terminating byte); answers the largest number of
// spacings of a line. Never reads past the end: a lead byte or code cut off by it counts
// as one single byte.
double _kGetTextVolumeMF(int length, const char* text, const _CMxFont* font, MxEnvTextRatio ratio, tyTEXTVOL* out,
                         int decimalMode, int slant);
// As _kGetTextVolumeMF, also listing the cell of every character in reading order.
double _kGetTextCellsMF(int length, const char* text, const _CMxFont* font, MxEnvTextRatio ratio, tyTEXTVOL* out,
                        int decimalMode, int slant, std::vector<tyTEXTCELL>* cells);
// How far a superscript of the first line rises above the character height.
double _kGetTextUpperMF(const char* text, const _CMxFont* font, MxEnvTextRatio ratio);
// Distances from corner 0 to corner 1 and to corner 3.
void _kGetBoxVolume(const tagDVT2D box[4], double* length, double* height);

}  // namespace ombrel
