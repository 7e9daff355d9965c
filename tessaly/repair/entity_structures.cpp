// The second half of the entity rule step: version groups, colour and the
// flipped extrusion of one entity, and the repair of a record's data sets as a
// sequence.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "dxf/text.h"
#include "repair/defaults.h"
#include "repair/entity_run.h"
#include "repair/steps.h"
#include "repair/xdata_checks.h"

namespace tessaly {
namespace {

const char* typeName(const Dat& dat) { return datTypeName(dat.type); }
// Can give null, so callers test the result or hand it to a helper that does.
char* F(Dat& dat, int code) { return componentField(dat, code); }
// Lets the common attributes go through the same char pointer helpers as the fields of a
// component.
char* attrField(DxfIntVal& f) { return reinterpret_cast<char*>(&f); }
char* attrField(DxfRealVal& f) { return reinterpret_cast<char*>(&f); }

// Leaves a present group 62 between 0 and 255, or takes it away. The sign goes first and the range
// is tested on the magnitude, so one value can be repaired twice: -300 becomes 300 and then 7, and
// -256 becomes 256 and is then removed. An absent colour is left alone.
void repairColour(EntityRun& run, Dat& dat) {
  char* c = attrField(dat.attr.color);
  if (!present(c)) return;
  int old = fieldInt(c);
  // The magnitude is taken in 64 bits: -2147483648 has no 32-bit absolute value.
  long long value = old;
  if (value < 0) {
    value = -value;
    if (old != std::numeric_limits<int>::min()) {  // its magnitude fits no int: set to 7 below
      setFieldInt(c, static_cast<int>(value));
      run.logOnce(
          EO_COLOUR_NEGATIVE,
          "＊ Gr.62値（色番号）で負値のものは絶対値で修復しました。（%d行目からの要素のGr.62を%dから%dへ、など）",
          dat.line, old, static_cast<int>(value));
    }
  }
  if (value > 256) {
    setFieldInt(c, 7);
    run.logOnce(
        EO_COLOUR_OVER,
        "＊ Gr.62値（色番号）で256を超えるものは7（白）で修復しました。（%d行目からの要素のGr.62が%dだった、など）",
        dat.line, old);
  } else if (value == 256) {
    removeField(c);
    run.logOnce(
        EO_COLOUR_BYLAYER,
        "＊ Gr.62値（色番号）が256（BYLAYER）であるものは、AutoCAD標準では不要ですので削除しました。（%d行目から"
        "の要素のGr.62など）",
        dat.line);
  }
}

// 0 (and the point reset to the default) when the point is the flipped extrusion (0, 0, -1).
int resetFlippedExtrusion(char* p) {
  // A null pointer counts as "not flipped", so the caller changes nothing.
  if (!p) return 1;
  // The three coordinates are separate fields, 10 bytes apart, each with its own present flag.
  char* x = p;
  char* y = p + 10;
  char* z = p + 20;
  // An absent x or y counts as 0, but z must be present: (0, absent, -1.0000001) matches, while a
  // point without z does not.
  if ((present(x) && std::fabs(fieldReal(x)) >= 1e-6) || (present(y) && std::fabs(fieldReal(y)) >= 1e-6) ||
      !present(z) || std::fabs(fieldReal(z) + 1.0) >= 1e-6)
    return 1;
  // The default (0, 0, 1) is stored with the present flag cleared, so later code sees no extrusion
  // group but still reads a valid direction.
  lgcSetDXFVAL_FLT(x, 0.0, fieldFlags(x) & ~DXFVAL_PRESENT);
  lgcSetDXFVAL_FLT(y, 0.0, fieldFlags(y) & ~DXFVAL_PRESENT);
  lgcSetDXFVAL_FLT(z, 1.0, fieldFlags(z) & ~DXFVAL_PRESENT);
  return 0;
}

// A point of the flipped object coordinate system in the default one: x and z negated.
void mirrorPointX(char* p) {
  if (!p) return;
  // y stays as it is: by the DXF arbitrary axis rule, extrusion (0, 0, -1) has its x axis at (-1,
  // 0, 0) and its y axis at (0, 1, 0). So (3, 2, 5) becomes (-3, 2, -5).
  setFieldReal(p, -fieldReal(p));
  setFieldReal(p + 20, -fieldReal(p + 20));
}

// Mirroring reverses the sense of rotation, so start and end also change places to keep the same
// piece of curve. An arc from 30 to 80 degrees becomes 100 to 150; ellipse parameters 0.5 to 2
// become -2 to -0.5. Results are not brought back into 0 to 360: 200 to 300 gives -120 to -20.
void mirrorAngles(Dat& dat) {
  char* s = F(dat, dat.type == DT_ELLIPSE ? 41 : 50);
  char* e = F(dat, dat.type == DT_ELLIPSE ? 42 : 51);
  if (!s || !e) return;
  // Both values are read before either is written, because each new value comes from the other
  // field.
  double start = fieldReal(s), end = fieldReal(e);
  if (dat.type == DT_ELLIPSE) {
    setFieldReal(s, -end);
    setFieldReal(e, -start);
  } else {
    setFieldReal(s, 180.0 - end);
    setFieldReal(e, 180.0 - start);
  }
}

void negate(char* f) {
  if (f) setFieldReal(f, -fieldReal(f));
}
// Also marks the field present, so that a value which had been left out is kept once its sign has
// changed.
void negatePresent(char* f) {
  if (f) setPresentReal(f, -fieldReal(f));
}

// The thickness runs along the extrusion: with the default extrusion it turns round.
void negateThickness(Dat& dat) {
  if (char* t = F(dat, 39); present(t)) negate(t);
}

// Rewrites an entity with extrusion (0, 0, -1) in the default coordinate system. A POLYLINE passes
// its state to its vertices through run.flipped, which lasts until SEQEND, so data sets must come
// here in record order.
void normalizeExtrusion(EntityRun& run, Dat& dat) {
  switch (dat.type) {
    case DT_VERTEX:
      if (run.flipped) {
        // The bulge sign gives the direction of turn, which the mirroring reverses: bulge 1
        // becomes -1.
        negate(F(dat, 42));
        mirrorPointX(F(dat, 10));
      }
      return;
    case DT_SEQEND: run.flipped = false; return;
    case DT_POLYLINE:
    case DT_ARC:
    case DT_CIRCLE:
    case DT_TEXT:
    case DT_ATTDEF:
    case DT_ATTRIB:
    case DT_TRACE:
    case DT_SOLID:
    case DT_INSERT:
    case DT_ELLIPSE:
    case DT_LWPOLYLINE: break;
    // Types not listed must leave here, before the call below resets an extrusion whose
    // coordinates nothing would convert.
    default: return;
  }
  // The test and the reset are one call. Once past this line the extrusion is already the default,
  // so the coordinates must be converted or the entity would appear mirrored.
  if (resetFlippedExtrusion(F(dat, 210)) != 0) return;
  negateThickness(dat);
  switch (dat.type) {
    case DT_POLYLINE: {
      char* g70 = F(dat, 70);
      // In DXF these bits (8, 16, 64) mark 3D polylines, polygon meshes and polyface meshes. Their
      // vertices are in world coordinates, so neither the point nor the following vertices may be
      // mirrored.
      if (present(g70) && (fieldInt(g70) & 0x58)) break;
      mirrorPointX(F(dat, 10));
      run.flipped = true;
      break;
    }
    case DT_ARC:
      mirrorPointX(F(dat, 10));
      mirrorAngles(dat);
      break;
    case DT_CIRCLE: mirrorPointX(F(dat, 10)); break;
    case DT_TEXT:
    case DT_ATTDEF:
    case DT_ATTRIB:
      mirrorPointX(F(dat, 10));
      mirrorPointX(F(dat, 11));
      // A baseline at 30 degrees points to 150 once x is mirrored. The field is marked present
      // because a rotation of 0, which may be left out, becomes 180.
      if (char* r = F(dat, 50)) setPresentReal(r, 180.0 - fieldReal(r));
      break;
    case DT_TRACE:
    case DT_SOLID:
      for (int code : {10, 11, 12, 13}) mirrorPointX(F(dat, code));
      break;
    case DT_INSERT:
      mirrorPointX(F(dat, 10));
      // Mirroring after a turn equals turning the other way after mirroring. The rotation
      // therefore changes sign and the mirror moves into the x scale, while the z scale takes the
      // turned z axis: rotation 30 with scales 1, 1, 1 becomes -30 with -1, 1, -1.
      negate(F(dat, 50));
      negatePresent(F(dat, 41));
      negatePresent(F(dat, 43));
      break;
    // No point is mirrored here: DXF gives an ellipse's centre and major axis in world
    // coordinates, so only the parameters depend on the extrusion.
    case DT_ELLIPSE: mirrorAngles(dat); break;
    case DT_LWPOLYLINE: {
      // The elevation is the z of the flipped system: it turns round as the points' z do.
      negate(F(dat, 38));
      int count = componentCount(dat.component, LWPOLYLINE_VERTEX_COUNT);
      char* v = componentPointer<char>(dat.component, LWPOLYLINE_VERTICES);
      // The vertices lie in one array of the same component, so they are converted at once and
      // run.flipped is not needed. A null array skips the loop whatever the count says.
      for (int i = 0; v && i < count; ++i) {
        negate(v + i * LWPOLYLINE_VERTEX_SIZE);
        negate(v + i * LWPOLYLINE_VERTEX_SIZE + 50);
      }
      break;
    }
    default: break;
  }
}

void ensureLayer(EntityRun& run, int id) {
  // Only two flags exist, and any ID other than SID_LAYER0 uses the one for DEFAULT, so pass only
  // these two IDs. Each flag keeps the layer from being added again during the run.
  bool& done = id == SID_LAYER0 ? run.layer0Ensured : run.defaultEnsured;
  if (done) return;
  repairAddLayer(run.slot, id, id, SID_CONTINUOUS, 7, 1);
  done = true;
}

// The new SEQEND takes the common attributes of its structure's head, and layer DEFAULT if the
// head has none.
void insertSeqend(EntityRun& run, Cts& rec, int position, const CommonAttr& head) {
  CommonAttr attr = head;
  if (!present(attrField(attr.layer))) {
    ensureLayer(run, SID_DEFAULT);
    lgcSetDXFVAL_STR(&attr.layer, SID_DEFAULT, DXFVAL_PRESENT);
  }
  Dat seqend;
  std::memset(&seqend, 0, sizeof seqend);
  lgcSetDatCont(&seqend, 0, 0, 0, DT_SEQEND, &attr, lgcNewComponent(DT_SEQEND, 0), 0, nullptr, nullptr, nullptr,
                nullptr, 0);
  dbInsert(run.slot, 3, &rec, position, &seqend, 1);
  lgcClearDATs(&seqend, 1);
}

// Starting at datCount is allowed and gives 0, so callers may pass the index after the last data
// set.
int runLength(const Cts& rec, int from, int type) {
  int n = 0;
  while (from + n < rec.datCount && rec.dats[from + n].type == type) ++n;
  return n;
}

void structureWalk(EntityRun& run, Cts& rec) {
  int block = -1;
  bool attdefSeen = false;
  // There is no step in the loop header: each case must either move e on or delete the data set at
  // e, whereupon the next one slides into its place. A case doing neither would loop for ever.
  for (int e = 0; e < rec.datCount;) {
    Dat& dat = rec.dats[e];
    switch (dat.type) {
      case DT_POLYLINE: {
        int i = runLength(rec, e + 1, DT_VERTEX);
        int j = e + 1 + i;
        bool seqend = j < rec.datCount && rec.dats[j].type == DT_SEQEND;
        if (i >= 2) {
          if (!seqend) {
            // The attributes and line are copied out first, so nothing is read through dat after
            // the insertion has changed the array.
            CommonAttr head = dat.attr;
            int line = dat.line;
            insertSeqend(run, rec, j, head);
            run.logOnce(EO_SEQ_POLY_NO_SEQEND,
                        "＊ POLYLINE構造でSEQENDが無いものは、SEQENDを追加して修復しました。（%d行目からの構造など）",
                        line);
          }
          // j is the SEQEND in either case, found or just inserted.
          e = j + 1;
        } else {
          run.logOnce(
              EO_SEQ_POLY_SHORT,
              "＊ 頂点数が1個以下のPOLYLINE構造は、不正ですので削除しました。（%d行目からの構造が%d個しか持っていな"
              "い、など）",
              dat.line, i);
          noteDeletion("POLYLINE");
          // Head, vertices and end marker go together: POLYLINE, VERTEX, SEQEND deletes 3.
          // Anything left behind would be met next as a stray.
          dbDelete(run.slot, 3, &rec, e, 1 + i + (seqend ? 1 : 0));
        }
        break;
      }
      case DT_VERTEX: {
        int d = runLength(rec, e, DT_VERTEX);
        run.logOnce(
            EO_SEQ_STRAY_VERTEX,
            "＊ POLYLINE構造の外に現れたVERTEX要素は不正ですので削除しました。（%d行目からの%d個のVERTEX要素、など）",
            dat.line, d);
        for (int k = 0; k < d; ++k) noteDeletion("VERTEX");
        dbDelete(run.slot, 3, &rec, e, d);
        break;
      }
      case DT_SEQEND:
        run.logOnce(EO_SEQ_STRAY_SEQEND,
                    "＊ 単独で現れたSEQEND要素は不正ですので削除しました。（%d行目からの要素など）", dat.line);
        noteDeletion("SEQEND");
        dbDelete(run.slot, 3, &rec, e, 1);
        break;
      case DT_BLOCK:
        block = e;
        attdefSeen = false;
        ++e;
        break;
      case DT_ATTDEF:
        if (block >= 0) attdefSeen = true;
        ++e;
        break;
      case DT_ENDBLK:
        if (block >= 0) {
          // The flag can only be decided here, as an ATTDEF may stand anywhere in the block. The
          // index of the BLOCK is still right, because insertions and deletions since then were
          // all behind it.
          Dat& b = rec.dats[block];
          char* g70 = F(b, 70);
          int flags = g70 ? fieldInt(g70) : 0;
          bool set = present(g70) && (flags & 2);
          if (set && !attdefSeen) {
            setPresentInt(g70, flags & ~2);
            run.logOnce(
                EO_SEQ_BLOCK_BIT_CLEARED,
                "＊ 後続するATTDEFを持たないBLOCK要素で、Gr.70のビット1が0でないものは0に修正しました。（%d行目か"
                "らの要素など）",
                b.line);
          } else if (!set && attdefSeen && g70) {
            setPresentInt(g70, flags | 2);
            run.logOnce(
                EO_SEQ_BLOCK_BIT_SET,
                "＊ 後続するATTDEFを持つBLOCK要素で、Gr.70のビット1が1でないものは1に修正しました。（%d行目からの"
                "要素など）",
                b.line);
          }
        }
        block = -1;
        ++e;
        break;
      case DT_INSERT: {
        int k = runLength(rec, e + 1, DT_ATTRIB);
        int j = e + 1 + k;
        bool seqend = j < rec.datCount && rec.dats[j].type == DT_SEQEND;
        char* g66 = F(dat, 66);
        if (k >= 1 && seqend) {
          if (!present(g66)) {
            setPresentInt(g66, 1);
            run.logOnce(
                EO_SEQ_INSERT_66_ADDED,
                "＊ 後続するATTRIBを持つINSERTで、Gr.66を持たないものには値1で追加しました。（%d行目からのINSERTな"
                "ど）",
                dat.line);
          } else if (fieldInt(g66) != 1) {
            setFieldInt(g66, 1);
            run.logOnce(
                EO_SEQ_INSERT_66_SET,
                "＊ 後続するATTRIBを持つINSERTで、Gr.66が1でないものは1に修正しました。（%d行目からのINSERTなど）",
                dat.line);
          }
          e = j + 1;
        } else if (k >= 1) {
          CommonAttr head = dat.attr;
          int line = dat.line;
          insertSeqend(run, rec, j, head);
          run.logOnce(
              EO_SEQ_INSERT_NO_SEQEND,
              "＊ INSERT-ATTRIB-SEQEND構造でSEQENDが無いものは、SEQENDを追加して修復しました。（%d行目からの構造な"
              "ど）",
              line);
          e = j + 1;
        } else {
          if (seqend) {
            run.logOnce(EO_SEQ_INSERT_SEQEND,
                        "＊ ATTRIBを持たないINSERTに後続しているSEQENDは削除しました。（%d行目からのSEQENDなど）",
                        rec.dats[j].line);
            dbDelete(run.slot, 3, &rec, j, 1);
          }
          // Looked up again, since the deletion above may have changed the array that dat refers
          // to.
          Dat& insert = rec.dats[e];
          if (char* f = F(insert, 66); present(f)) {
            removeField(f);
            run.logOnce(EO_SEQ_INSERT_66_REMOVED,
                        "＊ 後続するATTRIBを持たないINSERTからGr.66を削除しました。（%d行目からのINSERTなど）",
                        insert.line);
          }
          ++e;
        }
        break;
      }
      case DT_ATTRIB: {
        int m = runLength(rec, e, DT_ATTRIB);
        int line = dat.line;
        DbListEntry* list = listEntry(run.slot, run.listKind);
        // The conversion step takes an index, so the record must be an element of this list's own
        // array.
        int record = static_cast<int>(&rec - list->records);
        auto& toText = requireStep(entityStructureSteps().convertAttribToText, "convertAttribToText");
        for (int i = 0; i < m; ++i) toText(run.slot, run.listKind, record, e + i, 0, -1);
        run.logOnce(
            EO_SEQ_STRAY_ATTRIB,
            "＊ INSERTに後続していないATTRIB要素はTEXT要素に変換しました。（%d行目からの%d個のATTRIB要素、など）", line,
            m);
        e += m;
        break;
      }
      default: ++e; break;
    }
  }
}

// Sets a member's space flag from its structure's; true when it changed.
bool takeSpaceFlag(Dat& dat, int flag) {
  // An absent flag counts as 0: a structure with flag 0 leaves it absent, while one with flag 1
  // adds it.
  char* s = attrField(dat.attr.space);
  if (flag == 1) {
    if (present(s) && fieldInt(s) == 1) return false;
    setPresentInt(s, 1);
    return true;
  }
  if (present(s) && fieldInt(s) != 0) {
    setFieldInt(s, 0);
    return true;
  }
  return false;
}

void spaceWalk(Cts& rec) {
  // -1 means no open structure; 0 or 1 is the space flag of its head.
  int poly = -1;
  int insert = -1;
  for (int e = 0; e < rec.datCount; ++e) {
    Dat& dat = rec.dats[e];
    char* s = attrField(dat.attr.space);
    int own = present(s) && fieldInt(s) == 1 ? 1 : 0;
    switch (dat.type) {
      case DT_POLYLINE:
        poly = own;
        insert = -1;
        break;
      case DT_INSERT:
        // Relies on structureWalk having removed group 66 from an INSERT without attributes, so
        // such an INSERT opens no structure.
        if (char* g66 = F(dat, 66); present(g66) && fieldInt(g66) != 0) {
          insert = own;
          poly = -1;
        }
        break;
      case DT_VERTEX:
        if (poly >= 0) takeSpaceFlag(dat, poly);
        break;
      case DT_ATTRIB:
        if (insert >= 0) takeSpaceFlag(dat, insert);
        break;
      case DT_SEQEND: {
        int flag = poly >= 0 ? poly : insert;
        if (flag >= 0 && takeSpaceFlag(dat, flag)) poly = insert = -1;
        break;
      }
      default: break;
    }
  }
}

// Leaves every data set with a present layer, members taking that of their head. Other types do
// not clear head; structureWalk has already dealt with members outside a structure.
void layerWalk(EntityRun& run, Cts& rec) {
  enum Head { NONE, POLY, INSERT };
  Head head = NONE;
  int headLayer = 0;
  bool inBlock = false;
  int blockLayer = 0;
  for (int e = 0; e < rec.datCount; ++e) {
    Dat& dat = rec.dats[e];
    char* layer = attrField(dat.attr.layer);
    bool had = present(layer);
    int own = had ? fieldInt(layer) : (dat.type == DT_BLOCK || dat.type == DT_ATTDEF ? SID_LAYER0 : SID_DEFAULT);
    int decided = own;
    // Set only when a head decides the layer, so it also tells the report below that this is a
    // member.
    const char* member = nullptr;
    switch (dat.type) {
      case DT_POLYLINE:
        head = POLY;
        headLayer = own;
        break;
      case DT_INSERT:
        head = INSERT;
        headLayer = own;
        break;
      case DT_VERTEX:
        if (head == POLY) decided = headLayer, member = "POLYLINE-SEQEND構造のVERTEX";
        break;
      case DT_ATTRIB:
        if (head == INSERT) decided = headLayer, member = "INSERT-ATTRIB-SEQEND構造のATTRIB";
        break;
      case DT_SEQEND:
        if (head == POLY) decided = headLayer, member = "POLYLINE-SEQEND構造のSEQEND";
        if (head == INSERT) decided = headLayer, member = "INSERT-ATTRIB-SEQEND構造のSEQEND";
        head = NONE;
        break;
      case DT_BLOCK:
        inBlock = true;
        blockLayer = own;
        break;
      case DT_ENDBLK:
        if (inBlock) decided = blockLayer, member = "BLOCK-ENDBLK構造のENDBLK";
        inBlock = false;
        break;
      default: break;
    }
    const char* name = strText(decided);
    // Only these two layers are ensured here; other names are not looked up.
    if (std::strcmp(name, "0") == 0 || std::strcmp(name, "DEFAULT") == 0)
      ensureLayer(run, std::strcmp(name, "0") == 0 ? SID_LAYER0 : SID_DEFAULT);
    lgcSetDXFVAL_STR(layer, decided, fieldFlags(layer) | DXFVAL_PRESENT);
    if (!had)
      run.logOnce(
          EO_SEQ_LAYER_ADDED,
          "＊ 画層が必要なのに持っていないDXFデータに対して、画層を追加しました。（%d行目のDXFデータ「%s」など）",
          dat.line, typeName(dat));
    // A layer that was missing has been reported above, and names differing only in case are not
    // reported as a change.
    if (member && had && acadStricmp(strText(own), name) != 0) {
      run.logOnce(EO_SEQ_MEMBER_LAYER,
                  "＞ 対構造の途中の要素の画層を、対構造先頭要素の画層に合わせました。（%d行目、%sなど）", dat.line,
                  member);
      // An attribute shows on its layer; the layer of a vertex or an end marker shows nowhere.
      if (dat.type == DT_ATTRIB)
        noteChange(
            ChangeKind::Repair,
            LogText("%d行目のATTRIB要素の画層「%s」をINSERT要素の画層「%s」に", dat.line, strText(own), name).c_str());
    }
  }
}

}  // namespace

EntityStructureSteps& entityStructureSteps() {
  // One table shared by all callers. Its convertAttribToText must be filled in before a stray
  // ATTRIB is met, because structureWalk requires it then.
  static EntityStructureSteps steps;
  return steps;
}

void finishEntityCheck(EntityRun& run, Dat& dat) {
  if (run.slot == DB_CNV) {
    // Notes a removal only when the group was really present.
    auto drop = [&](char* field, int kind) {
      if (!present(field)) return;
      removeField(field);
      noteVersionGroupRemoval(run, dat, kind);
    };
    if (run.olderGX5) {
      drop(attrField(dat.attr.space), 67);
      dbDeleteXDataAll(&dat);
    } else {
      checkExtendedData(run.slot, dat, run.version);
    }
    if (run.olderR13) {
      drop(attrField(dat.attr.ltscale), 48);
      dbDeleteStruc102All(&dat);
    }
    // Unlike the tests above, this one is for a single version: group 90 goes for older and newer
    // versions alike.
    if (run.version != DXF_R13J) drop(attrField(dat.attr.colorValue), 90);
  } else {
    // Checked on the drawing as read too, not only after conversion: a drawing
    // written without conversion is written from this slot, and extended data
    // with groups before its first application name or with unbalanced braces
    // makes the file unreadable for other programs.
    checkExtendedData(run.slot, dat, run.version);
  }
  int oem = currentSettings().OEMSPEC;
  if ((oem == -1 || oem == 0 || oem == 1) && !run.quiet) repairColour(run, dat);
  // Must run for vertices and SEQEND too, as they use and clear the state left by a flipped
  // POLYLINE.
  normalizeExtrusion(run, dat);
}

void repairSequenceStructures(EntityRun& run, Cts& record) {
  // This walk comes first: the other two rely on the end markers it adds, the strays it removes
  // and the group 66 it corrects.
  structureWalk(run, record);
  spaceWalk(record);
  layerWalk(run, record);
}

}  // namespace tessaly
