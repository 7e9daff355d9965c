// Test support: text rendered by the system's fonts into raster images, as a scan would
// show it, and the character recognition's set-up around a test.
#pragma once

#include <QImage>
#include <QLineF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rastkit/rastkit.h"
#include "r2v/rasticr.h"

namespace icrtest {

struct Render {
  QString family = "DejaVu Sans";
  int pixelSize = 32;  // em size in pixels
  double angle = 0;    // degrees, counter-clockwise as seen
  double noise = 0;    // chance of flipping a pixel on an ink border (degradation)
  unsigned seed = 1;
  int margin = 8;
  double spacing = 112;  // letter spacing in percent (drawing lettering stands apart)
  bool vertical = false;  // characters one under another (vertical writing), upright
  int speckles = 0;       // specks of 1 to 3 pixels square scattered over the paper
};

// The shipped classifier (the source tree's "resources/default.icr"), opened once for the
// process; null when it cannot be read.
IcrClassifier*& ShippedClassifier();

// The text drawn black on a white image just large enough for it; null when the font
// system is unavailable.
rastImage RenderText(const QString& text, const Render& how);

// True when the family is installed (the fonts come from Debian's packages).
bool HaveFont(const QString& family);

// The text as the recogniser writes labels (CP932 bytes).
std::string ToCp932(const QString& text);

// Trains the classifier `id` of the list through the recogniser's own learning: every
// character rendered alone in each family and size, read with every character verified,
// and confirmed with its label (pieces below half of the character's ink are refused).
// The orientations are set to upright only.
void Train(IcrClassifier** list, std::int32_t id, const QString& chars, const std::vector<QString>& families,
           const std::vector<int>& sizes);

// The verify function of training runs: it confirms every character as the label last set
// by ConfirmAs and asks for it to be learned; pieces with less than half of `ink` are no
// characters. IgnoreText is a text callback that keeps nothing.
void ConfirmAs(const std::string& label, long ink);
int Confirm(int mode, char* label, int size, double* height, double* angle, int confidence, IcrShowRasterFn,
            IcrShowPointsFn, int* train);
void IgnoreText(int count, char** strings, double* heights, double* anchors, double angle, int first);

// Black pixels of the image.
long Ink(rastImage image);

// Edit distance of two byte strings; the string without its spaces.
std::size_t EditDistance(const std::string& a, const std::string& b);
std::size_t EditDistance(const std::u16string& a, const std::u16string& b);  // by UTF-16 units
std::string WithoutSpaces(std::string s);

// --- Drawing sheets: texts among the lines a drawing sets them with.

struct SheetText {
  QString text;
  QPointF at;             // mm: a row's base line start; a column's upper left
  double height = 3.5;    // mm, the em
  bool vertical = false;  // characters one under another, 1.1 em apart
  // A dimension's deviations stacked after the text, 0.6 em high: the lower on the base
  // line, the upper above it (both empty: none).
  QString upper, lower;
};
struct Sheet {
  QString family = "IPAGothic";
  int dpi = 300;
  QSizeF size;  // mm
  std::vector<SheetText> texts;
  std::vector<QLineF> lines;          // mm, 0.35 mm wide
  std::vector<QPolygonF> arrowheads;  // mm, filled
  int speckles = 0;                   // specks of 2 to 4 pixels
  unsigned seed = 1;
};
// The sheet drawn black on white (grey 0 and 255, no antialiasing); with `inks`, each text's
// ink box in pixels (its deviations' after it, upper then lower).
QImage DrawSheet(const Sheet& sheet, std::vector<QRectF>* inks = nullptr);
// The image's dark pixels (grey below 128) as a picture.
rastImage ToRaster(const QImage& image);

// A title block of narrow cells in two rows, each cell one vertical word: the column's upper
// and lower word, ruled around every cell, columns 1.6 em wide. `cells` gets each column's
// cells' rectangle (mm, rules included).
Sheet TitleColumnsSheet(const std::vector<std::pair<QString, QString>>& columns, const QString& family, double mm,
                        int dpi, std::vector<QRectF>* cells = nullptr);

// A dimension: the value between extension lines at x0 and x1 (in ems of the values) over its
// dimension line, with its deviations if any.
struct Dimension {
  double x0 = 0, x1 = 0;
  QString value, upper, lower;
  Dimension(double from, double to, const QString& text, const QString& above = {}, const QString& below = {})
      : x0(from), x1(to), value(text), upper(above), lower(below) {}
};
// Rows of horizontal dimensions (a row's dimensions chained along one dimension line, their
// arrowheads meeting on the shared extension lines, filled, or open in odd rows; each row's line 8 mm above the last's,
// its extension lines running from the part below across the rows under it), values `mm` high standing 1 mm over their
// lines; each row's values are the sheet's texts in turn.
Sheet DimensionSheet(const std::vector<std::vector<Dimension>>& rows, const QString& family, double mm, int dpi);

}  // namespace icrtest
