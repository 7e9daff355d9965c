/*
 * Keeps a drawing's settings, many of them packed as bit fields in m_flags, and works out the
 * values that depend on them. Setters clear their whole field before writing it, so no old bits
 * survive. Some results are stored and must be brought up to date after a change: _ckOnNewEnvSnap
 * for the snap unit, and ckOnPenWidthChxed for the display pen widths. Snapping and pen widths
 * share one rounding helper.
 */
#include "ombrel/env.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ombrel/geometry.h"

namespace ombrel {

// The two tables run in parallel. Their indices 0 to 5 are stored in the flags, where 6 stands for
// a free scale.
const char* const CMxEnv::sm_pszPScales[6] = {"1/1", "1/2", "1/5", "1/10", "1/50", "1/100"};
const double CMxEnv::sm_dPScale[6] = {1.0, 2.0, 5.0, 10.0, 50.0, 100.0};

namespace {

constexpr double kUnitFactors[4] = {1.0, 1000.0, 1000000.0, 25.4};

// v rounded half away from zero, in 64 bits so that large values do not overflow.
std::int64_t RoundAway(double v) {
  const double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  // Written as a negated range test so that NaN is caught too, as comparisons with it are false.
  // Values too large for the cast are held at the ends of the 64-bit range.
  if (!(r > -9.2e18 && r < 9.2e18)) return v < 0 ? INT64_MIN : INT64_MAX;
  return static_cast<std::int64_t>(r);
}

}  // namespace

CMxEnv::CMxEnv() : m_angle1(kPi / 6), m_arcDivideAngle(kPi / 180), m_angle2(kPi / 4) {
  for (double& w : m_plotPenWd) w = 0.3;
  for (std::uint16_t& w : m_dispPenWd) w = 1;
  _ckOnNewEnvSnap();
}

int CMxEnv::kGetEnvDimMode_sstd() const {
  // Bit 4 counts 1 and bit 5 counts 2, so both together give mode 3.
  const int b4 = Bit(4), b5 = Bit(5);
  return b4 && b5 ? 3 : b5 ? 2 : b4;
}

void CMxEnv::kSetEnvDimMode_sstd(int mode) {
  m_flags &= ~(3u << 4);
  if (mode == 1 || mode == 3) m_flags |= 1u << 4;
  if (mode == 2 || mode == 3) m_flags |= 1u << 5;
}

int CMxEnv::kGetUnitLenth() {
  const int unit = static_cast<int>((m_flags >> 10) & 3);
  // Reading the unit also refreshes the stored factor from the flag bits, which is why this getter
  // is not const.
  m_unitFactor = kUnitFactors[unit];
  return unit;
}

void CMxEnv::kSetUnitLenth(int unit) {
  m_flags &= ~(3u << 10);
  if (unit < 0 || unit > 3) return;
  m_flags |= static_cast<std::uint32_t>(unit) << 10;
  m_unitFactor = kUnitFactors[unit];
}

int CMxEnv::kSetEnvArcDivide(int on) {
  // Returns 1 only when the setting really changes, with any nonzero argument taken as on.
  if (Bit(14) == (on ? 1 : 0)) return 0;
  SetBit(14, on);
  return 1;
}

int CMxEnv::kGetEnvTextMode() const {
  // Bit 26 takes precedence over bit 25; with neither set the mode is 0.
  if (m_flags & (1u << 26)) return 2;
  return (m_flags >> 25) & 1;
}

void CMxEnv::kSetEnvTextMode(int mode) {
  m_flags &= ~(7u << 24);
  // Sets exactly one of three bits: 24 for mode 0, 25 for 1 and 26 for 2. Any other mode is stored
  // as 0.
  m_flags |= mode == 2 ? 1u << 26 : mode == 1 ? 1u << 25 : 1u << 24;
}

// Either output may be null. The text buffer must be as large as m_pscaleText, because all of it
// is copied before the last byte is set to zero.
int CMxEnv::ckGetPScale(double* value, char* text) const {
  if (value) *value = m_pscaleValue;
  if (text) {
    std::memcpy(text, m_pscaleText, sizeof(m_pscaleText));
    text[sizeof(m_pscaleText) - 1] = 0;
  }
  return static_cast<int>((m_flags >> 1) & 7);
}

// Returns the index that was in force before. An index above 6 changes nothing and returns 0.
int CMxEnv::ckSetPScale(int index, double value, const char* text) {
  const int previous = ckGetPScale(nullptr, nullptr);
  if (index > 6) return 0;
  // A negative index asks for a lookup by text: "1/50" finds index 4, while an unknown or null
  // text becomes the free scale 6 with the caller's value.
  if (index < 0) {
    index = 6;
    for (int i = 0; i < 6 && text; ++i)
      if (std::strcmp(text, sm_pszPScales[i]) == 0) index = i;
  }
  m_flags = (m_flags & ~(7u << 1)) | (static_cast<std::uint32_t>(index) << 1);
  std::memset(m_pscaleText, 0, sizeof(m_pscaleText));
  if (index == 6) {
    m_pscaleValue = value;
    if (text) std::strncpy(m_pscaleText, text, sizeof(m_pscaleText) - 1);
  } else {
    m_pscaleValue = sm_dPScale[index];
    std::strcpy(m_pscaleText, sm_pszPScales[index]);
  }
  return previous;
}

int CMxEnv::ckSetPScaleEx(double scale) {
  char text[64];
  const int n = std::snprintf(text, sizeof(text), "1/%f", scale);
  // With six decimals, a scale of 10 or more gives over 10 characters and is compared by number
  // below: 50 finds index 4.
  if (n >= 0 && n <= 10) {
    ckSetPScale(-1, scale, text);
    return ckGetPScale(nullptr, nullptr);
  }
  m_pscaleValue = scale;
  for (int i = 0; i < 6; ++i)
    if (scale == sm_dPScale[i]) {
      ckSetPScale(i, scale, nullptr);
      return i;
    }
  m_flags = (m_flags & ~(7u << 1)) | (6u << 1);
  return 6;
}

int CMxEnv::ckIsPenWidthChxed(const CMxEnv& other) const {
  return std::memcmp(m_plotPenWd, other.m_plotPenWd, sizeof(m_plotPenWd)) != 0 ||
         m_dpenFitPixel != other.m_dpenFitPixel;
}

// Without m_dpenFitPixel, r converts a plot width to display pixels; with it, r is not used.
void CMxEnv::ckOnPenWidthChxed(double r) {
  const double thinnest = *std::min_element(m_plotPenWd, m_plotPenWd + 8);
  const double thickest = *std::max_element(m_plotPenWd, m_plotPenWd + 8);
  // A thinnest width of 0 (or less) from a file gives nothing to divide by: all widths 1.
  if (m_dpenFitPixel && !(thinnest > 0.0)) {
    for (std::uint16_t& w : m_dispPenWd) w = 1;
    return;
  }
  if (m_dpenFitPixel) {
    // Widths become multiples of the thinnest pen: 0.25 and 0.5 give 1 and 2, with 8 as the limit.
    for (int i = 0; i < 8; ++i)
      m_dispPenWd[i] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(RoundAway(m_plotPenWd[i] / thinnest), 0, 8));
    return;
  }
  const std::int64_t c = RoundAway(thickest * r);
  // If even the thickest pen rounds to a pixel or less, the widths cannot be told apart and are
  // all 1.
  if (c <= 1) {
    for (std::uint16_t& w : m_dispPenWd) w = 1;
    return;
  }
  // Shrinks all pens together when the thickest would exceed 8 pixels, keeping their proportions.
  // With r = 16, widths 1.0 and 0.25 give c = 16 and f = 0.5, so they become 8 and 2.
  const double f = c > 8 ? 8.0 / static_cast<double>(c) : 1.0;
  for (int i = 0; i < 8; ++i)
    m_dispPenWd[i] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(RoundAway(f * m_plotPenWd[i] * r), 1, 8));
}

// The unit is the number of snap steps per 1: 3 digits give 1000. Call this after the switch or
// the digits change, since rounding uses the stored unit.
void CMxEnv::_ckOnNewEnvSnap() { m_snapUnit = m_snapSw ? std::pow(10.0, m_snapDigits) : 1000.0; }

double CMxEnv::_ckSnapRound(double v) const {
  if (!m_snapSw) return v;
  // With a unit of 1000, 1.23456 becomes 1235 / 1000 = 1.235.
  return static_cast<double>(RoundAway(v * m_snapUnit)) / m_snapUnit;
}

void CMxEnv::_ckSnapRound(tagDVT2D p, tagDVT2D& out) const { out = {_ckSnapRound(p.x), _ckSnapRound(p.y)}; }

int CMxEnv::_ckIsSnapRoundEqu(double a, double b) const {
  if (!m_snapSw) return a == b;
  // Compares the rounded step numbers, so 1.2341 and 1.2344 are equal at 3 digits. With snapping
  // off, only identical values are.
  return RoundAway(a * m_snapUnit) == RoundAway(b * m_snapUnit);
}

int CMxEnv::_ckIsSnapRoundEqu(tagDVT2D a, tagDVT2D b) const {
  return _ckIsSnapRoundEqu(a.x, b.x) && _ckIsSnapRoundEqu(a.y, b.y);
}

}  // namespace ombrel
