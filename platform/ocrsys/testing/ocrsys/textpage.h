// Test support: lines of text drawn by the system's fonts onto a white bilevel page, turned
// as a scan of a turned sheet would be, written as a CCITT G4 TIFF, with the truth of every
// character's place.
#pragma once

#include <QPointF>
#include <QRect>
#include <QString>
#include <array>
#include <string>
#include <vector>

namespace ocrsys::testing {

struct TextSpec {
  QString family = "DejaVu Sans";
  int pixelSize = 42;  // em size in pixels
  int dpi = 300;
  double angle = 0;  // degrees, counter-clockwise as seen, about the page's centre
  int margin = 60;
  double lineGap = 1.8;       // line pitch in em
  bool vertical = false;      // each line a column, top to bottom; columns left to right
  int width = 0, height = 0;  // page size; 0 fits the text (turned, when turned)
  int specks = 0;             // square specks of 2 to 4 pixels scattered over the page, as a dirty scan has
  unsigned seed = 1;          // of the specks' places
  // Lines drawn with rows of horizontal text, 0.3 mm wide, as drawings set text beside them.
  enum class Lines {
    kNone,
    kUnder,      // a line `lineOffset` under each row's ink, an em longer than the row at either end
    kOver,       // the same over each row's ink
    kAfter,      // an upright line `lineOffset` after each row's ink, from an em above it to an em below it
    kInTurn,     // the rows in turn: a line 1 mm under, 2 mm under, 1 mm over, 2 mm over, 1 mm after, 2 mm after
    kDimension,  // the same with an extension line at either end, from an em above the row to an em below the line,
                 // and an arrowhead (filled, or open in odd rows) at either end of the line
    kRuled,      // a table: rules between the rows and around them, and across each row where 4 spaces or more part its
                 // texts
    kBoxed,      // a box around each row, a quarter em off its ink
  };
  Lines lines = Lines::kNone;
  // Of kDimension: the white (mm) between a row's ink and its extension lines, and how far (mm) they reach
  // above the ink and below the dimension line; 0 sets either an em.
  double extensionGap = 0, extensionReach = 0;
  double lineOffset = 1;  // mm from the row's ink to the middle of its line, for kUnder, kOver and kAfter
};

// In a line of horizontal text, "{upper|lower}" draws two small texts, 0.6 em high, one over
// the other at the place it stands, as a dimension's deviations stand beside its value: the
// lower on the line's base line, the upper above it. The truth holds the upper's characters,
// then the lower's; the braces and the bar are not drawn.
constexpr QChar kStackOpen = '{', kStackSplit = '|', kStackClose = '}';

// One drawn character: its text and its ink box's corners on the page (0 left-top, 1
// left-bottom, 2 right-bottom, 3 right-top of the upright box, turned with the page).
struct TruthChar {
  QString text;
  std::array<QPointF, 4> corners;
};

struct TextPage {
  int width = 0, height = 0;
  std::vector<std::vector<TruthChar>> lines;  // spaces are left out
};

// The windows a user picks the rows of an upright kInTurn page with, one a row: the row's ink
// with 0.5 mm around it, reaching 0.7 mm past the line on the line's side (a pick hugs its
// text and takes the line beside it), the line's ends left out.
std::vector<QRect> RowPicks(const TextPage& page, const TextSpec& spec);

// A QGuiApplication for the font system (the offscreen platform serves).
void EnsureGui();
// True when the font family is installed.
bool HaveFont(const QString& family);

// Draws the lines and writes the page to path (a native path); the truth of what was drawn.
// An empty page (width 0) when the file could not be written.
TextPage WriteTextPage(const std::string& path, const std::vector<QString>& lines, const TextSpec& spec);

// Tesseract's model folder (TESSDATA_PREFIX, else the configured one) and whether it holds
// the models the engine needs: eng, jpn and jpn_vert. `Missing` is the sentence a test
// fails with when they are not there.
std::string ModelFolder();
std::string MissingModels();

}  // namespace ocrsys::testing
