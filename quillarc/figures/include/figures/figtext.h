// The text figure: a block of one or more lines of code-page-932 text.
#pragma once

#include <string>

#include "figures/figure.h"

namespace quillarc {

// The line separator inside texts (a double-byte user-defined code).
inline constexpr unsigned char kLineBreakLead = 0xF0;
inline constexpr unsigned char kLineBreakTrail = 0xC5;

// The block is the parallelogram P, P + w d, P + w d + n h b, P + n h b with P the
// position, d the direction, w the width, h the height, n the line count and
// b = (d.y, -d.x), the side towards the top of the text.
class CFigText : public CFigure {
 public:
  int GetType() const override { return kFigText; }
  int GetDataSize() const override { return 72 + static_cast<int>(m_text.size()); }
  int Write(qbase::ByteWriter& out) const override { return WriteWithFont(out, m_fontIndex); }
  // The record with another font index (the drawing files store compacted font tables).
  int WriteWithFont(qbase::ByteWriter& out, std::int32_t fontIndex) const;
  // Also refused: a text length beyond the data there.
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  // The text stays readable: it starts at the mirrored end of its old base side.
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override { Flip(3, 0, 0, 0.0, y); }
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigText(*this)); }
  // The block with its last line's start at the position, at least 2 device units
  // high; in a drag preview the outline of its extent.
  int Draw(CDrawContext* dc) override;
  // The block's size in device units at the context's scale.
  void GetViewExtent(CDrawContext* dc, int* width, int* height) const;
  // Sets the width to the length the text takes at the context's scale, after its text,
  // font or height changed. A vertical text keeps the length of its column (the characters
  // are spread over it), and takes one height a character only when it has none.
  void RefitWidth(CDrawContext* dc);
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;

  // Separators (0xF0 0xC5 and line feeds) plus one; 0 for an empty text.
  int CountLines() const;
  // The four corners of the block.
  void GetCorners(CDPoint out[4]) const;

  std::int32_t m_fontIndex = 0;   // into the program's text-font table
  double m_width = 0.0;           // along the direction, mm
  double m_height = 0.0;          // character height and line pitch, mm
  CDPoint m_position;             // start of the base side
  CDPoint m_direction{1.0, 0.0};  // unit vector of the reading direction
  std::string m_text;
};

}  // namespace quillarc
