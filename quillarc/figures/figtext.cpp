/*
 * Stores, measures and transforms a text figure kept as a position, a direction, a width, a height
 * per line and CP932 bytes. WriteWithFont and Read share one field order, so a change to one needs
 * the same change in the other. The box is not stored: GetCorners derives it from CountLines on
 * each call, and GetExtent bounds those corners.
 */
#include "figures/figtext.h"

#include <cmath>

#include "qbase/cp932.h"
#include "recordio.h"

namespace quillarc {

int CFigText::WriteWithFont(qbase::ByteWriter& out, std::int32_t fontIndex) const {
  CFigure::Write(out);
  out.I32(fontIndex);
  out.F64(m_width);
  out.F64(m_height);
  WritePoint(out, m_position);
  WritePoint(out, m_direction);
  out.I32(static_cast<std::int32_t>(m_text.size()));
  out.Bytes(m_text);
  return 1;
}

int CFigText::Read(qbase::ByteReader& in) {
  CFigure::Read(in);
  m_fontIndex = in.I32();
  m_width = in.F64();
  m_height = in.F64();
  m_position = ReadPoint(in);
  m_direction = ReadPoint(in);
  const std::int32_t length = in.I32();
  if (!IsFinitePoint(m_position) || !IsFinitePoint(m_direction) || !AllFinite({m_width, m_height})) return 0;
  // A negative length, or one beyond the bytes left, is refused before Take. m_text is still
  // unchanged on this return, but the other fields are already overwritten.
  if (!in.ok() || length < 0 || static_cast<std::size_t>(length) > in.remaining()) return 0;
  auto bytes = in.Take(static_cast<std::size_t>(length));
  m_text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return in.ok() ? 1 : 0;
}

int CFigText::CountLines() const {
  if (m_text.empty()) return 0;
  int lines = 1;
  const auto* s = reinterpret_cast<const unsigned char*>(m_text.data());
  const std::size_t n = m_text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] == '\n') {
      ++lines;
    } else if (qbase::IsLeadByte(s[i]) && i + 1 < n) {
      if (s[i] == kLineBreakLead && s[i + 1] == kLineBreakTrail) ++lines;
      // Stepping over the trail byte keeps pairs aligned, so half of one character and half of the
      // next cannot pass for a line break.
      ++i;
    }
  }
  return lines;
}

void CFigText::GetCorners(CDPoint out[4]) const {
  const CDPoint along = m_direction * m_width;
  // The lines stack towards smaller y for direction (1, 0): at (10, 100), width 30 and two lines
  // of height 5 give corners (10, 100), (40, 100), (40, 90) and (10, 90).
  const CDPoint up = CDPoint(m_direction.y, -m_direction.x) * (CountLines() * m_height);
  out[0] = m_position;
  out[1] = m_position + along;
  out[2] = m_position + along + up;
  out[3] = m_position + up;
}

int CFigText::GetExtent(CBBox* out) const {
  CDPoint corners[4];
  GetCorners(corners);
  GetPointsBounds(4, corners, out);
  return 1;
}

void CFigText::Move(double dx, double dy) { MapPoints(PointShift{{dx, dy}}, m_position); }

void CFigText::Scale(const CDPoint* base, double f) {
  MapPoints(PointScaling{*base, f}, m_position);
  m_width *= f;
  m_height *= f;
}

void CFigText::Rotate(const CDPoint* c, double cos, double sin) {
  MapPoints(PointRotation{*c, cos, sin}, m_position);
  const CDPoint d(m_direction.x * cos + m_direction.y * sin, -m_direction.x * sin + m_direction.y * cos);
  const double len = std::hypot(d.x, d.y);
  // GetCorners multiplies the direction by the width, so rounding left in its length would resize
  // the text turn after turn.
  m_direction = len > 0 ? d * (1.0 / len) : d;
}

void CFigText::Flip(int kind, int w, int h, double x, double y) {
  FlipMirror m;
  if (!GetFlipMirror(kind, w, h, x, y, &m)) return;
  // The far end of the baseline becomes the new start, and the direction is the mirrored one
  // reversed. The new box is therefore the exact mirror image of the old one, while text running
  // along x keeps its reading direction in an x mirror.
  m_position = m(m_position + m_direction * m_width);
  if (m.mirrorsX) {
    m_direction.y = -m_direction.y;
  } else {
    m_direction.x = -m_direction.x;
  }
}

}  // namespace quillarc
