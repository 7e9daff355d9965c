// Writing the dense A0 drawing of 200,000 figures as a native drawing file (revision 8,
// mixed-format records, thumbnail included) beside the DXF R14 text writer on the same
// figures, in the same run. The figures become the drawing model's entities as the CAD
// writer passes them on: lines, arcs, circles, a line per polyline side, texts; y upwards.
#include <benchmark/benchmark.h>

#include <string>

#include "exchange/dxfwriter.h"
#include "figures/dense_drawing.h"
#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/entities.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"

using namespace quillarc;
using namespace quillarc::bench;

namespace {

CFigGroup& Figures() {
  static CFigGroup* list = [] {
    auto* l = new CFigGroup;
    BuildDrawing(*l);
    return l;
  }();
  return *list;
}

ombrel::tagDVT2D Up(const CDPoint& p) { return {p.x, kA0.height - p.y}; }

// The figures as entities of a drawing made for conversion.
ombrel::CMxBase& Drawing() {
  static ombrel::CMxBase* db = [] {
    using namespace ombrel;
    auto* base = new CMxBase(1);
    CFigGroup& figs = Figures();
    auto add = [&](CMxEnt* e, const CFigure* f) {
      e->m_attr.m_layer = static_cast<std::uint16_t>(f->GetLayer() + 1);
      e->m_attr.m_color = 1, e->m_attr.m_ltype = 1, e->m_attr.m_pen = 1;
      base->ckInc(e, 1, 0, nullptr);
    };
    auto line = [&](const CDPoint& a, const CDPoint& b, const CFigure* f) {
      auto* l = new CMxLine();
      l->m_start = Up(a), l->m_end = Up(b);
      add(l, f);
    };
    for (int i = 0; i < figs.GetCount(); ++i) {
      const CFigure* f = figs.GetAt(i);
      if (const auto* l = dynamic_cast<const CFigLine*>(f)) {
        line(l->m_start, l->m_end, f);
      } else if (const auto* a = dynamic_cast<const CFigArc*>(f)) {
        auto* arc = new CMxArc();
        arc->centre = Up(a->m_centre), arc->start = Up(a->m_start), arc->end = Up(a->m_end);
        arc->radius = a->m_radius, arc->dir = 1;
        add(arc, f);
      } else if (const auto* c = dynamic_cast<const CFigCirc*>(f)) {
        auto* circ = new CMxCirc();
        circ->m_centre = Up(c->m_centre), circ->m_radius = c->m_radius;
        add(circ, f);
      } else if (const auto* p = dynamic_cast<const CFigPoly*>(f)) {
        const int n = p->GetCount(), sides = p->IsOpen() ? n - 1 : n;
        for (int v = 0; v < sides; ++v)
          line(p->m_vertices[static_cast<std::size_t>(v)], p->m_vertices[static_cast<std::size_t>((v + 1) % n)], f);
      } else if (const auto* t = dynamic_cast<const CFigText*>(f)) {
        auto* text = new CMxAText();
        text->m_pos = Up(t->m_position);
        text->m_text.m_height = t->m_height, text->m_text.m_width = t->m_height;
        text->m_text.ckSetStr(t->m_text.c_str());
        add(text, f);
      }
    }
    return base;
  }();
  return *db;
}

const std::string& Path(const char* name) {
  static const std::string folder = qbase::TempFolder();
  static std::string path;
  path = qbase::JoinPath(folder, name);
  return path;
}

void BM_NativeDrawingFile(benchmark::State& state) {
  ombrel::CMxBase& db = Drawing();
  const std::string path = Path("drawfile_bench.piw");
  for (auto _ : state) {
    db.m_revision = 8;
    if (!db.ckWriteFile(path.c_str())) state.SkipWithError(db.ckGetWriteError().c_str());
  }
  state.counters["entities"] = db.ckGetEntCn();
  state.counters["file_MB"] = static_cast<double>(qbase::FileSize(path).value_or(0)) / 1e6;
  qbase::RemoveFile(path);
}
BENCHMARK(BM_NativeDrawingFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DxfR14OnTheSameFigures(benchmark::State& state) {
  CFigGroup& figures = Figures();
  const std::string path = Path("drawfile_bench.dxf");
  for (auto _ : state) {
    CnvParams params;
    params.CNVTYPE = 1;
    params.ENABLELAYER = 1;
    const OutputLayer layers[4] = {{1, 0, "LAYER1"}, {1, 1, "LAYER2"}, {1, 2, "LAYER3"}, {1, 3, "LAYER4"}};
    CDxfTextWriter writer(params);
    writer.SetLayerCount(4);
    const bool ok = writer.Open(path.c_str()) && writer.WriteDxfFile(layers, figures, kA0.width, kA0.height);
    if (!(writer.Close() && ok)) state.SkipWithError("the DXF file could not be written");
  }
  state.counters["file_MB"] = static_cast<double>(qbase::FileSize(path).value_or(0)) / 1e6;
  qbase::RemoveFile(path);
}
BENCHMARK(BM_DxfR14OnTheSameFigures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
