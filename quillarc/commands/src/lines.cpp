#include "lines.h"

#include "app/view.h"
#include "shell/drawcontext.h"

namespace quillarc {

int EnterTypedPoint(VCKOperate* command) {
  CDPoint p;
  const int status = command->GetCmdLinePoint(&p);
  if (status != kInputRead) {
    command->ShowInputError(status);
    return 0;
  }
  return command->OnPoint(0, qui::CPoint(0, 0), p, p);
}

bool OnRasterDisplay(const CDrawContext* context) {
  return context && context->m_dc && context->m_dc->GetDeviceCaps().technology == DT_RASDISPLAY;
}

void PutCursorOn(const VCKOperate& command, CDPoint point) {
  if (!command.m_pView) return;
  qui::CPoint client;
  command.m_pView->WorldToClient(point, &client);
  command.m_pView->SetCursorToClientPoint(client);
}

CDPoint ViewMiddle(CImgPView* view) {
  CDPoint p;
  if (!view) return p;
  const qui::CRect r = view->GetClientRect();
  view->ClientToWorld(qui::CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2), &p);
  return p;
}

COpLine::COpLine() { InitFigureAttr(&m_line); }

std::string COpLine::GetName() const { return GetID() == 33521 ? "単直線" : "連続直線"; }

std::string COpLine::GetShortPrompt() const { return m_nStep == 1 ? "終点を指定" : "始点を指定"; }

std::string COpLine::GetPrompt() const {
  return m_nStep == 1 ? "終点を指定してください。" : "始点を指定してください。";
}

int COpLine::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawFigureXor(context->m_dc, &m_line, R2_NOTXORPEN, nullptr, 0);
  return 1;
}

int COpLine::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_line.m_start = m_line.m_end = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  m_line.m_end = snap;
  if (SamePoint(m_line.m_start, m_line.m_end)) return 1;
  ConstrainAngle(flags, m_line.m_start, &m_line.m_end, false);
  InitFigureAttr(&m_line);
  CommitFigure(&m_line, 1, -1, 0);
  SetBasePoint(m_line.m_end);
  if (GetID() == 33521) {
    m_nStep = 0;
  } else {
    m_line.m_start = m_line.m_end;
  }
  return 1;
}

int COpLine::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  return 1;
}

int COpLine::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  m_line.m_end = snap;
  ConstrainAngle(flags, m_line.m_start, &m_line.m_end, true);
  return 1;
}

int COpLine::OnEnterInput() { return EnterTypedPoint(this); }

}  // namespace quillarc
