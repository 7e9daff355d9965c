// Pravlet's preview of a drawing file: the input is a DXF file read straight from its text and
// as the preview reads it (through the exchange engine unless the file is large or its
// references multiply past the budget), each painted into a small bitmap. A read that gives
// more objects than the preview's budget allows is a finding.
#include <QGuiApplication>
#include <string>

#include "fuzz_support.h"
#include "quickread.h"
#include "render.h"

namespace {

void CheckWithinBudget(const pravlet::Drawing& drawing, const char* road) {
  if (drawing.objects.size() + drawing.texts.size() > pravlet::PreviewBudget::kMostObjects) fuzz::Fail(road);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static int argc = 1;
  static char name[] = "fuzz_pravlet";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the font database's caches stay reachable, as in the programs.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::PutFile("drawing.dxf", data, size);
  pravlet::QuickDrawing quick;
  if (pravlet::ReadDrawingQuickly(path, &quick)) {
    CheckWithinBudget(quick.drawing, "the quick read gave more objects than a preview's budget");
    pravlet::FitToExtents(nullptr, nullptr, &quick.drawing);
    pravlet::PaintDrawing(quick.drawing, 64, 48, true);
  }
  pravlet::Drawing preview;
  if (pravlet::ReadDrawingForPreview(path, &preview)) {
    CheckWithinBudget(preview, "the preview's read gave more objects than its budget");
    pravlet::PaintDrawing(preview, 80, 60, false);
  }
  return 0;
}
