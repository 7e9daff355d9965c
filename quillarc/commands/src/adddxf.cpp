#include "adddxf.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "exchange/dxfdrawing.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "figures/textlayout.h"
#include "lines.h"
#include "qbase/dynlib.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/tempfiles.h"
#include "qui/cursor.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/filereasons.h"
#include "shell/linetables.h"
#include "shell/pens.h"
#include "shell/quidevice.h"

namespace quillarc {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kTenDegrees = 0.17453292519943295;
// The device height texts are measured at.
constexpr int kMeasureHeight = 1000;

// The dialog's own result of "ファイルを開く", answered as 0 by DoModal.
constexpr int kOpenFileResult = 57601;

constexpr const char* kNotADrawing = "DXF/DWG の図面として読み取れる内容がありません。";
constexpr const char* kReadWithRepairs = "図面がそのままでは読めないため、次のとおり修復して読み込みました";
constexpr const char* kReadWithChanges = "図面を次のとおり変えて読み込みました";
constexpr const char* kLeftOut = "追加できない要素を除きました： ";

}  // namespace

int RunDrawingFileDialog(QlDxfRecord* record) {
  using Entry = int (*)(QlDxfRecord*);
  static std::optional<qbase::DynamicLibrary> library;
  if (!library) library = qbase::DynamicLibrary::Load("libpravlet.so");
  Entry entry = library ? library->Function<Entry>("cu_ResourceLoad") : nullptr;
  if (!entry) return 0;
  return entry(record);
}

// ---- dialog 373 ----

bool CDlgDxfAddParam::OnInitDialog() {
  qui::SetNumberField(this, 3231, m_rotation);
  qui::SetNumberField(this, 3249, m_scale);
  for (QPushButton* button : GetWidget()->findChildren<QPushButton*>())
    if (button->property("qui.ctrlId").toUInt() == kDxfAddOpenFileButton)
      QObject::connect(button, &QPushButton::clicked, [this] { EndDialog(kOpenFileResult); });
  return true;
}

void CDlgDxfAddParam::OnOK() {
  double rotation = 0, scale = 0;
  if (!qui::ReadNumberField(this, 3231, -360, 360, false, &rotation)) return;
  if (!qui::ReadNumberField(this, 3249, 0.000001, 10000, false, &scale)) return;
  m_rotation = rotation;
  m_scale = scale;
  EndDialog(1);
}

int CDlgDxfAddParam::DoModal(qui::CWnd* parent) {
  // The file button's answer is 0 here: everything but OK and that button is Cancel.
  const int result = qui::CDialog::DoModal(parent);
  return result == 1 ? 1 : result == kOpenFileResult ? 0 : 2;
}

// ---- the command ----

COpAddDxf::COpAddDxf() = default;

COpAddDxf::~COpAddDxf() = default;

void COpAddDxf::ClearFigures() { m_figures.clear(); }

void COpAddDxf::ReleaseDrawing() {
  drawing_ = DxfDrawingCopy{};
  loaded_ = false;
  measured_ = false;
}

int COpAddDxf::Start(CImgPDoc* doc, unsigned id) {
  Drawing().figurePreview = 0;
  const int result = VCKOperate::Start(doc, id);
  OnPoint(0, qui::CPoint(0, 0), CDPoint{0, 0}, CDPoint{0, 0});
  if (m_nStep == 1) ToggleFeedback();
  return result;
}

int COpAddDxf::End() {
  const int result = VCKOperate::End();
  ReleaseDrawing();
  ClearFigures();
  Drawing().figurePreview = 0;
  return result;
}

int COpAddDxf::LoadDrawingFile() {
  // The drawing is a copy of the engine's: the open dialog's preview, or another
  // document's placing, may use the engine meanwhile. A cancelled dialog keeps it.
  QlDxfRecord record{};
  if (!RunDrawingFileDialog(&record)) return 0;
  m_rotation = record.rotation;
  m_scale = record.scale;
  m_charWidth = record.charWidth;
  record.path[sizeof record.path - 1] = '\0';
  const std::string path = qbase::SystemPath(std::filesystem::path(record.path));
  qui::CWaitCursor wait;
  ReleaseDrawing();
  if (!CopyDxfDrawing(path, qbase::ProgramFolder(), qbase::TempFolder(), m_charWidth, 0, &drawing_)) {
    // The engine's own words say why when it has them (a DWG file without a converter),
    // else the file system does (missing, unreadable), else the content is not a drawing.
    std::string reason = DxfEngineMessage();
    if (reason.empty()) reason = ReadFailureReason(path);
    if (reason.empty()) reason = kNotADrawing;
    qui::MessageBox(FileMessageText(path, qui::LoadString(kDxfMessageCannotReadFile), reason), "",
                    qui::MB_OK | qui::MB_ICONERROR);
    return 0;
  }
  loaded_ = true;
  // A drawing the engine had to take as something other than it says, or changed in
  // reading (a dimension's block drawn, a kind deleted, a true colour made a palette
  // colour), or with kinds the add takes no figures from, is added, and the user told how.
  const std::string note = DxfEngineReadNote();
  std::string said = note;
  const auto line = [&said](const std::string& text) {
    if (!text.empty()) said += (said.empty() ? "" : "\n") + text;
  };
  line(drawing_.changes);
  std::string kinds;
  for (const auto& [kind, count] : drawing_.leftOut)
    kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(count);
  if (!kinds.empty()) line(kLeftOut + kinds);
  if (!said.empty())
    qui::MessageBox(FileMessageText(path, note.empty() ? kReadWithChanges : kReadWithRepairs, said), "",
                    qui::MB_OK | qui::MB_ICONINFORMATION);
  return 1;
}

int COpAddDxf::ReadHeader() {
  if (!loaded_) return 0;
  const DxfHeaderRec& header = drawing_.header;
  const auto base = header.Point("$INSBASE"), min = header.Point("$EXTMIN"), max = header.Point("$EXTMAX");
  m_base[0] = base[0];
  m_base[1] = base[1];
  boxFromFigures_ = !StoredExtents(min, max, base) || !HeaderFitsFigures(min, max);
  const CDPoint corners[4] = {{min[0], min[1]}, {max[0], min[1]}, {max[0], max[1]}, {min[0], max[1]}};
  const double a = m_rotation * kDegree, c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 4; ++i)
    m_box[i] = {(corners[i].x * c - corners[i].y * s) * m_scale, (corners[i].x * s + corners[i].y * c) * m_scale};
  return 1;
}

bool COpAddDxf::StoredExtents(const std::array<double, 3>& min, const std::array<double, 3>& max,
                              const std::array<double, 3>& base) {
  // The header's values are relative to the base; a header without them reads as the
  // defaults (0, 0) to (100, 100) of the drawing itself. Extents of nothing (both 0), the
  // engine's placeholders of +-1e20 and inverted ones are no extents either.
  const double x0 = min[0] + base[0], y0 = min[1] + base[1], x1 = max[0] + base[0], y1 = max[1] + base[1];
  const bool defaults = x0 == 0 && y0 == 0 && x1 == 100 && y1 == 100;
  const bool zero = x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0;
  const bool unset = std::abs(x0) >= 1e19 || std::abs(y0) >= 1e19 || std::abs(x1) >= 1e19 || std::abs(y1) >= 1e19;
  return !defaults && !zero && !unset && x0 <= x1 && y0 <= y1;
}

bool COpAddDxf::FiguresBox(double box[4]) const {
  CBBox all;
  for (const auto& f : m_figures) {
    CBBox extent;
    if (f->GetExtent(&extent)) all.Union(extent);
  }
  if (m_figures.empty() || all.minx > all.maxx) return false;
  // The figures stand at the origin with y downwards.
  box[0] = all.minx, box[1] = -all.maxy, box[2] = all.maxx, box[3] = -all.miny;
  return true;
}

void COpAddDxf::BoxFromFigures() {
  double box[4];
  if (!FiguresBox(box)) return;
  m_box[0] = {box[0], box[1]};
  m_box[1] = {box[2], box[1]};
  m_box[2] = {box[2], box[3]};
  m_box[3] = {box[0], box[3]};
}

bool COpAddDxf::HeaderFitsFigures(const std::array<double, 3>& min, const std::array<double, 3>& max) {
  if (!measured_) {
    const double rotation = m_rotation, scale = m_scale;
    m_rotation = 0, m_scale = 1;
    boxFromFigures_ = false;
    BuildFigures();
    if (!FiguresBox(content_)) content_[0] = 1, content_[1] = 1, content_[2] = 0, content_[3] = 0;
    ClearFigures();
    m_rotation = rotation, m_scale = scale;
    measured_ = true;
  }
  const double header[4] = {min[0], min[1], max[0], max[1]};
  return HeaderExtentsFit(header, content_, content_);
}

// A drawing point relative to the insertion base, turned by the rotation and scaled, in
// the drawing's orientation (y up).
CDPoint COpAddDxf::Place(double x, double y) const {
  const double a = m_rotation * kDegree, c = std::cos(a), s = std::sin(a);
  const double dx = x - m_base[0], dy = y - m_base[1];
  return {(dx * c - dy * s) * m_scale, (dx * s + dy * c) * m_scale};
}

int COpAddDxf::LineTypeFromName(const std::string& name, bool listed) {
  if (!listed) return GetCurrentLineType();
  static const std::pair<const char*, int> kTypes[] = {
      {"PHANTOM", 4}, {"PHANTOM2", 4}, {"PHANTOMX2", 4}, {"DIVIDE", 4}, {"DIVIDE2", 4}, {"DIVIDEX2", 4},
      {"BORDER", 3},  {"BORDER2", 3},  {"BORDERX2", 3},  {"CENTER", 3}, {"CENTER2", 3}, {"CENTERX2", 3},
      {"DASHDOT", 3}, {"DASHDOT2", 3}, {"DASHDOTX2", 3}, {"DOT", 2},    {"DOT2", 2},    {"DOTX2", 2},
      {"DASHED", 2},  {"DASHED2", 2},  {"DASHEDX2", 2},  {"HIDDEN", 1}, {"HIDDEN2", 1}, {"HIDDENX2", 1},
  };
  for (const auto& [type, kind] : kTypes)
    if (name == type) return kind;
  return 0;
}

namespace {

// The client device of a view, prepared with its drawing context, for measuring texts.
struct ViewDevice {
  explicit ViewDevice(CImgPView* view) : dc(view), device(&dc) { view->PrepareClientContext(&dc, &device, &context); }
  qui::CClientDC dc;
  QuiDevice device;
  CDrawContext context;
};

}  // namespace

int COpAddDxf::BuildFigures() {
  ClearFigures();
  if (!m_pView && m_pDoc && !m_pDoc->Views().empty()) m_pView = dynamic_cast<CImgPView*>(m_pDoc->Views().front());
  std::optional<ViewDevice> measure;
  if (m_pView) measure.emplace(m_pView);
  auto page = [](CDPoint p) { return CDPoint{p.x, -p.y}; };
  bool listed = false;  // the line type of the entity at hand is in the drawing's table
  auto styled = [&](CStyledFigure* f, const std::string& linetype) {
    InitFigureAttr(f);
    f->m_lineType = LineTypeFromName(linetype, listed);
    f->m_widthIndex = 0;
    m_figures.emplace_back(f);
  };
  m_figures.reserve(drawing_.entities.size());
  for (const DxfEntityCopy& entity : drawing_.entities) {
    listed = entity.linetypeListed;
    if (const auto* line = std::get_if<DxfLineRec>(&entity.record)) {
      const DxfLineRec& r = *line;
      auto* f = new CFigLine;
      f->m_start = page(Place(r.start.x, r.start.y));
      f->m_end = page(Place(r.end.x, r.end.y));
      styled(f, r.linetype);
    } else if (const auto* circle = std::get_if<DxfCircleRec>(&entity.record)) {
      const DxfCircleRec& r = *circle;
      auto* f = new CFigCirc;
      f->m_centre = page(Place(r.centre.x, r.centre.y));
      f->m_radius = r.radius * m_scale;
      f->m_recWidth = 0.0;
      styled(f, r.linetype);
    } else if (const auto* arc = std::get_if<DxfArcRec>(&entity.record)) {
      const DxfArcRec& r = *arc;
      auto* f = new CFigArc;
      f->m_centre = page(Place(r.centre.x, r.centre.y));
      f->m_radius = r.radius * m_scale;
      const double a1 = (r.startAngle + m_rotation) * kDegree, a2 = (r.endAngle + m_rotation) * kDegree;
      f->m_start = {f->m_centre.x + f->m_radius * std::cos(a1), f->m_centre.y - f->m_radius * std::sin(a1)};
      f->m_end = {f->m_centre.x + f->m_radius * std::cos(a2), f->m_centre.y - f->m_radius * std::sin(a2)};
      styled(f, r.linetype);
    } else if (const auto* text = std::get_if<DxfTextRec>(&entity.record)) {
      const DxfTextRec& r = *text;
      auto* f = new CFigText;
      InitFigureAttr(f);
      const double a = (r.rotation + m_rotation) * kDegree;
      f->m_position = page(Place(r.insertion.x, r.insertion.y));
      f->m_direction = {std::cos(a), -std::sin(a)};
      f->m_height = (m_charWidth ? r.height * r.widthFactor : r.height) * m_scale;
      f->m_text = DxfTextShown(r.text, true);
      LogFont font;
      std::strcpy(font.lfFaceName, "ＭＳ ゴシック");
      font.lfCharSet = 128;  // Shift-JIS
      if (measure) {
        int height = 0;
        measure->context.WorldToDeviceLength(std::min(f->m_height, 10000.0), &height);
        font.lfHeight = height == 0 ? 1 : height;
      }
      f->m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(font));
      if (measure) {
        const LogFont previous = measure->device.SelectFont(font);
        // Measured at a height the fonts draw at any zoom, then scaled to the text's own:
        // a text a pixel or less high on the screen would measure as a whole character.
        int width = 0, measured = 0;
        MeasureTextBlock(measure->context.m_dc, f->m_text, f->m_fontIndex, kMeasureHeight, &width, &measured);
        measure->device.SelectFont(previous);
        f->m_width = f->m_height * width / kMeasureHeight;
      }
      Align(r, f);
      m_figures.emplace_back(f);
    } else if (const auto* polyline = std::get_if<DxfPolylineRec>(&entity.record)) {
      const DxfPolylineRec& r = *polyline;
      if (r.vertices.size() >= 2) {
        auto* f = new CFigPoly;
        const std::size_t count = r.vertices.size();
        f->m_vertices.reserve(count);  // more only for bulge arcs
        for (std::size_t k = 0; k < count; ++k) {
          const CDPoint p = Place(r.vertices[k].location.x, r.vertices[k].location.y);
          f->AddVertex(p.x, -p.y, 1);
          const double bulge = r.vertices[k].bulge;
          if (bulge == 0 || k + 1 == count) continue;
          // The bulge arc to the next vertex in steps of 10 degrees: included angle
          // 4 atan|b|, anticlockwise (in the drawing) for a positive bulge.
          const CDPoint q = Place(r.vertices[k + 1].location.x, r.vertices[k + 1].location.y);
          const double chord = std::hypot(q.x - p.x, q.y - p.y);
          if (chord == 0) continue;
          const double theta = 4 * std::atan(std::abs(bulge)), sense = bulge > 0 ? 1.0 : -1.0;
          const double d = chord / 2 / std::tan(theta / 2);
          const CDPoint centre{(p.x + q.x) / 2 - sense * (q.y - p.y) / chord * d,
                               (p.y + q.y) / 2 + sense * (q.x - p.x) / chord * d};
          CDPoint point = p;
          const double c = std::cos(sense * kTenDegrees), s = std::sin(sense * kTenDegrees);
          for (double left = theta; left > kTenDegrees + 1e-12; left -= kTenDegrees) {
            const double x = point.x - centre.x, y = point.y - centre.y;
            point = {centre.x + x * c - y * s, centre.y + x * s + y * c};
            f->AddVertex(point.x, -point.y, 1);
          }
        }
        f->SetOpen((r.flags & 1) ? 0 : 1);
        f->m_height = r.elevation.z;
        f->m_heightFlag = r.elevation.z != 0 ? 1 : 0;
        styled(f, r.linetype);
      }
    }
  }
  if (boxFromFigures_) BoxFromFigures();
  return static_cast<int>(m_figures.size());
}

// A justified text stands by its alignment point (group 11): centred, right-aligned or
// middle on it, and with its baseline, middle or top there; an aligned or fitted text runs
// from its insertion point to the alignment point (an aligned one keeping its proportions).
void COpAddDxf::Align(const DxfTextRec& r, CFigText* f) const {
  const int h = r.hJustify, v = h > 2 ? 0 : r.vJustify;
  if (h < 0 || h > 5 || v < 0 || v > 3 || (h == 0 && v == 0)) return;
  const CDPoint start = f->m_position, end = Place(r.alignment.x, r.alignment.y);
  const CDPoint anchor{end.x, -end.y};
  if (h == 3 || h == 5) {
    const double length = std::hypot(anchor.x - start.x, anchor.y - start.y);
    if (length == 0) return;
    if (h == 3 && f->m_width > 0) f->m_height *= length / f->m_width;
    f->m_direction = {(anchor.x - start.x) / length, (anchor.y - start.y) / length};
    f->m_width = length;
    return;
  }
  // Page coordinates run y downwards: the text's up is (d.y, -d.x) there.
  const CDPoint d = f->m_direction, up{d.y, -d.x};
  const double along = (h == 1 || h == 4 ? 0.5 : h == 2 ? 1.0 : 0.0) * f->m_width;
  const double rise = (v == 2 || h == 4 ? 0.5 : v == 3 ? 1.0 : 0.0) * f->m_height;
  f->m_position = {anchor.x - d.x * along - up.x * rise, anchor.y - d.y * along - up.y * rise};
}

void COpAddDxf::MoveFigures(double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  for (auto& f : m_figures) f->Move(dx, dy);
}

int COpAddDxf::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0 && (!LoadDrawingFile() || !ReadHeader())) return 1;
  {
    qui::CWaitCursor wait;
    BuildFigures();
    MoveFigures(snap.x, snap.y);
    m_insert = snap;
    if (m_nStep == 1 && !m_figures.empty()) {
      std::vector<CFigure*> figures;
      for (auto& f : m_figures) figures.push_back(f.get());
      const int count = static_cast<int>(figures.size());
      CommitFigures(figures.data(), count, 1, UndoAddFigures, count);
    }
  }
  m_nStep = 1;
  Drawing().figurePreview = 1;  // the built figures follow the mouse
  return 1;
}

int COpAddDxf::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep != 1) return 1;
  MoveFigures(snap.x - m_insert.x, snap.y - m_insert.y);
  m_insert = snap;
  return 1;
}

int COpAddDxf::OnEnterInput() { return m_nStep == 1 ? EnterTypedPoint(this) : 1; }

int COpAddDxf::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  CDlgDxfAddParam dialog;
  dialog.SetParams(m_rotation, m_scale);
  HideFeedback();
  const int result = dialog.DoModal(m_pView);
  if (result == 2) {
    m_nStep = 0;
    Drawing().figurePreview = 0;
    return 1;
  }
  m_rotation = dialog.m_rotation;
  m_scale = dialog.m_scale;
  if (result == 0) LoadDrawingFile();
  if (!ReadHeader()) {
    m_nStep = 0;
    Drawing().figurePreview = 0;
    return 0;
  }
  m_insert = {0, 0};
  BuildFigures();
  return 1;
}

int COpAddDxf::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep != 1 || !OnRasterDisplay(context)) return 1;
  for (int i = 0; i < 4; ++i) {
    const CDPoint a = m_box[i], b = m_box[(i + 1) % 4];
    DrawXorLine(context->m_dc, {m_insert.x + a.x, m_insert.y - a.y}, {m_insert.x + b.x, m_insert.y - b.y});
  }
  if (Drawing().figurePreview) {
    Pen pen;
    pen.width = 1;
    pen.color = Rgb(128, 64, 255);
    for (auto& f : m_figures) DrawFigureXor(context->m_dc, f.get(), R2_NOTXORPEN, &pen, 0);
  }
  return 1;
}

}  // namespace quillarc
