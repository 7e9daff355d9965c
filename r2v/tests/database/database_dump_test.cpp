// The diagnostic dump of the result database.
#include "database/database_dump.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "database/block_pool.h"
#include "qbase/tempfiles.h"
#include "tests/junctions/junction_test_support.h"

namespace vrtest {
namespace {

// Reads in binary, so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Blocks in a dump: each starts on a line whose address is its label (low 16 bits 0).
int Blocks(const std::string& text) {
  int n = 0;
  // The header's own address 0x00000000 matches as well, which is why one is taken off: a dump of
  // the header alone counts 1 and gives 0. A text without any match would give -1.
  for (std::size_t at = text.find("0000:  "); at != std::string::npos; at = text.find("0000:  ", at + 1)) ++n;
  return n - 1;  // the header line
}

// One record of every kind, in pixel form.
void EveryKind(DbBuilder& db) {
  // The block counts in the tests depend on this list: seven blobs, one node, eight lines, arcs,
  // circles, curves and connectors, four composed records, one polyline and one crossover make 22
  // records.
  V_Record* a = db.Blob(10, 10);
  V_Record* b = db.Node(40, 10);
  V_Record* c = db.Blob(80, 10);
  a->u.blob.shapes = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 8));
  a->u.blob.shapes->code = 768;
  V_Record* l1 = db.Line(a, b, {10, 10}, {40, 10});
  V_Record* l2 = db.Line(b, c, {40, 10}, {80, 10}, 10, V_LINE_ARC);
  db.Compose(V_COMPOSED_LINE, {l1});
  db.Compose(V_COMPOSED_LINE_ARC, {l2});
  V_Record* arc = db.Arc(a, c, {45, 10}, 35, 180, 360);
  db.Compose(V_COMPOSED_ARC, {arc});
  V_Record* circle = db.Circle(c, {100, 10}, 20, 180);
  db.Compose(V_COMPOSED_CIRCLE, {circle});
  // The x values from 10 to 50 give 41 points. A point block holds 18, so the curve takes three
  // blocks, of 18, 18 and 5 points.
  std::vector<Px> points;
  for (int x = 10; x <= 50; ++x) points.push_back({x, 50 + x / 4});
  V_Record* curve = db.Curve(a, c, points);
  V_Record* d = db.Blob(200, 200);
  V_Record* e = db.Blob(260, 200);
  V_Record* m = db.Line(d, e, {200, 200}, {260, 200}, 10, V_CONNECTOR);
  // The polyline becomes the owner of the curve and the connector, which moves both to the owned
  // side of a selection.
  db.Polyline({curve, m}, {true, false});
  V_Record* g = db.Blob(300, 300);
  V_Record* x1 = db.Line(db.Blob(280, 300), g, {280, 300}, {299, 300});
  V_Record* x2 = db.Line(g, db.Blob(320, 300), {301, 300}, {320, 300});
  db.Crossover(g, x1, x2, {299, 300}, {301, 300});
}

class Dump : public JunctionTest {
 protected:
  std::filesystem::path Folder() const { return home_.root() / "dumps"; }
  void SetUp() override {
    JunctionTest::SetUp();
    std::filesystem::create_directories(Folder());
  }
};

TEST_F(Dump, AnEmptyDatabaseGivesTwoFilesOfTheHeaderLine) {
  VrContext().dump_header[0] = 0x1234;
  VrContext().dump_header[1] = 0x56;
  ASSERT_EQ(Dump_database(Folder().string()), 1);
  // A header word takes eight characters with its 0x prefix, so 0x56 becomes 0x000056; a zero word
  // has no prefix and shows as eight zeros.
  const std::string header = "0x00000000:  0x001234 0x000056\n\n\n";
  EXPECT_EQ(Read(Folder() / "dump.va"), header);
  EXPECT_EQ(Read(Folder() / "dump2.va"), header);
  struct stat st {};
  ASSERT_EQ(::stat((Folder() / "dump.va").c_str(), &st), 0);
  // The mask drops the file type bits; what remains must let the owner alone read and write the
  // dump.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Dump, GoesToThePerUserTemporaryFolderByDefault) {
  ASSERT_EQ(Dump_database(), 1);
  EXPECT_EQ(Read(std::filesystem::path(qbase::TempFolder()) / "dump2.va"), "0x00000000:  00000000 00000000\n\n\n");
}

TEST_F(Dump, ASecondFileThatCannotBeCreatedGivesZeroAfterTheFirstsHeader) {
  // A folder that already has the name of the second file makes it impossible to create, whatever
  // rights the user has.
  std::filesystem::create_directories(Folder() / "dump2.va");
  EveryKind(db());
  EXPECT_EQ(Dump_database(Folder().string()), 0);
  // The header stands there without its line ends and no record follows, although the database is
  // full: the records are written only once both files are open.
  EXPECT_EQ(Read(Folder() / "dump.va"), "0x00000000:  00000000 00000000");
}

TEST_F(Dump, EveryKindMatchesTheGoldenTextOnEveryRun) {
  EveryKind(db());
  ASSERT_EQ(Dump_database_of(db().db(), Folder().string()), 1);
  const std::string text = Read(Folder() / "dump.va");
  const std::filesystem::path golden = std::filesystem::path(QUILLARCH_TESTDATA_DIR) / "r2v" / "dump-every-kind.va";
  // With the variable set, the golden file is rewritten from this very run, so the comparison
  // below then passes by itself and the new text has to be read by a person.
  if (std::getenv("QUILLARCH_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << text;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing: tools/r2v/update-dump-golden makes it";
  EXPECT_EQ(text, Read(golden));
  // 22 records in chains, the curve's 3 point blocks, the polyline's 2 members and the
  // crossover's 6 (links, link vector, nodes, link vector again).
  EXPECT_EQ(Blocks(text), 22 + 3 + 2 + 6);

  // The old builder is destroyed before the new one is made, so db() has to be asked for again. A
  // raw pointer value left in the dump would make the two texts differ; labels given in order do
  // not.
  db_.emplace();  // the same database again, at other addresses
  EveryKind(db());
  ASSERT_EQ(Dump_database(Folder().string()), 1);
  EXPECT_EQ(Read(Folder() / "dump.va"), text);
}

TEST_F(Dump, SelectionsTakeOwnedOrUnownedRecords) {
  EveryKind(db());
  ASSERT_EQ(Dump_database(Folder().string(), VrDumpSelection::owned), 1);
  // Four pieces, and the curve (with its point blocks) and the connector of the polyline.
  EXPECT_EQ(Blocks(Read(Folder() / "dump.va")), 6 + 3);
  ASSERT_EQ(Dump_database(Folder().string(), VrDumpSelection::unowned), 1);
  // This comes to 17: sixteen of the 22 records are unowned, one of them is not counted, and the
  // polyline's two members are added. The six extra blocks of the crossover have no place in that
  // sum.
  EXPECT_EQ(Blocks(Read(Folder() / "dump.va")), 22 - 6 - 1 + 2);
  EXPECT_EQ(check_malloc_mem(), 1);
}

}  // namespace
}  // namespace vrtest
