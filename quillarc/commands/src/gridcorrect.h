// The survey grid's commands: the coordinate management of the scale setting (33813 in
// survey mode) and the grid correction (33765). Both begin in dialog 346; its picking
// buttons start COpGridCorrect in a picking mode (the scale measured from two points, the
// grid's origin picked, or its origin, direction and y sense given by three points) that
// hands the values back to the dialog. The grid correction then asks for the grid spacing
// and the crossings to use, lets the user click where each crossing lies on the scan, and
// warps the raster selection so that every clicked point moves onto its crossing.
#pragma once

#include <array>
#include <vector>

#include "app/document.h"
#include "app/operate.h"
#include "griddialogs.h"

namespace quillarc {

inline constexpr unsigned kGridCorrectCommand = 33765;

class COpGridCorrect : public VCKOperate {
 public:
  // kind 1: coordinate picking of the scale setting; 2: the grid correction; 3: coordinate
  // picking of the grid correction, which becomes the grid correction once dialog 346 is
  // closed with OK. mode 1 measure, 2 pick the origin, 3 three points (0 for kind 2).
  COpGridCorrect(int kind, int mode, const CoordRecord& record) : m_kind(kind), m_mode(mode), m_record(record) {}

  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  void OnFiguresChanged() override {}

  int Mode() const { return m_mode; }
  bool Correcting() const { return m_kind == 2 || m_started; }
  int NextIndex() const { return m_next; }
  const CoordRecord& Record() const { return m_record; }

 private:
  // Picking modes.
  void Measure();
  // Dialog 346 again with the record: another picking mode, the grid correction (kind 3
  // with OK) or the end of the picking.
  void ReopenDialog();
  // The grid correction state.
  void RebuildCopies();
  void ZoomTo(int index);
  // Copies taken from the table afresh; the first crossing's cell fills the view.
  void BeginCorrection();
  // After the last crossing: the picks go back into the table and the list opens; its OK
  // warps the raster. The command then ends.
  void FinishPicking();
  void Apply();
  // Ends this command once control is back in the loop.
  void PostEnd();
  void Redraw();

  int m_kind;
  int m_mode;
  CoordRecord m_record;
  std::array<CDPoint, 4> m_pt{};  // first, second, the base of the third, third
  std::vector<GridLabel> m_copies;
  int m_next = 0;
  int m_started = 0;
  bool m_ending = false;
};

// The manager's flow of 33813 in survey mode and of 33765 (installed with the table).
void RunGridCommandFlow(COpCmdManager* manager, unsigned id);
// Dialogs 324 and 384 of the grid correction: the spacing, the grid built and shown, the
// crossings to use; true when both closed with OK (else the grid is hidden again).
bool RunGridDialogs(CImgPDoc* doc, qui::CWnd* parent);

}  // namespace quillarc
