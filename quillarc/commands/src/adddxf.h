// Adding a DXF or DWG drawing to the document (33613): the drawing-file open dialog of
// the drawing library (libpravlet.so) asks for the file, rotation, scale and text-width
// option; the exchange engine reads and converts the file; its lines, arcs, circles,
// texts and polylines become figures that follow the mouse with the drawing's extent
// box, and every click places a copy as one undo step. The right button sets rotation
// and scale again (dialog 373) or opens another file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/operate.h"
#include "exchange/dxfdrawing.h"
#include "qui/dialog.h"

namespace quillarc {

class CFigure;
class CFigText;

inline constexpr unsigned kAddDxfCommand = 33613;
inline constexpr unsigned kDxfAddParamDialog = 373;
inline constexpr unsigned kDxfAddOpenFileButton = 57601;

// The record the drawing library's open dialog fills (its "cu_ResourceLoad" entry):
// rotation in degrees, scale, text-width flag, and the path in the file system's encoding.
struct QlDxfRecord {
  double rotation;
  double scale;
  std::int32_t charWidth;
  char path[4096];
};

// Runs the drawing library's open dialog: 1 when a drawing file was confirmed, 0 when
// cancelled or when the library cannot be loaded.
int RunDrawingFileDialog(QlDxfRecord* record);

// Dialog 373 "DXF/DWG追加パラメータ再設定": rotation (-360 to 360 degrees) and scale (0.000001
// to 10000).
class CDlgDxfAddParam : public qui::CDialog {
 public:
  CDlgDxfAddParam() : qui::CDialog(kDxfAddParamDialog) {}
  void SetParams(double rotation, double scale) {
    m_rotation = rotation;
    m_scale = scale;
  }
  // 1 for OK, 0 for "ファイルを開く" (the fields keep their preset values), 2 for Cancel,
  // Esc or closing the window.
  int DoModal(qui::CWnd* parent);
  bool OnInitDialog() override;
  void OnOK() override;

  double m_rotation = 0.0;
  double m_scale = 1.0;
};

class COpAddDxf : public VCKOperate {
 public:
  COpAddDxf();
  ~COpAddDxf() override;
  std::string GetName() const override { return "DXF追加"; }
  std::string GetShortPrompt() const override { return m_nStep == 1 ? "配置点を指定" : ""; }
  std::string GetPrompt() const override {
    return m_nStep == 1 ? "配置点を指定してください。" : "DXF/DWGファイルを指定してください。";
  }
  // The figure preview starts off; End lets go of the drawing and turns the preview off
  // again.
  int Start(CImgPDoc* doc, unsigned id) override;
  int End() override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

  // Asks for a file and imports a copy of it: 1 when the converted drawing is ready. A
  // cancelled dialog keeps the drawing loaded before.
  int LoadDrawingFile();
  // The insertion base and the extent box from the drawing's header: 1 when a drawing is
  // loaded. A header without extents has the box made from the figures instead.
  int ReadHeader();
  // The figures of the drawing anew, placed at the origin; their number.
  int BuildFigures();
  void MoveFigures(double dx, double dy);
  // The figure line type of a DXF line-type name; listed: the drawing's LTYPE table has it
  // (else the current line type).
  static int LineTypeFromName(const std::string& name, bool listed);
  // Whether header extents (relative to the base) are the drawing's own: not the defaults
  // a header without them reads as, not both 0, not placeholders, not inverted.
  static bool StoredExtents(const std::array<double, 3>& min, const std::array<double, 3>& max,
                            const std::array<double, 3>& base);

  const std::vector<std::unique_ptr<CFigure>>& Figures() const { return m_figures; }
  double m_rotation = 0.0;
  double m_scale = 1.0;
  int m_charWidth = 0;
  CDPoint m_insert;
  CDPoint m_box[4];
  double m_base[2] = {0.0, 0.0};

 private:
  CDPoint Place(double x, double y) const;
  // A built text moved (or stretched) to stand as the entity's justification places it.
  void Align(const DxfTextRec& r, CFigText* f) const;
  void ClearFigures();
  void ReleaseDrawing();
  // The box of the built figures (at the origin, turned and scaled; y upwards) as minimum
  // x, minimum y, maximum x, maximum y; false when they have none.
  bool FiguresBox(double box[4]) const;
  // The extent box around the built figures.
  void BoxFromFigures();
  // Whether the header's extents (relative to the base) are the drawing's: see
  // HeaderExtentsFit. The figures are measured once a drawing, unturned and unscaled.
  bool HeaderFitsFigures(const std::array<double, 3>& min, const std::array<double, 3>& max);
  DxfDrawingCopy drawing_;  // this command's own copy of the drawing
  bool loaded_ = false;
  bool boxFromFigures_ = false;  // the header has no extents of its own, or stale ones
  bool measured_ = false;        // content_ holds the drawing's box
  double content_[4] = {1, 1, 0, 0};
  std::vector<std::unique_ptr<CFigure>> m_figures;
};

}  // namespace quillarc
