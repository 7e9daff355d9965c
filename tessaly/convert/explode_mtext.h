// MTEXT explosion: the paragraph text is cut into pieces (runs of one format on
// one line, broken at "\P" and, with a reference width, before the width is
// reached), the pieces are laid out by the attachment point and every piece
// becomes a TEXT; stacked fractions become two TEXTs, with a bar for "/".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/geometry.h"

namespace tessaly {

struct MtextFormat {
  int32_t alignment = 0;  // "\A": 0 bottom, 1 centre, 2 top
  int32_t stacked = 0;
  int32_t overline = 0;
  int32_t underline = 0;
  int32_t justification = 0;  // horizontal + 10 x vertical TEXT justification
  double height = 0;
  double lineHeight = 0;
  double linePitch = 0;
  double widthFactor = 1;
  double widthTimesHeight = 0;
  double columnWidth = 0, columnPitch = 0;
  double oblique = 0;  // degrees
  int32_t colour = 256;
  int32_t style = 0;  // string ID
  std::string font, bigFont;
};

struct MtextPiece {
  int line = 0;
  std::string text;
  Point3D first{}, second{};  // alignment points
  MtextFormat format;
  bool endsLine = false;  // an empty piece ended by "\P"
};

// The pieces of an MTEXT's text for the format (the MTEXT's initial one) and
// reference width (0: no wrapping). vertical: written in columns.
std::vector<MtextPiece> cutMtextPieces(int slot, const std::string& text, const MtextFormat& initial,
                                       double referenceWidth, bool vertical);

// The width of a piece of text in a format (stacked: the larger part).
double measurePiece(const std::string& text, const MtextFormat& format, bool vertical, int lastByFeed);

// The numerator's and denominator's lengths and whether "/" separates them.
struct StackParts {
  std::string numerator, denominator;
  bool slash;
};
StackParts splitStack(const std::string& text);

// Places the pieces: both alignment points and the justification of each.
void layoutMtextPieces(std::vector<MtextPiece>& pieces, bool vertical, int attachment, Point3D insertion,
                       double rotation);

// Replaces the MTEXT at the position by its TEXTs: mode 1 inside a new block
// "MTEXT_<n>" inserted in its place (in place inside a dimension's block), mode 0 in place.
// In mode 1, when the conversion allows it and nothing before the writing would
// change or read the texts, the MTEXT moves into its block marked instead, with
// its pieces cut and laid out, and the writer (or whatever reads the drawing
// first) makes the texts.
void explodeMtext(int slot, int listKind, int record, int index, int mode);

void installMtextExplosion();

}  // namespace tessaly
