// Test support: text rendered by the system's fonts into raster images, as a scan would
// show it, and the character recognition's set-up around a test.
#pragma once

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

}  // namespace icrtest
