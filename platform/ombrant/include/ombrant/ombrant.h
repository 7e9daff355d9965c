// The CAD maker's conversion interface: a client builds one drawing call by call and has
// it written as a drawing file of the maker's CAD format (".piw"). The drawing lives from
// OmbBegin to OmbEnd; one drawing at a time in a process, on one thread.
//
// Every call answers 1 on success and 0 on failure, with the reason in OmbGetLastError:
// a call outside a drawing, an argument out of range or not a number, a picture or a file
// that cannot be read or written. Points are two doubles (x, y) in drawing millimetres
// with y upwards; angles are radians. The drawing calls take an attribute block of line
// kind (1 is the solid line) and colour number, each 0..255, and layer number: layer n
// (1..255) is the layer that OmbAddLayer created with index n - 1, and 0 stands for 1.
//
// The ordinal each call has in the maker's library is given beside it.
#pragma once

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

// 1: begins an empty drawing (a drawing still open is dropped).
int OmbBegin(void);
// 14: the drawing scale s (drawing millimetres per paper millimetre); s must be positive.
int OmbSetScale(double s);
// 10 and 11: the creation and the update date of the drawing.
int OmbSetCreateDate(int year, int month, int day);
int OmbSetUpdateDate(int year, int month, int day);
// 12: layer index (0..254) with its name (up to 40 bytes of code page 932 are kept, cut
// at a character boundary) and display flags (bit 0: shown).
int OmbAddLayer(std::uint16_t index, const char* name, int display);
// 13: ends the layer list; new entities of the drawing go to the layer of that index.
int OmbEndLayers(int currentIndex);

// 2: a line from start to end.
int OmbLine(const double* start, const double* end, int kind, int colour, int layer);
// 3: a circle.
int OmbCircle(const double* centre, double radius, int kind, int colour, int layer);
// 4: the circular arc about centre running anticlockwise from start to end.
int OmbArc(const double* centre, double radius, const double* start, const double* end, int kind, int colour,
           int layer);
// 5: a text whose last line starts at pos. Its lines are separated by the code 0x1C "n",
// a line feed or the line-break character 0xF0 0xC5. params holds nine doubles: the
// reading direction (x, y), the width of one byte of text, the character height, the
// spacing added after each character, the gap between lines, the slant (pi/2 upright)
// and the text's offset (y, x). An empty text adds nothing and succeeds.
int OmbText(const double* pos, const char* text, const double* params, int colour, int layer);
// 17: an ellipse: semi-axes major and minor, the major axis at angle.
int OmbEllipse(const double* centre, double major, double minor, double angle, int kind, int colour, int layer);
// 18: the elliptic arc of that ellipse running anticlockwise from start to end.
int OmbEllipticArc(const double* centre, double major, double minor, double angle, const double* start,
                   const double* end, int kind, int colour, int layer);
// 15: begins a group with its origin and name (up to 64 bytes kept); the entities up to
// OmbEndGroup belong to it: they carry its number (1, 2, ... in the order groups begin)
// and a property "GROUP" holding its name. A group still open is ended first.
int OmbBeginGroup(const double* origin, const char* name);
// 16: ends the open group (none open: nothing, 1).
int OmbEndGroup(void);
// 6: puts the TIFF picture at path into the drawing with its lower left corner at origin,
// its size the picture's own (pixels and resolution) times scale. embed must be 1 (the
// picture is read at once, the file may go right after); over 1 draws it over the vectors,
// 0 under them.
int OmbAttachImage(const double* origin, const char* path, double scale, int embed, int over);
// 7: writes the drawing to path, whole or not at all: a failed write leaves the file at
// path as it was. flags must be 0.
int OmbWriteDrawing(const char* path, int flags);
// 8: ends the drawing.
int OmbEnd(void);

// The reason of the last failure (code page 932), empty after a success.
const char* OmbGetLastError(void);

#ifdef __cplusplus
}
#endif
