/*
 * Turns a hatch pattern number into the pattern's name and the ready-made text of its DXF groups.
 * The number is mapped to an entry, and the entry plus one indexes two parallel lists, one of
 * names and one of texts. Both begin with SOLID and ANSI31 and continue with the table of
 * definitions in its order, so the mapping, the table and the two lists have to change together.
 * The lists are built on first use and then kept, which is why references to their strings can be
 * returned.
 */
#include "dxfpatterns.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace quillarc::dxf {
namespace {

// One definition line in the units of the standard pattern files (inches): angle in
// degrees, base point, shift along the line and distance between lines, dashes.
struct PatternLine {
  double angle, x, y, shift, distance;
  // Positive lengths are drawn, negative ones are gaps and zero is a dot; an empty list means an
  // unbroken line.
  std::vector<double> dashes;
};

// The scale is only text for group 41. The geometry is multiplied by kUnit, which already contains
// the factor 3, so changing the scale alone does not resize the lines. The seed coordinates are
// likewise written as they stand.
struct Pattern {
  const char* name;
  const char* scale;  // group 41 as written
  std::vector<PatternLine> lines;
  const char* seedX;
  const char* seedY;
};

// Inches of the definitions times the pattern scale 3, in millimetres.
constexpr double kUnit = 25.4 * 3.0;
// Turns degrees into the radians that std::cos and std::sin expect.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Writes the shortest text that reads back as the same double, with a decimal point added to whole
// numbers: 45 becomes "45.0", while 4.5 stays as it is.
std::string Number(double v) {
  char text[64];
  auto r = std::to_chars(text, text + sizeof text, v);
  std::string s(text, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Pads the code to three columns, so 53 becomes " 53". The code may have at most three digits,
// since the unsigned subtraction would wrap for a longer one.
std::string Code(int code) {
  std::string s = std::to_string(code);
  return std::string(3 - s.size(), ' ') + s + "\n";
}

std::string Data(const Pattern& p) {
  std::string out = " 75\n0\n 76\n1\n 52\n0.0\n 41\n" + std::string(p.scale) + "\n 77\n0\n 78\n" +
                    std::to_string(p.lines.size()) + "\n";
  for (const PatternLine& l : p.lines) {
    // The offset to the next parallel line is defined along and across the line and has to be
    // turned into drawing axes. For ANSI37's first line, 45 degrees with distance .125, dy is .125
    // * 76.2 = 9.525, which gives about -6.735 for group 45 and 6.735 for group 46. The base point
    // is scaled but not turned.
    const double c = std::cos(l.angle * kDegree), s = std::sin(l.angle * kDegree);
    const double dx = l.shift * kUnit, dy = l.distance * kUnit;
    out += Code(53) + Number(l.angle) + "\n" + Code(43) + Number(l.x * kUnit) + "\n" + Code(44) + Number(l.y * kUnit) +
           "\n" + Code(45) + Number(dx * c - dy * s) + "\n" + Code(46) + Number(dx * s + dy * c) + "\n" + Code(79) +
           std::to_string(l.dashes.size()) + "\n";
    // Group 79 above announces how many of these follow.
    for (double d : l.dashes) out += Code(49) + Number(d * kUnit) + "\n";
  }
  return out + " 98\n1\n 10\n" + p.seedX + "\n 20\n" + p.seedY + "\n";
}

// kEntry refers to these by position, counting from 1, so a new pattern belongs at the end.
const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {"ANSI37", "3.0", {{45, 0, 0, 0, .125, {}}, {135, 0, 0, 0, .125, {}}}, "0.0", "0.0"},
      {"ANSI32",
       "3.0",
       {{45, 0, 0, 0, .375, {}}, {45, .176776695, 0, 0, .375, {}}},
       "219.3468804773917",
       "53.83410104907522"},
      {"AR-SAND",
       "3",
       {{37.5, 0, 0, 1.123, 1.567, {0, -1.52, 0, -1.625, 0, -1.375}},
        {7.5, 0, 0, 2.36, 2.741, {0, -.755, 0, -1.875, 0, -.375}},
        {-32.5, -2.56, 0, 2.4, 2.2, {0, -.5, 0, -1.25, 0, -1.5}},
        {-42.5, -3.12, 0, 2.92, 3.02, {0, -1.125, 0, -.75, 0, -1.625}}},
       "386.9245482040647",
       "58.2129404508446"},
      {"AR-CONC",
       "3",
       {{50, 0, 0, 4.12975, -5.8979, {.75, -8.25}},
        {355, 0, 0, -2.0378, 7.3724, {.6, -6.6}},
        {100.451, .5977, -.0523, 5.7306, -6.9398, {.6374, -7.0114}},
        {46.1842, 0, 2, 6.5, -2.34, {.75, -7.5}},
        {96.6356, .7249, 1.9215, 3.8954, -7.1548, {.6083, -6.6907}},
        {351.1842, 0, 2, 7.4911, 1.1444, {.6, -6}},
        {21, 1, 1.5, 4.2562, -5.5405, {.75, -7.5}},
        {326.1842, 1.5, 2.3, 3.0356, 6.2356, {.6, -6.9}},
        {71.1842, 1.1, 1.9, 7.1561, -1.9836, {.75, -7.5}},
        {37.5, 0, 0, 2.4, 2.2, {0, -1.6, 0, -2.4, 0, -1.8}},
        {7.5, 0, 0, 3.2, 3.4, {0, -1.2, 0, -2.1, 0, -2.6}},
        {-32.5, -2.56, 0, 2.8, 2.6, {0, -2.1, 0, -1.4, 0, -2.4}},
        {-42.5, -3.12, 0, 3.6, 3.7, {0, -1.8, 0, -2.9, 0, -1.2}}},
       "151.4395902479231",
       "126.0849491033777"},
      {"EARTH",
       "3",
       {{0, 0, 0, .25, .25, {.25, -.25}},
        {0, 0, .09375, .25, .25, {.25, -.25}},
        {0, 0, .1875, .25, .25, {.25, -.25}},
        {90, .03125, .21875, .25, .25, {.25, -.25}},
        {90, .125, .21875, .25, .25, {.25, -.25}},
        {90, .21875, .21875, .25, .25, {.25, -.25}}},
       "0.0",
       "0.0"},
      {"GRATE", "3", {{0, 0, 0, 0, .03125, {}}, {90, 0, 0, 0, .125, {}}}, "142.6214970442184", "189.0088608770161"},
      {"BRICK",
       "3.0",
       {{0, 0, 0, 0, .25, {}}, {90, 0, 0, .25, .25, {.25, -.25}}, {90, .25, 0, .25, .25, {-.25, .25}}},
       "224.1977081943518",
       "217.4559254453162"},
      {"ANSI34",
       "3",
       {{45, 0, 0, 0, .75, {}},
        {45, .176776695, 0, 0, .75, {}},
        {45, .353553391, 0, 0, .75, {}},
        {45, .530330086, 0, 0, .75, {}}},
       "309.1597479658518",
       "182.4625050178967"},
  };
  return patterns;
}

// Pattern numbers 0..14: which entry (-1 SOLID, 0 ANSI31, then Patterns() from 1).
constexpr std::array<int, 15> kEntry = {-1, 0, 1, 2, 3, 3, 4, 4, 5, 0, 0, 0, 6, 7, 8};

// Numbers outside 0 to 14 fall back to -1, which is SOLID. Several numbers may share an entry: 4
// and 5 both give AR-SAND.
int EntryOf(int pattern) { return (pattern >= 0 && pattern < 15) ? kEntry[static_cast<std::size_t>(pattern)] : -1; }

}  // namespace

const std::string& HatchPatternName(int pattern) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"SOLID", "ANSI31"};
    for (const Pattern& p : Patterns()) n.push_back(p.name);
    return n;
  }();
  // Adding 1 moves entry -1 to index 0. Number 14 has entry 8 and so reads index 9, ANSI34.
  return names[static_cast<std::size_t>(EntryOf(pattern) + 1)];
}

const std::string& HatchPatternData(int pattern) {
  static const std::vector<std::string> data = [] {
    // SOLID has no definition lines, so its text goes straight to the seed point.
    std::vector<std::string> d = {
        " 75\n0\n 76\n1\n 98\n1\n 10\n0.0\n 20\n0.0\n",
        " 75\n0\n 76\n1\n 52\n0.0\n 41\n3.0\n 77\n0\n 78\n1\n 53\n45.0\n 43\n0.0\n 44\n0.0\n 45\n-6.735192090801863\n"
        " 46\n6.735192090801865\n 79\n0\n 98\n1\n 10\n0.0\n 20\n0.0\n"};
    for (const Pattern& p : Patterns()) d.push_back(Data(p));
    return d;
  }();
  return data[static_cast<std::size_t>(EntryOf(pattern) + 1)];
}

}  // namespace quillarc::dxf
