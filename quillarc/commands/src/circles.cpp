#include "circles.h"

#include <cmath>

#include "app/view.h"
#include "lines.h"
#include "shell/drawcontext.h"
#include "solvers/construct.h"

namespace quillarc {

namespace {

struct CircleTexts {
  unsigned id;
  const char* name;
  const char* prompts[3][2];  // short, long per step
};

const CircleTexts kTexts[] = {
    {33540,
     "半径と中心円",
     {{"半径を入力", "半径を入力してください。"}, {"中心点を指定", "中心点を指定してください。"}}},
    {33541,
     "中心と点円",
     {{"中心点を指定", "中心点を指定してください。"}, {"円周上の点を指定", "円周上の点を指定してください。"}}},
    {33543,
     "半径と２点円",
     {{"半径を入力", "半径を入力してください。"},
      {"1点目を指定", "円周上点(1点目)を指定してください。"},
      {"2点目を指定", "円周上点(2点目)を指定してください。"}}},
    {33546,
     "２点円",
     {{"円周上の１点目を指定", "円周上の１点目を指定してください。"},
      {"円周上の２点目を指定", "円周上の２点目を指定してください。"}}},
    {33547,
     "３点円",
     {{"1点目を指定", "円周上点(1点目)を指定してください。"},
      {"2点目を指定", "円周上点(2点目)を指定してください。"},
      {"3点目を指定", "円周上点(3点目)を指定してください。"}}},
};

const CircleTexts& TextsOf(unsigned id) {
  for (const CircleTexts& t : kTexts)
    if (t.id == id) return t;
  return kTexts[0];
}

// The prompt of the step; a step beyond the table gives its first entry.
const char* Prompt(const CircleTexts& t, int step, int which) {
  if (step < 0 || step > 2 || !t.prompts[step][which]) step = 0;
  return t.prompts[step][which];
}

// The last step of each command.
int LastStep(unsigned id) { return id == 33543 || id == 33547 ? 2 : 1; }

}  // namespace

COpCircle::COpCircle() { InitFigureAttr(&m_circle); }

std::string COpCircle::GetName() const { return TextsOf(GetID()).name; }

std::string COpCircle::GetShortPrompt() const { return Prompt(TextsOf(GetID()), m_nStep, 0); }

std::string COpCircle::GetPrompt() const { return Prompt(TextsOf(GetID()), m_nStep, 1); }

int COpCircle::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  if (GetID() == 33547 && m_nStep == 1) DrawXorLine(context->m_dc, m_pt[0], m_ptSnap);
  if (m_circle.m_radius > 0) DrawFigureXor(context->m_dc, &m_circle, R2_NOTXORPEN, nullptr, 0);
  return 1;
}

bool COpCircle::Construct(CDPoint p) {
  switch (GetID()) {
    case 33540:
      m_circle.m_centre = p;
      m_circle.m_radius = m_radius;
      return m_radius > 0;
    case 33541:
      m_circle.m_centre = m_pt[0];
      m_circle.m_radius = std::hypot(p.x - m_pt[0].x, p.y - m_pt[0].y);
      return m_circle.m_radius > 0;
    case 33543: {
      CDPoint centre;
      if (!CentreFromTwoPointsRadius(m_radius, m_pt[0], p, &centre)) return false;
      m_circle.m_centre = centre;
      m_circle.m_radius = m_radius;
      return true;
    }
    case 33546:
      m_circle.m_centre = CDPoint((m_pt[0].x + p.x) / 2, (m_pt[0].y + p.y) / 2);
      m_circle.m_radius = std::hypot(p.x - m_pt[0].x, p.y - m_pt[0].y) / 2;
      return m_circle.m_radius > 0;
    case 33547: {
      // Three points in a row make no circle: the click is refused.
      if (SamePoint(p, m_pt[0]) || SamePoint(p, m_pt[1])) return false;
      CDPoint centre;
      double radius = 0;
      if (!CircleFromThreePoints(m_pt[0], m_pt[1], p, &centre, &radius) || !(radius > 0)) return false;
      m_circle.m_centre = centre;
      m_circle.m_radius = radius;
      return true;
    }
    default: return false;
  }
}

void COpCircle::Commit(CDPoint last) {
  SetBasePoint(last);
  InitFigureAttr(&m_circle);
  CommitFigure(&m_circle, 1, -1, 0);
  if (RadiusFirst()) {
    m_nStep = 1;
  } else {
    m_circle.m_radius = 0;
    m_nStep = 0;
  }
}

int COpCircle::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (RadiusFirst() && m_nStep == 0) return 1;  // the radius is typed
  const int first = RadiusFirst() ? 1 : 0;
  if (m_nStep < LastStep(GetID())) {
    const int index = m_nStep - first;
    if (index > 0 && SamePoint(snap, m_pt[index - 1])) return 1;
    m_pt[index] = snap;
    SetBasePoint(snap);
    ++m_nStep;
    m_circle.m_radius = 0;
    return 1;
  }
  if (!Construct(snap)) {
    m_circle.m_radius = 0;
    return 0;
  }
  Commit(snap);
  return 1;
}

int COpCircle::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == LastStep(GetID()) && !Construct(snap)) m_circle.m_radius = 0;
  return 1;
}

int COpCircle::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_circle.m_radius = 0;
  switch (GetID()) {
    case 33540:
    case 33541:
    case 33546: m_nStep = 0; break;
    default: --m_nStep; break;
  }
  return 1;
}

int COpCircle::OnEnterInput() {
  if (!(RadiusFirst() && m_nStep == 0)) return EnterTypedPoint(this);
  double radius = 0;
  const int status = GetCmdLineValue(&radius, 0);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  if (!(radius >= 1e-6 && radius <= 1e15)) {
    ShowInputError(kInputRadiusRange);
    return 0;
  }
  m_radius = radius;
  m_nStep = 1;
  return 1;
}

}  // namespace quillarc
