/*
 * Tests a DIMENSION for collapsed points and shortens the font switches inside MTEXT strings. The
 * point test reads through pointOf, which decides when a point counts as present. The two jobs
 * share no state: the first only reads its data set, the second rewrites the string it is given,
 * and only when a switch is found.
 */
#include "dimension/dimension_ops.h"

#include <cmath>

#include "dxf/text.h"
#include "repair/access.h"

namespace tessaly {
namespace {

bool pointOf(const Dat& dat, int code, double out[3]) {
  const char* x = componentField(dat, code);
  const char* y = componentField(dat, code + 10);
  const char* z = componentField(dat, code + 20);
  if (!x || !y || !fieldPresent(x) || !fieldPresent(y)) return false;
  out[0] = fieldReal(x);
  out[1] = fieldReal(y);
  // A missing z counts as 0, so a 2D point still compares with the others.
  out[2] = z && fieldPresent(z) ? fieldReal(z) : 0.0;
  return true;
}

bool near(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= 1e-10; }

}  // namespace

int isDegenerateDimension(const Dat& dimension) {
  double p10[3], p13[3], p14[3];
  if (!pointOf(dimension, 10, p10) || !pointOf(dimension, 13, p13) || !pointOf(dimension, 14, p14)) return 0;
  return near(p10, p13) && near(p10, p14) && near(p13, p14) ? 1 : 0;
}

void stripMtextFontCodes(std::string& text) {
  // Most texts hold no "\F" at all, not even as bytes that a Shift-JIS pair
  // hides: they stay as they are, without a copy.
  bool any = false;
  for (std::size_t at = text.find('\\'); at != std::string::npos && !any; at = text.find('\\', at + 1))
    any = at + 1 < text.size() && (text[at + 1] == 'F' || text[at + 1] == 'f');
  if (!any) return;
  std::string out;
  out.reserve(text.size());
  bool inCode = false;
  bool copying = true;
  for (std::size_t i = 0; i < text.size();) {
    // The second byte of a Shift-JIS pair can equal a backslash or "|", so pairs are stepped over
    // whole.
    std::size_t unit = isSjisPair(text.c_str() + i) ? 2 : 1;
    char c = text[i];
    if (unit == 1 && c == '\\' && i + 1 < text.size() && (text[i + 1] == 'F' || text[i + 1] == 'f')) {
      if (copying) out.append(text, i, 2);
      inCode = true;
      i += 2;
      continue;
    }
    if (inCode && unit == 1 && c == '|') {
      // "\Ftxt|c0;A" becomes "\Ftxt;A": copying stops here and resumes at the ";".
      copying = false;
    } else if (inCode && unit == 1 && c == ';') {
      out += c;
      inCode = false;
      copying = true;
    } else if (copying) {
      out.append(text, i, unit);
    }
    i += unit;
  }
  text = std::move(out);
}

}  // namespace tessaly
