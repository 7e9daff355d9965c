// The character recognition's own types: glyphs and samples, classifiers, orientations,
// character nodes and results.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "r2v/rasticr.h"

constexpr int kGlyphSide = 20;
constexpr int kLabelBytes = 8;
// Stroke directions of a glyph: 4 edge orientations in 5 x 5 zones of 4 x 4 cells.
constexpr int kDirZones = 5;
constexpr int kDirBins = 4;
constexpr int kDirFeatures = kDirZones * kDirZones * kDirBins;

// A normalised grey glyph of 20 x 20 cells (first index from x, second from y); also a
// stored sample of a classifier and a record of its file.
struct icrSample {
  std::uint8_t grid[kGlyphSide][kGlyphSide] = {};
  char id[kLabelBytes] = {};     // label, zero-padded; all 8 bytes may be used
  std::int16_t orient = 0;       // orientation in degrees the sample was taken at
  std::int16_t size = 0;         // character size in pixels it stands for
  std::int16_t gorient = 0;      // carried through files unchanged
  std::int16_t gsize = 0;        // box size of the pixels the glyph was made from
  std::int32_t sumsqrs = 0;      // mean of the squared cells
  std::int32_t sum = 0;          // sum of the cells (for the mean-centred correlation)
  float dir[kDirFeatures] = {};  // edge directions of the grid, centred and of unit length
  icrSample* next = nullptr;
};

// Labels are compared and copied on at most 8 bytes, never as zero-terminated strings.
inline bool SameLabel(const char* a, const char* b) { return std::strncmp(a, b, kLabelBytes) == 0; }
inline void SetLabel(char* to, const char* from) {
  std::memset(to, 0, kLabelBytes);
  std::memcpy(to, from, strnlen(from, kLabelBytes));  // all 8 bytes may be used, unterminated
}
inline std::string LabelText(const char* label) { return std::string(label, strnlen(label, kLabelBytes)); }

struct IcrClassifier {
  icrSample* samples = nullptr;  // newest first
  int training = 0;
  std::int32_t id = -1;
  IcrClassifier* next = nullptr;
};

// The cell (i, j) of an unknown compared with sample cell (i, j) under an orientation;
// invalid cells (source outside the grid) are marked with -1.
struct icrRotation {
  std::int16_t angle = 0;
  std::int8_t source[kGlyphSide][kGlyphSide][2] = {};
};

// --- Glyphs, tables and orientations.
extern int gIcrWeight[6][6];
// Sum of squares over 400 cells / 400.
std::int32_t icrSumSquares(const icrSample& s);
// Sets the sample's sums and edge directions from its grid.
void icrMeasure(icrSample* s);
// The edge directions of a grid of grey values (cell[x][y]), centred on their mean and
// scaled to unit length (all 0 for a flat grid): Sobel gradients, their orientation shared
// between the two nearest of 4 bins and summed, weighted by their strength, per zone.
void icrDirections(const int cell[kGlyphSide][kGlyphSide], float out[kDirFeatures]);
// Makes a glyph of the pixels: 1, -1 refused for its box size, 0 without memory.
struct CharNode;
int icrMakeSample(const CharNode& node, icrSample** out, const char* label, int orient, int size, int blurRadius,
                  int minSize, int maxSize, int* centreX, int* centreY);
int icrBlurSample(icrSample* s, int radius);
int icrBuildRotation(int angle, icrRotation* out);
// The orientations of the last rastIcrInit.
const std::vector<icrRotation>& icrRotations();

// --- Classifiers.
// The list the engine holds, as last handed to an entry (the text run and the review use it).
IcrClassifier** icrEngineList();
// With `margin`: by how many confidence points the best sample beats the best of a character
// that is no look-alike of its own (100 when there is none).
int icrClassify(IcrClassifier* list, const icrSample& unknown, char* label, int* confidence, int* angle, int* size,
                int* score, const icrSample** best, const std::vector<icrRotation>& rotations, int* margin = nullptr);
// Whether two labels name characters drawn alike that only their size or their neighbours tell
// apart (a letter and its capital of the same shape, "O", "0" and "°", "I", "l" and "1", a kana
// and its small form, look-alikes of two scripts, the bars "-", "一" and "ー"), or the same one.
bool icrLookAlike(const char* a, const char* b);
// The character size a glyph stands for when named by `best` (none: its own box size).
int icrSizeFor(const icrSample& unknown, const icrSample* best);
// Samples compared by icrClassify so far (each sample under each orientation it is tried
// at): the work a page costs, counted rather than timed.
std::uint64_t icrComparisons();
void icrLearn(IcrClassifier* list, icrSample* glyph, const char* label, int size, int angle);
bool icrAnyTraining(const IcrClassifier* list);
int icrReadFile(int loadAnyFile, const std::string& path, IcrClassifier* c, std::int32_t* count);
int icrWriteFile(const std::string& path, std::int32_t* count, const icrSample* samples);
void icrFreeSamples(icrSample* s);

// --- Characters of a text run.
struct CharNode {
  unsigned centreX = 0, centreY = 0;
  double scale = 0;
  std::vector<gPoint> pixels;
};
struct CharResult {
  char label[kLabelBytes] = {};
  int confidence = 0;
  int margin = 100;  // over the best character of another shape (icrClassify)
  int angle = 0;
  int size = 0;
  int height = 1;
  double anchorX = 0, anchorY = 0;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;  // box in the frame being assembled
};
struct CharItem {
  CharNode node;
  CharResult result;
  int column = -1;  // the vertical column the character stands in (0 from the left), -1 none
  // The row of small values stacked beside a value it stands in (a dimension's deviations: 2k
  // the upper, 2k + 1 the lower of stack k), -1 none.
  int stack = -1;
};

// The 8-connected components of colour 1, erased from the picture, in the order their
// first pixel is met tile by tile. False with the kit's error set on failure.
// With `maxSize` (the largest character size in pixels), the picture's long straight strokes and
// arrowheads are left out first (textSeparateLines).
bool textExtractChars(rastImage image, std::vector<CharItem>* chars, int maxSize = 0);
// Takes the long straight strokes (rules, box sides, dimension and extension lines) and the
// arrowheads at their ends out of a picture of one byte a pixel (1 black), w x h, at `dpi` (0
// not known); characters touching a line keep their ink beside it.
void textSeparateLines(std::vector<std::uint8_t>& ink, int w, int h, double dpi, int maxSize);

// The box of the pixels in the frame of an orientation: turned by -angle (degrees) about
// the origin, so that text of that orientation reads along x.
struct TextBox {
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
};
TextBox textFrameBox(const std::vector<gPoint>& pixels, int angle);

// Joins the pieces of one character that extraction cut apart, when the run reads in one
// orientation: pieces stacked across the reading direction within one character cell (the
// dot of "i", "=", the strokes of "こ" or "三"); pieces side by side within a cell when the
// classifiers name the joined glyph with more confidence than each piece (the strokes of
// "い", a kanji's radicals), so that narrow letters such as "l" and "1" stay apart; and the
// whole pick when it fits one cell. The cell is the median extent of the larger pieces.
// Joined pieces keep the place of the first in the list. Characters set one under another in
// columns of vertical writing are grouped within their own character slots and marked with
// their column. A dimension's deviations, two rows of small values stacked beside a value, are
// marked with their row, each of their pieces a character of its own.
void textGroupStrokes(std::vector<CharItem>& chars, int minSize, int maxSize);

// Marks as a doubtful "." or "," (confidence 50) each piece below the least character size
// that stands at the foot of a line between two characters of one of the configured
// orientations, as a decimal point or comma does, and as a doubtful "-" a short bar at the
// middle of a line between two characters or before the first of a stacked deviation; other
// small pieces keep no label.
void textKeepPoints(std::vector<CharItem>& chars, int minSize);
// Whether a piece of the box and ink count stands as a point or comma at the foot of the
// character of box c, beside it (boxes in the frame of the line's orientation).
bool textMarkBeside(const TextBox& mark, std::size_t ink, const TextBox& c);

// Lines of one orientation as the text callback receives them.
struct TextLines {
  std::vector<std::string> strings;
  std::vector<double> heights;
  std::vector<double> anchors;  // x, y per line
  // Per line and character: x of the box's first corner, x of its second, y of the first,
  // y of the second, in image pixels (the box turned back from the orientation's frame).
  std::vector<std::vector<std::array<double, 4>>> corners;
  // Per line and byte of its string: whether the character was read unsure (textUnsure).
  std::vector<std::vector<bool>> unsure;
};
// The dictionary check of assembled lines: words replaced by their dictionary form, doubtful
// ones shown to the word verify function (none: the display form stands).
struct WordCheck {
  bool on = false;
  int low = 0, high = 100;
  IcrWordVerifyFn verify = nullptr;
};
void textCheckWords(TextLines* lines, const WordCheck& check, double angle);
void textCharBoxes(std::vector<CharItem>& chars);
// Whether a character was read unsure: with a low confidence, or hardly better than a character
// of another shape.
bool textUnsure(const CharResult& r);
// Settles what a glyph's shape leaves open by the character's height in its line: "c", "o",
// "s", "v", "w", "x", "z" scale to the glyphs of their capitals and are named small when
// they stand as high as the line's small letters; a small ring at the top of the line is "°",
// one down to its foot "o" or "O"; a bar named "I" after a small letter is an "l".
void textSettleCase(std::vector<CharItem>& chars);
// Settles a ring named "O" or "0" by its word: a digit or decimal point beside it makes it
// "0", letters alone "O" (shapes of the two differ too little across faces); a bar named "I"
// or "l" among digits alone is a "1"; a "#" after a digit among digits alone is a "4" (an
// open four), one before a number alone is left unsure.
void textSettleZeros(std::vector<CharItem>& chars);
// Settles the same for Japanese writing: a kana with a small form ("ツ", "や") is that form
// when it stands smaller than the kana and kanji of its row or column; a bar named "一" or
// "-" after a katakana in a row is the long-vowel mark "ー", between letters and digits "-";
// characters drawn alike in several scripts ("へ" and "ヘ", "カ" and "力", "く" and "<") take
// the script of the characters beside them.
void textSettleKana(std::vector<CharItem>& chars);
void textAssembleLines(std::vector<CharItem>& chars, TextLines* out, double alignment, double spaceSize, int angle,
                       int maxSpaces, const WordCheck& check = {});
