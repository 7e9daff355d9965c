// A scan of known geometry from the project's generator: a 90 x 60 rectangle with a circle
// of radius 15 at its centre, drawn by ezdxf and rendered on a 100 x 70 mm page at 200 dpi
// (5 mm margins: the drawing keeps its size within 0.1 %); and figures as their stored
// records, so that equal texts are equal figures.
#pragma once

#include <QProcess>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "figures/figgroup.h"
#include "qbase/binio.h"

namespace quillarc::testing {

// The page's TIFF file in dir; empty when the generator failed.
inline std::string RenderShapesPage(const std::filesystem::path& dir) {
  const std::string dxf = (dir / "shapes.dxf").string(), tif = (dir / "shapes.tif").string();
  QProcess make;
  make.start("/usr/bin/python3",
             {"-c",
              "import ezdxf,sys\n"
              "d=ezdxf.new(); m=d.modelspace()\n"
              "for a,b in [((0,0),(90,0)),((90,0),(90,60)),((90,60),(0,60)),((0,60),(0,0))]: m.add_line(a,b)\n"
              "m.add_circle((45,30),15)\n"
              "d.saveas(sys.argv[1])\n",
              QString::fromStdString(dxf)});
  if (!make.waitForFinished(60000) || make.exitCode() != 0) return std::string();
  QProcess render;
  render.start("/usr/bin/python3", {QString(QUILLARCH_SOURCE_DIR "/tools/drawingfile/render_scan.py"),
                                    QString::fromStdString(dxf), QString::fromStdString(tif), "--mm", "100", "70"});
  if (!render.waitForFinished(60000) || render.exitCode() != 0) return std::string();
  return tif;
}
inline constexpr const char* kShapesPageNeeds =
    "the page generator failed: scripts/setup installs python3-ezdxf, python3-pil and libtiff-tools (tiffcp)";

inline std::vector<std::vector<std::uint8_t>> FigureRecords(const CFigGroup& figures) {
  std::vector<std::vector<std::uint8_t>> out;
  for (int i = 0; i < figures.GetCount(); ++i) {
    qbase::ByteWriter writer;
    figures.GetAt(i)->Write(writer);
    out.push_back(writer.data());
  }
  return out;
}

}  // namespace quillarc::testing
