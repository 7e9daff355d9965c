/*
 * Reads a text fixture into pixel rows and vertices, telling the two apart by the start of each
 * line.
 */
#include "pixel_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

PixelFixture LoadPixelFixture(const std::string& name) {
  PixelFixture f;
  std::ifstream in(std::string(QUILLARCH_TESTDATA_DIR) + "/raster/" + name);
  EXPECT_TRUE(in.good()) << "missing fixture " << name << ": run tools/raster/make_fixtures.py";
  std::string line;
  // The first line is dropped unread, so pixel rows must start on the second.
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.rfind("vertices ", 0) == 0) {
      std::istringstream values(line.substr(9));
      gPoint p;
      while (values >> p.x >> p.y) f.vertices.push_back(p);
    } else {
      f.rows.push_back(line);
    }
  }
  return f;
}
