#include "app/typedinput.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "orbcalc/orbcalc.h"

namespace quillarc {

namespace {

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }


// Replaces each blank-separated group of up to three numbers (degrees, minutes,
// seconds) by its value in degrees; false for a group of more than three numbers.
bool ConvertDmsGroups(std::string* text) {
  std::string& s = *text;
  for (std::size_t blank = s.find(' '); blank != std::string::npos; blank = s.find(' ')) {
    std::size_t start = blank;
    while (start > 0 && IsNumberChar(s[start - 1])) --start;
    std::size_t end = blank;
    while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.' || s[end] == ' ')) ++end;
    const std::string group = s.substr(start, end - start);
    int blanks = 0;
    for (char c : group) blanks += c == ' ';
    if (blanks > 2) return false;
    double d = 0, m = 0, sec = 0;
    std::sscanf(group.c_str(), "%lf %lf %lf", &d, &m, &sec);
    const double value = !group.empty() && group[0] == '-' ? d - m / 60 - sec / 3600 : d + m / 60 + sec / 3600;
    // Written as "%e": seven significant digits, as the group's value has always been taken.
    char written[64];
    std::snprintf(written, sizeof written, "%e", value);
    s.replace(start, end - start, written);
  }
  return true;
}

// "a:b" becomes the angle atan(b / a) in degrees.
void ConvertRatioToAngle(std::string* text) {
  const std::size_t colon = text->find(':');
  if (colon == std::string::npos) return;
  double a = 0, b = 0;
  std::sscanf(text->substr(0, colon).c_str(), "%lf", &a);
  std::sscanf(text->substr(colon + 1).c_str(), "%lf", &b);
  double angle = a == 0 ? (b > 0 ? 90.0 : b < 0 ? -90.0 : NAN) : std::atan(b / a) * 180.0 / std::numbers::pi;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.12f", angle);
  *text = buffer;
}

// The engine is started once, so that typed values may use its constants and built-in
// functions (sqrt(2), 10*_pi); unstarted it would understand only arithmetic on numbers.
bool MacroReady() {
  static const bool ready = sysInitMacro() != 0;
  return ready;
}

}  // namespace

int EvaluateFormula(const std::string& input, double* value) {
  std::size_t first = input.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return 0;
  std::string text = input.substr(first);
  if (!ConvertDmsGroups(&text)) return 0;
  ConvertRatioToAngle(&text);
  text += ";";
  double v = 0;
  if (!MacroReady() || !nvsMacroGetScriptValueReal(text.c_str(), &v) || !std::isfinite(v)) return 0;
  *value = v;
  return 1;
}

int ParsePointText(const std::string& text, double* x, double* y) {
  if (text.empty()) return 1;
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return 3;
  const std::size_t second = text.find(',', comma + 1);
  const std::string ys = text.substr(comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1);
  double vx = 0, vy = 0;
  if (!EvaluateFormula(text.substr(0, comma), &vx) || !EvaluateFormula(ys, &vy)) return 2;
  *x = vx;
  *y = vy;
  return 0;
}

int ParseValueText(const std::string& text, double* value) {
  if (text.empty()) return 1;
  return EvaluateFormula(text, value) ? 0 : 2;
}

}  // namespace quillarc
