// The layout of a recognition: Tesseract's lines, words and characters gathered with their
// boxes and confidences, then cleaned the way drawings need: speckles dropped, lines cut
// where their words stand far apart, the lines put in reading order.
#pragma once

#include <string>
#include <vector>

namespace tesseract {
class ResultIterator;
}

namespace ocrsys {

// One recognised character: UTF-8, its box (right and bottom inclusive) and Tesseract's
// confidence, 0 to 100.
struct Glyph {
  std::string utf8;
  int left = 0, top = 0, right = 0, bottom = 0;
  float confidence = 0;
};

struct Word {
  std::vector<Glyph> glyphs;
};

struct TextLine {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom inclusive
  std::vector<Word> words;
};

// The lines of a recognition as Tesseract found them, their boxes moved by (dx, dy); empty
// for a null iterator.
std::vector<TextLine> ReadLines(tesseract::ResultIterator* it, int dx, int dy);

// How sure a read is: the mean confidence of its characters (0 without any).
double Sureness(const std::vector<TextLine>& lines);

// Drops speckles read as characters: a mark (a stroke, dot or tick) at the start of a word
// when it is tiny beside the line's characters or doubtful, a doubtful mark at its end or a
// small point, comma or colon there that stands clear above the word's base line, a word of
// marks alone that is tiny or doubtful, and a letter or digit far smaller than its peers;
// and a line whose characters are less than half the height of the window's text. A diameter sign before a digit that
// the models read as "@", "Ø" or "∅", or (in horizontal text) as "0", "9", a round letter, a
// letter with a descender or a wide "(" whose stroke runs below the digits' base line, or took
// into the first digit's box, becomes "φ"; an "O" read for a zero in a value becomes "0", and
// the look-alikes of digits after a radius sign ("RS", "RI") the digits.
// Lines of horizontal text are then cut wherever two words stand further apart than two
// character heights, and put in reading order: rows top to bottom, left to right within a row.
// Lines left without a word are dropped.
void CleanLines(std::vector<TextLine>& lines, bool horizontal);

}  // namespace ocrsys
