// SPLINEs and ELLIPSEs whose POLYLINE the conversion leaves for the writer to
// build in their place (a target below R13J, the drawing to be written): what
// is written, what a reader of the database sees, and the curves and settings
// for which the POLYLINE is built at once.
#include <sstream>
#include <vector>

#include "dxf/entity_writer.h"
#include "tests/written_explosions_support.h"

namespace tessaly::testing {
namespace {

struct Xy {
  double x, y;
};

// A SPLINE of the degree and flags with its knots, control points and weights
// (none: not rational); attributes as "code|value" pairs.
std::string spline(const char* attributes, int degree, int flags, const std::vector<double>& knots,
                   const std::vector<Xy>& points, const std::vector<double>& weights = {}) {
  std::ostringstream s;
  s << "0|SPLINE|" << attributes << "|70|" << flags << "|71|" << degree << "|72|" << knots.size() << "|73|"
    << points.size() << "|74|0";
  for (double k : knots) s << "|40|" << k;
  for (double w : weights) s << "|41|" << w;
  for (const Xy& p : points) s << "|10|" << p.x << "|20|" << p.y << "|30|0";
  return dxfText({s.str().c_str()});
}

// An ELLIPSE at (x, y), major axis (2, 1), ratio 0.4, from start to end.
std::string ellipse(const char* attributes, double x, double y, const char* start, const char* end) {
  std::ostringstream s;
  s << "0|ELLIPSE|" << attributes << "|10|" << x << "|20|" << y << "|30|0|11|2|21|1|31|0|40|0.4|41|" << start << "|42|"
    << end;
  return dxfText({s.str().c_str()});
}

// Curves of every kind, in a block and in ENTITIES, at a $DIMSCALE of 0.5: a
// SPLINE with 48 (dropped from its POLYLINE below R13J), an ELLIPSE in paper
// space (67 dropped before GX-5) and a SPLINE whose counts disagree (deleted,
// with its log line).
std::string curves() {
  const std::string blocks = dxfText({"0|BLOCK|8|0|2|PART|70|0|10|0|20|0|30|0"}) +
                             spline("5|70|8|L1|62|3", 2, 8, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 0}}) +
                             ellipse("5|71|8|L1", 0, 0, "0.5", "4") + dxfText({"0|ENDBLK|8|0"});
  const std::string entities =
      dxfText({"0|INSERT|5|60|8|0|2|PART|10|20|20|0"}) +
      spline("5|61|8|0", 3, 8, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 3}, {3, -2}, {4, 1}}) +
      spline("5|62|8|L2|39|0.5|6|DASHED", 2, 8 + 4 + 1, {0, 0, 0, 0.5, 1, 1, 1}, {{0, 0}, {2, 3}, {4, 0}, {2, -1}},
             {1, 3, 0.5, 1}) +
      spline("5|63|8|0", 1, 8, {0, 1, 2, 3, 4}, {{0, 0}, {1, 1}, {2, 0}}) +
      spline("5|64|8|0", 5, 8, {0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 2},
             {{0, 0}, {1, 4}, {2, -3}, {3, 5}, {4, -1}, {5, 2}, {6, 0}, {7, 3}}) +
      ellipse("5|65|8|0|210|0|220|0|230|1", 10, 10, "0", "6.283185307179586") +
      ellipse("5|66|8|L2|62|5", -5, 3, "4", "1") +
      spline("5|67|8|0|48|2", 3, 8, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}) +
      ellipse("5|68|8|0|67|1", 0, 0, "0", "3") +
      dxfText({"0|SPLINE|5|69|8|0|70|8|71|3|72|8|73|3|74|0|40|0|40|0|40|0|40|0|40|1|40|1|40|1|40|1|10|0|20|0|30|0"});
  std::string text = drawing("AC1015", "", blocks, entities);
  const std::string header = "$ACADVER\n  1\nAC1015\n";
  return text.replace(text.find(header), header.size(), header + "  9\n$DIMSCALE\n 40\n0.5\n");
}

class WrittenCurves : public ConvertedAndWritten {
 protected:
  void SetUp() override {
    ConvertedAndWritten::SetUp();
    useDrawing(curves());
  }

  // The data sets of the type in slot 1's BLOCK and ENTITIES lists, seen inside
  // the engine; left: only those left for the writer.
  static int count(int type, bool left) {
    int n = 0;
    for (int kind : {LK_BLOCK, LK_ENTITIES}) {
      const DbListEntry& list = rootOf(DB_CNV).lists[kind];
      for (int r = 0; r < list.count; ++r)
        for (int d = 0; d < list.records[r].datCount; ++d) {
          const Dat& dat = list.records[r].dats[d];
          n += dat.type == type && (!left || explodesWhenWritten(dat));
        }
    }
    return n;
  }
  static int leftForWriter() { return count(DT_SPLINE, true) + count(DT_ELLIPSE, true); }
};

TEST_F(WrittenCurves, TheWriterDrawsWhatTheConversionWouldHaveBuiltAndAReaderSeesThePolylines) {
  // Before GX-5 the paper-space ELLIPSE would lose 67: it is built at once.
  const int left[] = {8, 8, 9, 9};
  for (int target = DXF_EX2; target <= DXF_R12J; ++target) {
    SCOPED_TRACE(target);
    const std::string settings = "CMD_ALL\nVER_CNV\n1\nCNV_VER\n" + std::to_string(target) + "\n";
    convert(true, settings);
    EXPECT_EQ(leftForWriter(), 0);
    const int polylines = count(DT_POLYLINE, false), vertices = count(DT_VERTEX, false);
    const std::string built = written();
    const std::string builtLog = conversionLog();
    ASSERT_EQ(polylines, 10);
    ASSERT_NE(builtLog.find("制御点数が合わない"), std::string::npos) << builtLog;

    convert(false, settings);
    EXPECT_EQ(leftForWriter(), left[target]);
    EXPECT_EQ(written(), built);
    EXPECT_EQ(conversionLog(), builtLog);
    EXPECT_EQ(leftForWriter(), left[target]) << "writing builds the polylines only while it writes them";

    // A caller that asks for the database gets the polylines, as the conversion would have built them.
    DbRoot* roots = nullptr;
    getDBAddress(reinterpret_cast<void**>(&roots));
    EXPECT_EQ(leftForWriter(), 0);
    EXPECT_EQ(count(DT_POLYLINE, false), polylines);
    EXPECT_EQ(count(DT_VERTEX, false), vertices);
    EXPECT_EQ(written(), built);
  }
}

TEST_F(WrittenCurves, SettingsThatLookAtThePolylinesBuildThemAtOnce) {
  expectBuiltAtOnce(
      {
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n4\n",                            // R13J: curves kept, handles
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nPOLYLINE_CNV\n1\n",           // LINEs, polylines exploded
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nDONUT_CNV\n1\n",              // polylines looked at as donuts
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nBLKCNV_GENERAL\n1\n",         // inserts exploded
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nOEMSPEC\n1\n",                // no second pass
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nCMD_PART\nATR_CHG_COL\n1\n",  // a second block of settings
      },
      leftForWriter);
}

}  // namespace
}  // namespace tessaly::testing
