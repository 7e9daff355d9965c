/*
 * Checks component layouts, their default values and the helpers that read, change, copy and free
 * them. One table gives an expected field per type and drives the test of sizes, offsets and
 * defaults; a second test goes through the layouts themselves for overlaps. The rest cover single
 * fields, points, copying of data sets, group arrays held in common until the last holder lets go,
 * and lookup of table records. Tests that build data sets give them ownership of their arrays,
 * which are freed when the data set is cleared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "db/components.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

using ComponentsTest = EngineTest;

// For every type with a component: its size here, one field reached by its group
// code with the field's offset, kind, default and flags in mode 0 and mode 1.
struct TypeCase {
  int type, size, code, offset;
  // Kind r is a real; i and s both hold an integer, which for s is a string ID. The default is
  // kept as a double for all three and cast back for i and s.
  char kind;
  double def;
  int flags0, flags1;
};

constexpr TypeCase kTypes[] = {
    {DT_LINE, 100, 11, 40, 'r', 0, 1, 3},
    {DT_POLYLINE, 132, 66, 0, 'i', 1, 1, 3},
    {DT_VERTEX, 100, 42, 50, 'r', 0, 0, 0},
    {DT_ARC, 100, 51, 60, 'r', 0, 1, 3},
    {DT_CIRCLE, 80, 230, 70, 'r', 1.0, 0, 0},
    {DT_TEXT, 170, 40, 40, 'r', 1.0, 0, 2},
    {DT_POINT, 80, 50, 70, 'r', 0, 0, 0},
    {DT_TRACE, 160, 13, 100, 'r', 0, 1, 3},
    {DT_SOLID, 160, 39, 120, 'r', 0, 0, 0},
    {DT_SHAPE, 116, 2, 50, 's', 0, 1, 3},
    {DT_BLOCK, 54, 70, 0, 'i', 64, 0, 2},
    {DT_DIMENSION, 346, 71, 102, 'i', 5, 0, 0},
    {DT_INSERT, 144, 43, 62, 'r', 1.0, 0, 0},
    {DT_ATTDEF, 194, 70, 146, 'i', 0, 1, 3},
    {DT_ATTRIB, 188, 2, 56, 's', 0, 1, 3},
    {DT_3DFACE, 126, 70, 120, 'i', 0, 0, 0},
    {DT_VIEWPORT, 462, 90, 308, 'i', 0, 1, 3},
    {DT_3DLINE, 100, 230, 90, 'r', 1.0, 0, 0},
    {DT_MLINE, 118, 230, 108, 'r', 1.0, 0, 0},
    {DT_RAY, 60, 31, 50, 'r', 0, 0, 0},
    {DT_XLINE, 60, 11, 30, 'r', 0, 1, 3},
    {DT_ELLIPSE, 120, 42, 80, 'r', 0, 1, 3},
    {DT_MTEXT, 180, 3, 98, 's', 0, 1, 3},
    {DT_LEADER, 206, 77, 74, 'i', 7, 0, 0},
    {DT_TOLERANCE, 102, 11, 72, 'r', 1.0, 0, 0},
    {DT_LWPOLYLINE, 84, 210, 54, 'r', 0, 0, 0},
    {DT_ARCALIGNEDTEXT, 270, 330, 264, 's', 0, 1, 3},
    {DT_RTEXT, 86, 40, 58, 'r', 1.0, 0, 2},
    {DT_APPID, 12, 71, 6, 'i', 0, 0, 0},
    {DT_BLOCK_RECORD, 18, 340, 0, 's', 0, 0, 0},
    {DT_DIMSTYLE, 492, 278, 432, 'i', 46, 0, 0},
    {DT_LAYER, 36, 370, 24, 'i', -3, 1, 3},
    {DT_LTYPE, 52, 72, 18, 'i', 65, 1, 3},
    {DT_STYLE, 64, 41, 26, 'r', 0.6, 1, 3},
    {DT_UCS, 154, 22, 76, 'r', 1.0, 1, 3},
    {DT_VIEW, 292, 111, 204, 'r', 1.0, 1, 3},
    {DT_VPORT, 486, 65, 362, 'i', 1, 1, 3},
    {DT_MLINESTYLE, 56, 52, 28, 'r', 90.0, 1, 3},
};

TEST_F(ComponentsTest, EveryTypeHasItsDefaultsAtTheFieldOfEachCode) {
  ASSERT_EQ(std::size(kTypes), 38u);
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(DatTypeNames[c.type]);
    EXPECT_EQ(lgcComponentSize(c.type), c.size);
    int kind = 0;
    // An assertion that stops the test here, since the offset is used below to read raw memory and
    // -1 would point before the component.
    ASSERT_EQ(lgcComponentField(c.type, c.code, &kind), c.offset);
    EXPECT_EQ(kind, c.kind);
    for (int mode : {0, 1}) {
      void* comp = lgcNewComponent(c.type, mode);
      ASSERT_NE(comp, nullptr);
      const char* field = static_cast<const char*>(comp) + c.offset;
      EXPECT_EQ(fieldFlags(field), mode == 0 ? c.flags0 : c.flags1);
      if (c.kind == 'r') {
        EXPECT_DOUBLE_EQ(fieldReal(field), c.def);
      } else {
        EXPECT_EQ(fieldInt(field), static_cast<int>(c.def));
      }
      lgcClearCompoPart(c.type, &comp);
      EXPECT_EQ(comp, nullptr);
    }
  }
}

TEST_F(ComponentsTest, FieldsAndArrayPartsFitTheirComponentWithoutOverlap) {
  for (int type = 0; type < DAT_TYPE_COUNT; ++type) {
    const ComponentLayout* layout = componentLayout(type);
    if (!layout) continue;
    SCOPED_TRACE(DatTypeNames[type]);
    std::vector<std::pair<int, int>> spans;
    // A real takes 10 bytes, value and flags together, and an integer or string ID 6. A 3DLINE's
    // code 230 at offset 90 thus ends exactly at its size of 100.
    for (const ComponentField& f : layout->fields) spans.push_back({f.offset, f.offset + (f.kind == 'r' ? 10 : 6)});
    for (const ComponentArray& a : layout->arrays) {
      // An array part takes a 4 byte count and an 8 byte pointer for each of its parallel arrays.
      spans.push_back({a.countOffset, a.countOffset + 4});
      for (int p = 0; p < a.pointers; ++p) spans.push_back({a.pointerOffsets[p], a.pointerOffsets[p] + 8});
    }
    // Once sorted by start, comparing neighbours is enough to rule out an overlap anywhere. Spans
    // may touch: 0 to 10 and 10 to 20 pass.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_LE(spans[i].second, layout->size);
      if (i > 0) {
        EXPECT_LE(spans[i - 1].second, spans[i].first) << "at " << spans[i].first;
      }
    }
  }
  // Every field the table names is found by its code (MTEXT takes 1 and 3).
  EXPECT_EQ(lgcComponentField(DT_MTEXT, 1, nullptr), 98);
  EXPECT_EQ(lgcComponentField(DT_LINE, 62, nullptr), -1);
  EXPECT_EQ(lgcComponentField(DT_SPLINE, 10, nullptr), -1);
  EXPECT_EQ(lgcComponentSize(DT_SPLINE), 0);
}

TEST_F(ComponentsTest, TypesWithoutComponent) {
  EXPECT_EQ(lgcNewComponent(DT_ENDBLK, 0), nullptr);
  EXPECT_EQ(lgcNewComponent(DT_SPLINE, 0), nullptr);
  // A non-null start value makes the null written by the call visible.
  void* dst = reinterpret_cast<void*>(1);
  EXPECT_EQ(lgcDuplicateCompoPart(DT_SEQEND, &dst, nullptr), -1);
  EXPECT_EQ(dst, nullptr);
  // The return value tells two kinds of type apart: -1 for SEQEND, 0 for SPLINE, though neither
  // has a component.
  EXPECT_EQ(lgcDuplicateCompoPart(DT_SPLINE, &dst, nullptr), 0);
}

TEST_F(ComponentsTest, CommonAttributesByMode) {
  CommonAttr a;
  lgcInitCommonAttr(&a, 0);
  // The unary plus turns a packed field into a temporary, because the macro takes its arguments by
  // reference and a packed field cannot be bound to one.
  EXPECT_EQ(+a.layer.flags, 1);
  EXPECT_EQ(+a.layer.value, 23);
  EXPECT_EQ(+a.linetype.value, 26);
  EXPECT_EQ(+a.linetype.flags, 0);
  EXPECT_EQ(+a.color.value, 256);
  EXPECT_DOUBLE_EQ(+a.ltscale.value, 1.0);
  EXPECT_EQ(+a.lineweight.value, -3);
  lgcInitCommonAttr(&a, 1);
  EXPECT_EQ(+a.layer.flags, 3);
  EXPECT_EQ(+db().defaultCommonAttr.layer.flags, 1);
  EXPECT_EQ(+db().blockCommonAttr.layer.flags, 3);
}

TEST_F(ComponentsTest, ChangingAndSettingFields) {
  DxfIntVal f{DXFVAL_REQUIRED, 5};
  // With a last argument of 1 the change applies to a field that is already present; this one is
  // merely required and keeps 5. With 0 the value goes in regardless, and the present flag is
  // added to the required one.
  lgcChgDXFVAL_INT(&f, 9, 1);
  EXPECT_EQ(+f.value, 5);
  lgcChgDXFVAL_INT(&f, 9, 0);
  EXPECT_EQ(+f.value, 9);
  EXPECT_EQ(+f.flags, DXFVAL_REQUIRED | DXFVAL_PRESENT);
  DxfRealVal r{0, 0};
  lgcChgDXFVAL_FLT(&r, 2.5, 1);
  EXPECT_DOUBLE_EQ(lgcGetDVal(&r, -1), -1);
  lgcSetDXFVAL_FLT(&r, 2.5, DXFVAL_PRESENT);
  EXPECT_DOUBLE_EQ(lgcGetDVal(&r, -1), 2.5);
  // Setting replaces the flags where changing adds to them: with flags 0 the field becomes absent,
  // and the read returns the fallback 7 instead of 23.
  lgcSetDXFVAL_STR(&f, 23, 0);
  EXPECT_EQ(lgcGetStrID(&f, 7), 7);

  DxfIntVal unique{0, 0};
  Grp first = intGroup(62, 3);
  Grp second = intGroup(62, 4);
  EXPECT_EQ(lgcSetUniqueDXFVAL(&unique, &first, GVT_INT16), 1);
  EXPECT_EQ(lgcSetUniqueDXFVAL(&unique, &second, GVT_INT16), 0);
  EXPECT_EQ(+unique.value, 3);
  EXPECT_EQ(lgcGetIVal(&unique, 0), 3);
}

TEST_F(ComponentsTest, VectorsAndPoints) {
  DxfValVec v;
  std::memset(&v, 0, sizeof v);
  EXPECT_EQ(lgcIsExistingDXFVAL_VEC(&v), 0);
  lgcSetDXFVAL_FLT(&v.x, 1, DXFVAL_PRESENT);
  lgcSetDXFVAL_FLT(&v.y, 2, DXFVAL_PRESENT);
  // x and y are enough for a vector to exist; the absent z is then taken from the default, here 5.
  EXPECT_EQ(lgcIsExistingDXFVAL_VEC(&v), 1);
  double def[3] = {0, 0, 5};
  DbPoint3 p = lgcDXFVAL_VEC2Vector3D(&v, def);
  EXPECT_DOUBLE_EQ(p.z, 5);
  EXPECT_DOUBLE_EQ(p.x, 1);
  DbPoint3 fromDefault = lgcDXFVAL_VEC2Vector3D(nullptr, def);
  EXPECT_DOUBLE_EQ(fromDefault.z, 5);
  DbPoint2 q = lgcDXFVAL_VEC2Vector(&v, nullptr);
  EXPECT_DOUBLE_EQ(q.y, 2);
  double xy[2] = {3, 4};
  DxfValVec noZ = lgcVector2DXFVAL_VEC(xy, nullptr);
  EXPECT_EQ(+noZ.z.flags, 0);
  EXPECT_EQ(+noZ.x.flags, DXFVAL_PRESENT);
  double z = 6;
  EXPECT_DOUBLE_EQ(lgcVector2DXFVAL_VEC(xy, &z).z.value, 6);
  // A null point still gives a present z, unlike the null z above.
  DxfValVec zero = lgcVector3D2DXFVAL_VEC(nullptr);
  EXPECT_EQ(+zero.z.flags, DXFVAL_PRESENT);
}

TEST_F(ComponentsTest, DuplicatesOwnTheirArrayPartsAndGroups) {
  // An LWPOLYLINE with two vertices in its array part.
  void* comp = lgcNewComponent(DT_LWPOLYLINE, 1);
  void* vertices = memAllocZero(2 * LWPOLYLINE_VERTEX_SIZE);
  int32_t two = 2;
  std::memcpy(static_cast<char*>(comp) + LWPOLYLINE_VERTEX_COUNT, &two, 4);
  // From here the vertices belong to the component, so the copy has to bring its own array and not
  // this pointer.
  setComponentPointer(comp, LWPOLYLINE_VERTICES, vertices);
  Grp stray = intGroup(10, 1);
  Dat src;
  lgcSetDatCont(&src, 0, 1, 0, DT_LWPOLYLINE, nullptr, comp, 1, duplicateGroups(&stray, 1), nullptr, nullptr, nullptr,
                0);
  Dat copy;
  lgcCopyDATs(&copy, &src, 1);
  EXPECT_NE(copy.component, src.component);
  EXPECT_NE(componentPointer(copy.component, LWPOLYLINE_VERTICES), vertices);
  EXPECT_EQ(componentCount(copy.component, LWPOLYLINE_VERTEX_COUNT), 2);
  EXPECT_EQ(copy.grpCount, 0);  // a type with a component keeps no main groups

  // A type without a component copies its groups.
  Dat spline;
  lgcSetDatCont(&spline, 0, 2, 0, DT_SPLINE, nullptr, nullptr, 1, duplicateGroups(&stray, 1), nullptr, nullptr, nullptr,
                0);
  Dat splineCopy;
  lgcCopyDATs(&splineCopy, &spline, 1);
  ASSERT_EQ(splineCopy.grpCount, 1);
  EXPECT_NE(splineCopy.grps, spline.grps);
  // The structs are copied as they stand, so clearing this array frees what the four data sets
  // own; they must not be cleared again.
  Dat all[] = {src, copy, spline, splineCopy};
  lgcClearDATs(all, 4);
}

// Copies made by shareDats hold their sources' arrays until they let go: more
// arrays than the table's first size, let go of in an order that moves entries
// back along their probe runs, each still found shared until its last holder.
TEST_F(ComponentsTest, SharedGroupArraysLastUntilTheirLastHolder) {
  constexpr int kDats = 3000;
  std::vector<Dat> sources(kDats), copies(kDats);
  for (int i = 0; i < kDats; ++i) {
    // The value i marks the arrays of each source, so that one mixed up with another would show in
    // the check at the end.
    Grp g = intGroup(1000 + i % 70, i);
    GrpPack xdata{1, duplicateGroups(&g, 1)};
    lgcSetDatCont(&sources[i], 0, i, 0, DT_SPLINE, nullptr, nullptr, 1, duplicateGroups(&g, 1), nullptr, &xdata,
                  nullptr, 0);
  }
  shareDats(copies.data(), sources.data(), kDats);
  // Main groups and extended data are separate arrays, so 3000 data sets share 6000.
  EXPECT_EQ(sharedGroupArrays(), 2u * kDats);
  for (int i = 0; i < kDats; ++i) ASSERT_EQ(copies[i].grps, sources[i].grps);

  // Every third copy changes its groups, every other third frees them.
  for (int i = 0; i < kDats; i += 3) {
    ownDatGroups(copies[i]);
    ASSERT_NE(copies[i].grps, sources[i].grps);
    copies[i].grps[0].value.i = -1;
  }
  for (int i = 1; i < kDats; i += 3) lgcClearDATs(&copies[i], 1);
  // Taking ownership and clearing both let go of the two arrays of a copy: 6000 less 2000 less
  // 2000 leaves 2000, those of the last third.
  EXPECT_EQ(sharedGroupArrays(), 2u * (kDats / 3));
  for (int i = 2; i < kDats; i += 3) {
    Grp* before = copies[i].grps;
    ownDatGroups(copies[i]);
    EXPECT_NE(copies[i].grps, before) << i << " is still shared";
  }
  EXPECT_EQ(sharedGroupArrays(), 0u);
  for (int i = 0; i < kDats; ++i) ASSERT_EQ(int{sources[i].grps[0].value.i}, i);
  EXPECT_EQ(sharedGroupsChangedInPlace(), 0);
  lgcClearDATs(sources.data(), kDats);
  lgcClearDATs(copies.data(), kDats);
}

TEST_F(ComponentsTest, TableComponentsByNameAndHandle) {
  createRoot();
  Cts* rec = addRecord(DB_CNV, LK_LAYER, "Walls", DT_LAYER, 0x33);
  rec->dats[0].component = lgcNewComponent(DT_LAYER, 1);
  // The lookup ignores case and returns the record's own component, not a copy.
  EXPECT_EQ(lgcGetTableCompoByName(DB_CNV, LK_LAYER, "walls"), rec->dats[0].component);
  EXPECT_EQ(lgcGetTableCompoByHandle(DB_CNV, LK_LAYER, 0x33, 0), rec->dats[0].component);
  EXPECT_EQ(lgcGetTableCompoByName(DB_CNV, LK_LAYER, nullptr), nullptr);
}

}  // namespace
}  // namespace tessaly::testing
