/*
 * Turns compact layout texts into per-type component layouts, and makes, copies, reads and frees
 * the packed components and group arrays of data sets by them. The layout tables are built on the
 * first look-up and then stay as they are; a new component is a byte copy of its type's ready-made
 * defaults. Group arrays can be held by two data sets at once: a table keyed by array address
 * counts the holders, so freeing first asks the table and changing an array first takes a copy.
 * The extern "C" functions at the end give the same operations, and field access, to callers.
 */
#include "db/components.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/guard.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/textformat.h"
#include "db/model.h"

namespace tessaly {
namespace {

// The layouts in their 32-bit form: "offset:code kind[=default][mark]", where a
// code of "-" means no group fills the field and "1/3" means either code;
// marks: "*" required, "+" given by the engine.
struct LayoutText {
  int type;
  // Size in bytes with 4-byte pointers; buildLayouts adds 4 for each pointer of the type's array
  // part.
  int size;
  // Items are split at single spaces, and offsets are those of the 32-bit form, before widening.
  const char* fields;
};

// A real field takes 10 bytes (2 of flags, 8 of value), an int or string field 6 (2 of flags, 4 of
// value), so offsets step by 10 or 6. In "6:62i=7*" the field stands at byte 6, is filled by group
// 62, is an int, defaults to 7 and is required.
constexpr LayoutText kLayoutTexts[] = {
    {1, 100, "0:39r 10:10r* 20:20r* 30:30r 40:11r* 50:21r* 60:31r 70:210r 80:220r 90:230r=1.0"},
    {20, 100, "0:39r 10:10r* 20:20r* 30:30r 40:11r* 50:21r* 60:31r 70:210r 80:220r 90:230r=1.0"},
    {2, 132,
     "0:66i=1* 6:10r+ 16:20r+ 26:30r+ 36:39r 46:70i 52:40r 62:41r 72:71i 78:72i 84:73i 90:74i 96:75i 102:210r 112:220r "
     "122:230r=1.0"},
    {3, 100, "0:10r* 10:20r* 20:30r 30:40r 40:41r 50:42r 60:70i 66:50r 76:71i 82:72i 88:73i 94:74i"},
    {5, 100, "0:39r 10:10r* 20:20r* 30:30r 40:40r* 50:50r* 60:51r* 70:210r 80:220r 90:230r=1.0"},
    {6, 80, "0:39r 10:10r* 20:20r* 30:30r 40:40r* 50:210r 60:220r 70:230r=1.0"},
    {7, 170,
     "0:39r 10:10r* 20:20r* 30:30r 40:40r=1.0+ 50:1s* 56:50r 66:41r=1.0 76:51r 86:7s 92:71i 98:72i 104:11r 114:21r "
     "124:31r 134:73i 140:210r 150:220r 160:230r=1.0"},
    {8, 80, "0:10r* 10:20r* 20:30r 30:39r 40:210r 50:220r 60:230r=1.0 70:50r"},
    {9, 160,
     "0:39r 10:10r* 20:20r* 30:30r 40:11r* 50:21r* 60:31r 70:12r* 80:22r* 90:32r 100:13r* 110:23r* 120:33r 130:210r "
     "140:220r 150:230r=1.0"},
    {10, 160,
     "0:10r* 10:20r* 20:30r 30:11r* 40:21r* 50:31r 60:12r* 70:22r* 80:32r 90:13r* 100:23r* 110:33r 120:39r 130:210r "
     "140:220r 150:230r=1.0"},
    {11, 116, "0:39r 10:10r* 20:20r* 30:30r 40:40r=1.0* 50:2s* 56:50r 66:41r=1.0 76:51r 86:210r 96:220r 106:230r=1.0"},
    {12, 54, "0:70i=64+ 6:10r+ 16:20r+ 26:30r 36:3s 42:1s 48:4s"},
    {14, 346,
     "0:2s* 6:10r* 16:20r* 26:30r 36:11r 46:21r 56:31r 66:12r 76:22r 86:32r 96:70i 102:71i=5 108:72i=1 114:41r=1.0 "
     "124:42r 134:1s 140:52r 150:53r 160:3s 166:13r 176:23r 186:33r 196:14r 206:24r 216:34r 226:15r 236:25r 246:35r "
     "256:16r 266:26r 276:36r 286:40r 296:50r 306:51r 316:210r 326:220r 336:230r=1.0"},
    {15, 144,
     "0:66i 6:2s* 12:10r* 22:20r* 32:30r 42:41r=1.0 52:42r=1.0 62:43r=1.0 72:50r 82:70i=1 88:71i=1 94:44r 104:45r "
     "114:210r 124:220r 134:230r=1.0"},
    {16, 194,
     "0:39r 10:10r* 20:20r* 30:30r 40:40r=1.0+ 50:1s* 56:50r 66:41r=1.0 76:51r 86:7s 92:71i 98:72i 104:11r 114:21r "
     "124:31r 134:3s* 140:2s* 146:70i* 152:73i 158:74i 164:210r 174:220r 184:230r=1.0"},
    {17, 188,
     "0:39r 10:10r* 20:20r* 30:30r 40:40r=1.0+ 50:1s* 56:2s* 62:70i* 68:50r 78:41r=1.0 88:51r 98:7s 104:71i 110:72i "
     "116:11r 126:21r 136:31r 146:73i 152:74i 158:210r 168:220r 178:230r=1.0"},
    {18, 126, "0:10r* 10:20r* 20:30r 30:11r* 40:21r* 50:31r 60:12r* 70:22r* 80:32r 90:13r* 100:23r* 110:33r 120:70i"},
    {19, 454,
     "0:10r* 10:20r* 20:30r 30:40r=1.0* 40:41r=1.0* 50:68i* 56:69i* 62:12r* 72:22r* 82:-r 92:13r* 102:23r* 112:-r "
     "122:14r* 132:24r* 142:15r* 152:25r* 162:16r* 172:26r* 182:36r* 192:17r* 202:27r* 212:37r* 222:42r* 232:43r* "
     "242:44r* 252:45r* 262:50r* 272:51r* 282:72i* 300:90i* 306:340s* 312:1s* 318:281i* 324:71i=1* 330:74i* 336:110r* "
     "346:120r* 356:130r* 366:111r=1.0* 376:121r* 386:131r* 396:112r* 406:122r=1.0* 416:132r* 426:345s* 432:346s "
     "438:79i* 444:146r*"},
    {21, 114,
     "0:2s* 6:340s* 12:40r* 22:70i* 28:71i=1* 34:72i* 40:73i* 46:10r* 56:20r* 66:30r 84:210r 94:220r 104:230r=1.0"},
    {22, 60, "0:10r* 10:20r* 20:30r 30:11r* 40:21r* 50:31r"},
    {23, 60, "0:10r* 10:20r* 20:30r 30:11r* 40:21r* 50:31r"},
    {24, 120, "0:10r* 10:20r* 20:30r 30:11r* 40:21r* 50:31r 60:40r* 70:41r* 80:42r* 90:210r 100:220r 110:230r=1.0"},
    // MTEXT's reference width (41) and drawing direction (72) are optional
    // here (72 defaults to left to right): other programs leave them out, and
    // such an MTEXT is kept and written back as it came.
    {26, 180,
     "0:10r* 10:20r* 20:30r 30:40r=1.0* 40:41r 50:71i* 56:72i=1 62:73i=1 68:44r=1.0 78:42r 88:43r 98:1/3s* 104:7s "
     "110:50r 120:11r=1.0 130:21r 140:31r 150:210r 160:220r 170:230r=1.0"},
    {27, 202,
     "0:3s* 6:71i 12:72i 18:73i=3 24:74i 30:75i 36:40r 46:41r 56:76i 70:77i=7 76:340s 82:210r 92:220r 102:230r=1.0 "
     "112:211r=1.0 122:221r 132:231r 142:212r=1.0 152:222r 162:232r 172:213r=1.0 182:223r 192:233r"},
    {28, 102, "0:3s 6:10r* 16:20r* 26:30r 36:1s* 42:210r 52:220r 62:230r=1.0 72:11r=1.0 82:21r 92:31r"},
    {38, 80, "0:39r 10:90i* 20:70i* 26:43r 36:38r 50:210r 60:220r 70:230r=1.0"},
    {40, 266,
     "4:92i* 14:1s* 20:2s* 26:3s* 32:7s* 38:10r* 48:20r* 58:30r 68:40r* 78:41r* 88:42r* 98:43r* 108:44r* 118:45r* "
     "128:46r* 138:50r* 148:51r* 158:70i* 164:71i=1* 170:72i=1* 176:73i=1* 182:74i* 188:75i* 194:76i* 200:77i* "
     "206:78i* 212:79i=1* 218:90i* 224:210r 234:220r 244:230r=1.0 254:280i* 260:330s*"},
    {41, 82, "4:92i* 14:10r* 24:20r* 34:30r 44:50r 54:40r=1.0+ 64:7s 70:70i* 76:1s*"},
    {44, 12, "0:70i* 6:71i"},
    {45, 14, "0:340s"},
    {46, 492,
     "0:70i* 6:3s 12:4s 18:5s 24:6s 30:7s 36:40r=1.0 46:41r=0.18 56:42r=0.0625 66:43r=0.38 76:44r=0.18 86:45r 96:46r "
     "106:47r 116:48r 126:140r=0.18 136:141r=0.09 146:142r 156:143r=25.4 166:144r=1.0 176:145r 186:146r=1.0 "
     "196:147r=0.09 206:71i 212:72i 218:73i=1 224:74i=1 230:75i 236:76i 242:77i 248:78i 254:170i 260:171i=2 266:172i "
     "272:173i 278:174i 284:175i 290:176i 296:177i 302:178i 308:270i=2 314:271i=4 320:272i=4 326:273i=2 332:274i=2 "
     "338:340s 344:275i 350:280i 356:281i 362:282i 368:283i=1 374:284i 380:285i 386:286i 392:287i=3 398:288i 404:179i "
     "410:148r 420:79i 426:289i=3 432:278i=46 438:276i 444:277i=2 450:371i=-2 456:372i=-2 462:279i 468:341s 474:342s "
     "480:343s 486:344s"},
    {48, 36, "0:70i* 6:62i=7* 12:6s* 18:290i=1* 24:370i=-3* 30:390s*"},
    {49, 48, "6:70i* 12:3s* 18:72i=65* 24:73i* 30:40r*"},
    {50, 64, "0:70i* 6:40r* 16:42r=3.0* 26:41r=0.6* 36:50r* 46:71i* 52:3s* 58:4s*"},
    {51, 154,
     "0:70i* 6:10r 16:20r 26:30r 36:11r=1.0 46:21r 56:31r 66:12r* 76:22r=1.0* 86:32r* 96:79i* 102:146r* 112:346s "
     "118:71i* 124:13r* 134:23r* 144:33r*"},
    {52, 292,
     "0:70i* 6:40r* 16:10r* 26:20r* 36:-r 46:41r 56:11r 66:21r 76:31r 86:12r 96:22r 106:32r 116:42r 126:43r 136:44r "
     "146:50r 156:71i 162:281i* 168:72i=1* 174:110r* 184:120r* 194:130r* 204:111r=1.0* 214:121r* 224:131r* 234:112r* "
     "244:122r=1.0* 254:132r* 264:345s* 270:346s 276:79i* 282:146r*"},
    {53, 486,
     "0:70i* 6:10r* 16:20r* 26:-r 36:11r* 46:21r* 56:-r 66:12r* 76:22r* 86:-r 96:13r* 106:23r* 116:-r 126:14r* "
     "136:24r* 146:15r* 156:25r* 166:16r* 176:26r* 186:36r* 196:17r* 206:27r* 216:37r* 226:40r* 236:41r* 246:42r* "
     "256:43r* 266:44r* 276:50r* 286:51r* 296:71i* 302:72i* 308:73i* 314:74i* 320:75i* 326:76i* 332:77i* 338:78i* "
     "344:68i 350:69i 356:281i* 362:65i=1* 368:110r* 378:120r* 388:130r* 398:111r=1.0* 408:121r* 418:131r* 428:112r* "
     "438:122r=1.0* 448:132r* 458:79i* 464:146r* 474:345s* 480:346s"},
    {56, 52, "0:70i* 6:3s* 12:62i=256* 18:51r=90.0* 28:52r=90.0* 38:71i*"},
};

// Array parts in their 32-bit form: count offset, pointer offsets, element sizes.
struct ArrayText {
  int type;
  int countOffset;
  // An unused second entry has pointer offset 0 and element size 0; the size, not the offset,
  // tells that it is unused.
  int pointers[2];
  int elementSizes[2];
};

// In each row the count stands before its pointers, so widening never moves the count itself.
constexpr ArrayText kArrayTexts[] = {
    {DT_VIEWPORT, 288, {292, 296}, {6, 6}},  {DT_MLINE, 76, {80, 0}, {22, 0}},
    {DT_LEADER, 62, {66, 0}, {30, 0}},       {DT_LWPOLYLINE, 16, {46, 0}, {60, 0}},
    {DT_ARCALIGNEDTEXT, 0, {10, 0}, {6, 0}}, {DT_RTEXT, 0, {10, 0}, {6, 0}},
    {DT_BLOCK_RECORD, 6, {10, 0}, {22, 0}},  {DT_LTYPE, 40, {44, 0}, {22, 0}},
    {DT_MLINESTYLE, 44, {48, 0}, {22, 0}},
};

// The spans in layouts point into the vectors of fields and arrays, so those must not grow, and
// the struct must not be copied elsewhere, once buildLayouts has filled it.
struct Layouts {
  std::vector<ComponentField> fields[DAT_TYPE_COUNT];
  std::vector<ComponentArray> arrays[DAT_TYPE_COUNT];
  ComponentLayout layouts[DAT_TYPE_COUNT];
  // Tells a type that has a layout text from one whose entries are merely empty.
  bool present[DAT_TYPE_COUNT] = {};
  // A new component's bytes by type, for mode 1 and for the other modes: the
  // defaults on zeros, copied whole instead of set field by field.
  std::vector<char> fresh[2][DAT_TYPE_COUNT];
};

// Every pointer is 8 bytes here instead of 4: a field moves 4 bytes per pointer
// that stands before it.
int widen(const ArrayText* array, int offset) {
  if (!array) return offset;
  int shift = 0;
  // The size test keeps an unused entry, whose offset is 0, from shifting every later field. The
  // comparison is strict, so a pointer does not move itself: with pointers at 292 and 296, offset
  // 292 stays and 296 becomes 300.
  for (int p = 0; p < 2; ++p)
    if (array->elementSizes[p] && array->pointers[p] < offset) shift += 4;
  return offset + shift;
}

// Reads one item from left to right: offset, code or "-", an optional second code, the kind
// letter, an optional default and an optional mark. "98:1/3s*" gives code 1, altCode 3, kind 's'
// and Required.
ComponentField parseField(const std::string& item, const ArrayText* array) {
  ComponentField f{};
  std::size_t colon = item.find(':');
  // atoi stops at the colon, so the whole item can be passed.
  f.offset = widen(array, std::atoi(item.c_str()));
  std::size_t pos = colon + 1;
  f.code = -1;
  f.altCode = -1;
  if (item[pos] == '-') {
    ++pos;
  } else {
    char* end = nullptr;
    f.code = static_cast<int>(std::strtol(item.c_str() + pos, &end, 10));
    pos = static_cast<std::size_t>(end - item.c_str());
    if (item[pos] == '/') {
      f.altCode = static_cast<int>(std::strtol(item.c_str() + pos + 1, &end, 10));
      pos = static_cast<std::size_t>(end - item.c_str());
    }
  }
  // The letter is stored as it stands and later compared with FIELD_REAL, so the texts must use
  // the very characters of the FIELD_ constants.
  f.kind = item[pos++];
  // Without "=", defValue keeps the 0 it got from the empty initialiser.
  if (pos < item.size() && item[pos] == '=') {
    char* end = nullptr;
    f.defValue = std::strtod(item.c_str() + pos + 1, &end);
    pos = static_cast<std::size_t>(end - item.c_str());
  }
  // Any trailing character other than "*" counts as EngineGiven, so a new mark needs its own test
  // here.
  f.mark = pos >= item.size() ? FieldMark::Optional : item[pos] == '*' ? FieldMark::Required : FieldMark::EngineGiven;
  return f;
}

void setDefault(void* base, const ComponentField& f, int mode);

// Expects an empty table. Fields must be parsed before the layout entry is made, and the layout's
// size known before the default bytes are laid out.
void buildLayouts(Layouts& table) {
  for (const LayoutText& text : kLayoutTexts) {
    const ArrayText* array = nullptr;
    for (const ArrayText& a : kArrayTexts)
      if (a.type == text.type) array = &a;
    std::vector<ComponentField>& fields = table.fields[text.type];
    std::string all = text.fields;
    for (std::size_t start = 0; start < all.size();) {
      std::size_t end = all.find(' ', start);
      // For the last item end becomes the text's length, so start moves past it and the loop ends.
      if (end == std::string::npos) end = all.size();
      fields.push_back(parseField(all.substr(start, end - start), array));
      start = end + 1;
    }
    int size = text.size;
    if (array) {
      ComponentArray a{};
      a.countOffset = widen(array, array->countOffset);
      for (int p = 0; p < 2; ++p) {
        if (!array->elementSizes[p]) continue;
        // a.pointers serves as the next free index, so the pointers in use are packed at the front
        // and later loops can run up to a.pointers.
        a.pointerOffsets[a.pointers] = widen(array, array->pointers[p]);
        a.elementSizes[a.pointers] = array->elementSizes[p];
        ++a.pointers;
        size += 4;
      }
      table.arrays[text.type].push_back(a);
    }
    // The spans are taken only now, when both vectors have their final contents; a later push_back
    // could leave them dangling.
    table.layouts[text.type] = {text.type, size, table.fields[text.type], table.arrays[text.type]};
    table.present[text.type] = true;
    for (int mode = 0; mode < 2; ++mode) {
      std::vector<char>& bytes = table.fresh[mode][text.type];
      // Bytes that no field covers, such as array counts and pointers, stay zero, so a new
      // component starts with empty arrays.
      bytes.assign(static_cast<std::size_t>(size), 0);
      for (const ComponentField& f : table.fields[text.type]) setDefault(bytes.data(), f, mode);
    }
  }
}

// Built once, on first use (a static's guarded initialisation, cheaper than a
// call_once at each of the millions of look-ups). The building stays out of
// line, so that a look-up is the guard's test and a load.
[[gnu::noinline, gnu::cold]] const Layouts* builtLayouts() {
  static Layouts table;
  // Must run once only: a second run would append every field and array again. layouts() sees to
  // that by calling this function just from its static's initialiser.
  buildLayouts(table);
  return &table;
}

const Layouts& layouts() {
  static const Layouts* const table = builtLayouts();
  return *table;
}

// Mode 1 adds 2 to the flags of Required and EngineGiven fields. An Optional field gets 0 in both
// modes, so although its default value is stored, the lgcGet functions return the caller's default
// until the field is marked present.
int16_t flagsFor(FieldMark mark, int mode) {
  switch (mark) {
    case FieldMark::Required: return mode == 1 ? 3 : 1;
    case FieldMark::EngineGiven: return mode == 1 ? 2 : 0;
    default: return 0;
  }
}

// The flags fill bytes 0 and 1 of a field and the value starts at byte 2. Strings are held as
// int32 IDs, so every kind but FIELD_REAL takes the int branch; a real written to a 6-byte field
// would run into its neighbour.
void setDefault(void* base, const ComponentField& f, int mode) {
  char* field = static_cast<char*>(base) + f.offset;
  setFieldFlags(field, flagsFor(f.mark, mode));
  if (f.kind == FIELD_REAL)
    setFieldReal(field, f.defValue);
  else
    setFieldInt(field, static_cast<int32_t>(f.defValue));
}

}  // namespace

// The result points into the static table, so callers may keep it but must not free it.
const ComponentLayout* componentLayout(int type) {
  if (type < 0 || type >= DAT_TYPE_COUNT) return nullptr;
  const Layouts& t = layouts();
  return t.present[type] ? &t.layouts[type] : nullptr;
}

namespace {

// Memory for components, their arrays and copied groups. The callers here overwrite the whole
// block at once, and blocks from either source are later given to memFree. The alignment matters
// only to the arena, and duplicateGroups passes that of Grp.
void* componentBlock(std::size_t size, std::size_t align = alignof(void*)) {
  // A job makes and copies components by the million: they come from the
  // component arena, whose chunks cost one page fault per huge page. A caller's
  // thread may run beside a job, and the arena serves one thread at a time.
  return onJobThread() ? arenaAlloc(kComponentArena, size, align) : memAllocZero(size);
}

}  // namespace

void* newComponent(int type, int mode) {
  if (type < 0 || type >= DAT_TYPE_COUNT) return nullptr;
  const Layouts& t = layouts();
  if (!t.present[type]) return nullptr;
  // Any mode other than 1 means mode 0. The sizes were widened when the bytes were built, so the
  // vector's length is the component's size.
  const std::vector<char>& fresh = t.fresh[mode == 1 ? 1 : 0][type];
  void* component = componentBlock(fresh.size());
  std::memcpy(component, fresh.data(), fresh.size());
  return component;
}

// The layout must be one that componentLayout returned: its type picks the default bytes and its
// size says how many are copied.
void setComponentDefaults(void* component, const ComponentLayout& layout, int mode) {
  // The type's defaults over zeros, made once: a copy is what setting each field gives.
  std::memcpy(component, layouts().fresh[mode == 1 ? 1 : 0][layout.type].data(), static_cast<std::size_t>(layout.size));
}

// Returns null for empty input, so a caller must then set its own count to 0, as copyGrpPack and
// lgcDuplicateCompoFull do.
Grp* duplicateGroups(const Grp* grps, int n) {
  if (!grps || n <= 0) return nullptr;
  // A copied data set's groups live as long as its component: the same arena,
  // rather than a heap block each (the copy of a drawing copies millions).
  Grp* copy = static_cast<Grp*>(componentBlock(sizeof(Grp) * static_cast<std::size_t>(n), alignof(Grp)));
  std::memcpy(copy, grps, sizeof(Grp) * n);
  return copy;
}

GrpPack copyGrpPack(const GrpPack& pack) {
  GrpPack copy{};
  copy.count = pack.count;
  copy.grps = pack.count > 0 ? duplicateGroups(pack.grps, pack.count) : nullptr;
  // Keeps a pack consistent: no array means a count of 0, even if the source claimed groups
  // without having an array.
  if (!copy.grps) copy.count = 0;
  return copy;
}

// Goes through freeGroups, so a shared array merely loses one holder. Clearing the pointer
// matters, since a second call with it would give up a share that belongs to the other holder.
void freeGrpPack(GrpPack& pack) {
  freeGroups(pack.grps);
  pack.grps = nullptr;
  pack.count = 0;
}

namespace {

// The shared arrays: an open-addressing table by address (linear probing),
// allocated only while anything is shared.
struct SharedArray {
  const Grp* grps;  // null for a free entry
  // At least 2 while the entry exists; at 1 the entry is erased and the remaining holder owns the
  // array outright.
  int32_t holders;
  // The length at the first sharing; it is read by the checksum test alone.
  int32_t count;
#ifndef NDEBUG
  uint64_t sum;  // the groups' bytes as shared
#endif
};

struct SharedTable {
  SharedArray* entries = nullptr;
  // At most half the entries are in use, so each probe meets a free entry and ends.
  std::size_t capacity = 0;  // a power of two
  std::size_t size = 0;
  // Kept when the table is freed, so it counts over all sharings.
  int changedInPlace = 0;
};

SharedTable gShared;

std::size_t homeOf(const Grp* grps, std::size_t capacity) {
  // An aligned address has zero low bits, and so does its product, so the index comes from higher
  // up: bits 20 to 29 for a capacity of 1024. The mask works only because the capacity is a power
  // of two.
  return static_cast<std::size_t>((reinterpret_cast<uintptr_t>(grps) * 0x9E3779B97F4A7C15ull) >> 20) & (capacity - 1);
}

#ifndef NDEBUG
// Xors in each byte and multiplies by an odd number, as FNV-1a does, so a change to any single
// byte gives a different sum.
uint64_t sumOf(const Grp* grps, int count) {
  uint64_t h = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(grps);
  for (std::size_t i = 0; i < sizeof(Grp) * static_cast<std::size_t>(count); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}
#endif

SharedArray* findShared(const Grp* grps) {
  // The size test must come first: with no table, entries is null and the mask below would be
  // meaningless.
  if (gShared.size == 0 || !grps) return nullptr;
  const std::size_t mask = gShared.capacity - 1;
  for (std::size_t i = homeOf(grps, gShared.capacity);; i = (i + 1) & mask) {
    SharedArray& e = gShared.entries[i];
    if (e.grps == grps) return &e;
    if (!e.grps) return nullptr;
  }
}

// Does not look for an equal address or touch the size: the caller makes sure that the array is
// not in the table yet and that a free entry exists.
void placeShared(SharedArray* entries, std::size_t capacity, const SharedArray& entry) {
  for (std::size_t i = homeOf(entry.grps, capacity);; i = (i + 1) & (capacity - 1))
    if (!entries[i].grps) {
      entries[i] = entry;
      return;
    }
}

// One more holder of grps (two when it was not shared yet).
void addShare(const Grp* grps, int count) {
  if (SharedArray* e = findShared(grps)) {
    ++e->holders;
    return;
  }
  // Doubles the table before it would be more than half full: at 1024 the 512th array still fits
  // (512 * 2 = 1024), and the 513th (1026) moves everything to 2048. The first array starts the
  // table at 1024.
  if ((gShared.size + 1) * 2 > gShared.capacity) {
    const std::size_t capacity = gShared.capacity ? gShared.capacity * 2 : 1024;
    // Relies on the new entries coming zeroed, since a null grps is what marks an entry as free.
    SharedArray* entries = memAllocArray<SharedArray>(capacity);
    // Entries are placed afresh, not copied across, because homeOf depends on the capacity.
    for (std::size_t i = 0; i < gShared.capacity; ++i)
      if (gShared.entries[i].grps) placeShared(entries, capacity, gShared.entries[i]);
    memFree(gShared.entries);
    gShared.entries = entries;
    gShared.capacity = capacity;
  }
  SharedArray entry{};
  entry.grps = grps;
  entry.holders = 2;
  entry.count = count;
#ifndef NDEBUG
  entry.sum = sumOf(grps, count);
#endif
  placeShared(gShared.entries, gShared.capacity, entry);
  ++gShared.size;
}

// Removes an entry, moving back the entries of its probe run that may take its place.
void eraseShared(SharedArray* entry) {
  const std::size_t mask = gShared.capacity - 1;
  std::size_t hole = static_cast<std::size_t>(entry - gShared.entries);
  gShared.entries[hole].grps = nullptr;
  // Just emptying the entry would hide those behind it, since findShared stops at the first free
  // one. Say homes 5, 5 and 6 sit at 5, 6 and 7: erasing 5 moves the entry at 6 to 5, then the one
  // at 7 to 6, and 7 ends up free.
  for (std::size_t j = (hole + 1) & mask; gShared.entries[j].grps; j = (j + 1) & mask) {
    // An entry whose home lies after the hole must stay, as a probe starting at its home would
    // never reach the hole. With the hole at 5, an entry at 7 with home 7 stays. When the hole is
    // greater than j, the run has wrapped round the table's end and the test is split in two.
    const std::size_t home = homeOf(gShared.entries[j].grps, gShared.capacity);
    // The entry at j may fill the hole when its home is not within (hole, j].
    const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (between) continue;
    gShared.entries[hole] = gShared.entries[j];
    gShared.entries[j].grps = nullptr;
    hole = j;
  }
  // With the last entry gone the table is freed too, which makes the size tests elsewhere a quick
  // way out while nothing is shared.
  if (--gShared.size == 0) {
    memFree(gShared.entries);
    gShared = SharedTable{nullptr, 0, 0, gShared.changedInPlace};
  }
}

// Lets go of one holder's share: true when the array was shared (another holder
// keeps it), false when the caller owns it alone.
bool releaseShare(const Grp* grps) {
  SharedArray* e = findShared(grps);
  if (!e) return false;
#ifndef NDEBUG
  // Compares the bytes with the sum taken at the first sharing, each time a holder lets go, so a
  // write by either holder in between shows up.
  if (sumOf(e->grps, e->count) != e->sum) {
    ++gShared.changedInPlace;
    dbTraceHook("a shared group array was changed in place.");
  }
#endif
  // With two holders the first release erases the entry; the other holder's later freeGroups then
  // finds none and frees the memory. The erasure may free the table or refill the slot, so e must
  // not be used afterwards.
  if (--e->holders == 1) eraseShared(e);
  return true;
}

// Returns the same address, now counted for one more holder, or null when there is nothing to
// share; sharePack and shareDats then set the count to 0.
Grp* shareGroups(Grp* grps, int count) {
  if (!grps || count <= 0) return nullptr;
  addShare(grps, count);
  return grps;
}

GrpPack sharePack(const GrpPack& pack) {
  GrpPack copy{};
  copy.grps = shareGroups(pack.grps, pack.count);
  copy.count = copy.grps ? pack.count : 0;
  return copy;
}

}  // namespace

void freeGroups(Grp* grps) {
  // releaseShare answers false for an array that is not in the table, which means the caller is
  // its sole owner and the memory can go.
  if (grps && !releaseShare(grps)) memFree(grps);
}

// Replaces the caller's pointer, so pointers into the array taken before the call still lead to
// the other holder's groups and must be fetched again before writing.
void ownGroups(Grp*& grps, int count) {
  if (gShared.size == 0 || !findShared(grps)) return;
  // The copy is made before the share is given up, so if the allocation throws, the holder still
  // has its array and is still counted.
  Grp* copy = duplicateGroups(grps, count);
  releaseShare(grps);
  grps = copy;
}

void ownGrpPack(GrpPack& pack) {
  ownGroups(pack.grps, pack.count);
  // A shared array held with a count of 0 or less yields no copy, so the count must follow the
  // pointer to empty.
  if (!pack.grps) pack.count = 0;
}

void ownDatGroups(Dat& dat) {
  if (gShared.size == 0) return;
  ownGroups(dat.grps, dat.grpCount);
  if (!dat.grps) dat.grpCount = 0;
  ownGrpPack(dat.struc102);
  ownGrpPack(dat.xdata);
  ownGrpPack(dat.unmapped);
}

// Overwrites dst without freeing what it held. Components are really copied, through
// lgcDuplicateCompoPart; only the four group arrays are shared.
void shareDats(Dat* dst, const Dat* src, int n) {
  int i = 0;
  try {
    for (; i < n; ++i) {
      Dat& to = dst[i];
      const Dat& from = src[i];
      to = from;
      to.component = nullptr;
      to.grps = nullptr;
      to.grpCount = 0;
      // As lgcDuplicateCompoFull: the main groups go along only where no component does.
      const int copied = lgcDuplicateCompoPart(from.type, &to.component, from.component);
      // A result of 0 means that no component was copied, so the groups are the only place the
      // values remain; the same holds when the source has no component.
      if (copied == 0 || !from.component) {
        to.grps = shareGroups(from.grps, from.grpCount);
        to.grpCount = to.grps ? from.grpCount : 0;
      }
      to.struc102 = sharePack(from.struc102);
      to.xdata = sharePack(from.xdata);
      to.unmapped = sharePack(from.unmapped);
    }
  } catch (...) {
    // Clears elements 0 to i - 1 only. Element i may still hold the source's pack pointers from
    // the plain assignment, with no share counted for them, so clearing it could free arrays the
    // source still uses.
    lgcClearDATs(dst, i);  // the copies made so far let go of their shares
    throw;
  }
}

void settleSharedGroups() {
  if (gShared.size == 0) return;
  // The converted slot goes first, so its data sets take the copies and the read drawing keeps the
  // original arrays. For arrays held by one data set in each slot, the table is then empty and the
  // size tests skip the second slot.
  for (int slot : {DB_CNV, DB_ORG}) {
    const DbRoot& root = rootOf(slot);
    for (int k = 0; root.lists && k < root.listCount && gShared.size; ++k)
      for (int r = 0; root.lists[k].records && r < root.lists[k].count && gShared.size; ++r) {
        Cts& rec = root.lists[k].records[r];
        for (int d = 0; rec.dats && d < rec.datCount; ++d) ownDatGroups(rec.dats[d]);
      }
  }
}

std::size_t sharedGroupArrays() { return gShared.size; }
int sharedGroupsChangedInPlace() { return gShared.changedInPlace; }

}  // namespace tessaly

using namespace tessaly;

extern "C" {

// Gives the size with 8-byte pointers, or 0 for a type without a component.
int lgcComponentSize(int type) {
  const ComponentLayout* layout = componentLayout(type);
  return layout ? layout->size : 0;
}

// The offset returned is that of the field's flags; its value starts 2 bytes later. MTEXT's codes
// 1 and 3 give the same offset through altCode. When nothing matches, the result is -1 and kind is
// left untouched.
int lgcComponentField(int type, int code, int* kind) {
  const ComponentLayout* layout = componentLayout(type);
  if (!layout) return -1;
  for (const ComponentField& f : layout->fields) {
    if (f.code == -1 || (f.code != code && f.altCode != code)) continue;
    if (kind) *kind = f.kind;
    return f.offset;
  }
  return -1;
}

void* lgcNewComponent(int type, int mode) {
  return guarded<void*>(nullptr, [&] { return newComponent(type, mode); });
}

// Returns 1 for a copy made, 0 for none, and -1 for SEQEND and ENDBLK, which are turned away
// before their layout is looked up. *dst is cleared at the start and set only once the copy is
// complete, so a half-made copy is not handed out.
int lgcDuplicateCompoPart(int type, void** dst, const void* src) {
  return guarded(0, [&] {
    if (!dst) return 0;
    *dst = nullptr;
    if (type == DT_SEQEND || type == DT_ENDBLK) return -1;
    const ComponentLayout* layout = componentLayout(type);
    if (!layout || !src) return 0;
    void* copy = componentBlock(layout->size);
    std::memcpy(copy, src, layout->size);
    for (const ComponentArray& a : layout->arrays) {
      int count = componentCount(src, a.countOffset);
      // The byte copy also took over the source's array pointers. They are cleared first, so that
      // an array skipped below stays null instead of belonging to two components and being freed
      // twice.
      for (int p = 0; p < a.pointers; ++p) setComponentPointer(copy, a.pointerOffsets[p], nullptr);
      for (int p = 0; p < a.pointers; ++p) {
        const void* from = componentPointer<const void>(src, a.pointerOffsets[p]);
        if (!from || count <= 0) continue;
        void* to = componentBlock(static_cast<std::size_t>(count) * a.elementSizes[p]);
        std::memcpy(to, from, static_cast<std::size_t>(count) * a.elementSizes[p]);
        setComponentPointer(copy, a.pointerOffsets[p], to);
      }
    }
    *dst = copy;
    return 1;
  });
}

// Clears the caller's pointer as well, so a repeated call does nothing. For a type without a
// layout only the block itself is freed.
void lgcClearCompoPart(int type, void** component) {
  if (!component || !*component) return;
  if (const ComponentLayout* layout = componentLayout(type)) {
    // The arrays go first, because their addresses are stored inside the component.
    for (const ComponentArray& a : layout->arrays)
      for (int p = 0; p < a.pointers; ++p) memFree(componentPointer<void>(*component, a.pointerOffsets[p]));
  }
  memFree(*component);
  *component = nullptr;
}

// Leaves the data set's three packs (struc102, xdata, unmapped) alone; they have to be freed
// separately.
void lgcClearCompoFull(Dat* dat) {
  if (!dat) return;
  lgcClearCompoPart(dat->type, &dat->component);
  freeGroups(dat->grps);
  dat->grps = nullptr;
  dat->grpCount = 0;
}

// A data set whose component has not been built yet still holds its values as
// groups, so its groups are copied whatever its type.
void lgcDuplicateCompoFull(Dat* dst, const Dat* src) {
  guardedVoid([&] {
    if (!dst || !src) return;
    int result = lgcDuplicateCompoPart(src->type, &dst->component, src->component);
    Grp* grps = nullptr;
    int count = 0;
    // Tests the source's component as well as the result: a SEQEND without a component gives -1,
    // not 0, and its groups must still be copied.
    if (result == 0 || !src->component) {
      grps = duplicateGroups(src->grps, src->grpCount);
      count = grps ? src->grpCount : 0;
    }
    // The old pointer is overwritten, not freed, so dst must not own groups at this point.
    dst->grps = grps;
    dst->grpCount = count;
  });
}

void lgcInitCommonAttr(CommonAttr* attr, int mode) {
  if (!attr) return;
  std::memset(attr, 0, sizeof *attr);
  // Only the layer gets flags. The other attributes hold default values but do not count as
  // present, so lgcGetIVal and lgcGetDVal return the caller's default for them.
  setFieldFlags(&attr->layer, mode == 1 ? 3 : 1);
  setFieldInt(&attr->layer, SID_LAYER0);
  setFieldInt(&attr->linetype, SID_BYLAYER);
  setFieldInt(&attr->color, 256);
  setFieldReal(&attr->ltscale, 1.0);
  setFieldInt(&attr->lineweight, -3);
}

// Replaces the whole flags word, unlike lgcChgDXFVAL_INT, which adds the present flag and keeps
// the rest.
void lgcSetDXFVAL_INT(void* field, int32_t value, int flags) {
  if (!field) return;
  setFieldFlags(field, static_cast<int16_t>(flags));
  setFieldInt(field, value);
}

void lgcSetDXFVAL_STR(void* field, int32_t value, int flags) { lgcSetDXFVAL_INT(field, value, flags); }

void lgcSetDXFVAL_FLT(void* field, double value, int flags) {
  if (!field) return;
  setFieldFlags(field, static_cast<int16_t>(flags));
  setFieldReal(field, value);
}

// In mode 1 a field that is not present is left as it is; in other modes it is set and becomes
// present.
void lgcChgDXFVAL_INT(void* field, int32_t value, int mode) {
  if (!field || (mode == 1 && !fieldPresent(field))) return;
  changeFieldInt(field, value);
}

void lgcChgDXFVAL_STR(void* field, int32_t value, int mode) { lgcChgDXFVAL_INT(field, value, mode); }

void lgcChgDXFVAL_FLT(void* field, double value, int mode) {
  if (!field || (mode == 1 && !fieldPresent(field))) return;
  changeFieldReal(field, value);
}

// The first group to fill a field wins: a later one for the same field is dropped and gives 0.
// valueKind must suit the field, since GVT_REAL writes 8 bytes where an int or string field has
// room for 4.
int lgcSetUniqueDXFVAL(void* field, const Grp* grp, int valueKind) {
  if (!field || !grp) return 0;
  if (fieldPresent(field)) {
    // The flag is kept in the database state, so one message, naming the first duplicate's line
    // and code, stands for all later ones.
    bool& reported = db().onceFlags[ONCE_DUPLICATE_GROUP];
    if (!reported) {
      reported = true;
      appendLog(
          LogText("＊ 不正に重複して現れたGr.は全て削除しました。（%d行目のGr.%dなど）", grp->line, grp->code).c_str());
    }
    return 0;
  }
  if (valueKind == GVT_REAL)
    setFieldReal(field, grp->value.d);
  else
    setFieldInt(field, grp->value.i);
  // The present flag is added to the others, so those given by setDefault survive.
  setFieldFlags(field, static_cast<int16_t>(fieldFlags(field) | DXFVAL_PRESENT));
  return 1;
}

int32_t lgcGetIVal(const void* field, int32_t def) { return field && fieldPresent(field) ? fieldInt(field) : def; }
int32_t lgcGetStrID(const void* field, int32_t def) { return lgcGetIVal(field, def); }
double lgcGetDVal(const void* field, double def) { return field && fieldPresent(field) ? fieldReal(field) : def; }

// One present coordinate is enough for the vector to count as existing.
int lgcIsExistingDXFVAL_VEC(const DxfValVec* vec) {
  return vec && (fieldPresent(&vec->x) || fieldPresent(&vec->y) || fieldPresent(&vec->z)) ? 1 : 0;
}

// Each coordinate falls back on its own: with x = 5 present, y and z absent and def3 = {1, 2, 3},
// the result is (5, 2, 3). Without def3 the missing ones are 0.
DbPoint3 lgcDXFVAL_VEC2Vector3D(const DxfValVec* vec, const double* def3) {
  DbPoint3 p{def3 ? def3[0] : 0.0, def3 ? def3[1] : 0.0, def3 ? def3[2] : 0.0};
  if (!vec) return p;
  p.x = lgcGetDVal(&vec->x, p.x);
  p.y = lgcGetDVal(&vec->y, p.y);
  p.z = lgcGetDVal(&vec->z, p.z);
  return p;
}

DbPoint2 lgcDXFVAL_VEC2Vector(const DxfValVec* vec, const double* def2) {
  DbPoint2 p{def2 ? def2[0] : 0.0, def2 ? def2[1] : 0.0};
  if (!vec) return p;
  p.x = lgcGetDVal(&vec->x, p.x);
  p.y = lgcGetDVal(&vec->y, p.y);
  return p;
}

// Marks all three coordinates present, even for a null point, which becomes a present (0, 0, 0).
DxfValVec lgcVector3D2DXFVAL_VEC(const double* point3) {
  DxfValVec v;
  std::memset(&v, 0, sizeof v);
  lgcSetDXFVAL_FLT(&v.x, point3 ? point3[0] : 0.0, DXFVAL_PRESENT);
  lgcSetDXFVAL_FLT(&v.y, point3 ? point3[1] : 0.0, DXFVAL_PRESENT);
  lgcSetDXFVAL_FLT(&v.z, point3 ? point3[2] : 0.0, DXFVAL_PRESENT);
  return v;
}

// z is marked present only when it is given; otherwise it holds 0 without the flag, so that
// readers use their own default for it.
DxfValVec lgcVector2DXFVAL_VEC(const double* point2, const double* z) {
  DxfValVec v;
  std::memset(&v, 0, sizeof v);
  lgcSetDXFVAL_FLT(&v.x, point2 ? point2[0] : 0.0, DXFVAL_PRESENT);
  lgcSetDXFVAL_FLT(&v.y, point2 ? point2[1] : 0.0, DXFVAL_PRESENT);
  lgcSetDXFVAL_FLT(&v.z, z ? *z : 0.0, z ? DXFVAL_PRESENT : 0);
  return v;
}

// Returns the component of the record's first data set itself, not a copy, so the caller must not
// free it. Null when no record matches or its first data set has no component.
void* lgcGetTableCompoByName(int slot, int kind, const char* name) {
  settleSharedSlotForCaller();
  Cts* cts = dbSearchCtsByName(slot, kind, name);
  return cts && cts->datCount > 0 && cts->dats ? cts->dats[0].component : nullptr;
}

void* lgcGetTableCompoByHandle(int slot, int kind, uint32_t low, uint32_t high) {
  settleSharedSlotForCaller();
  Cts* cts = dbSearchCtsByHandle(slot, kind, low, high);
  return cts && cts->datCount > 0 && cts->dats ? cts->dats[0].component : nullptr;
}

}  // extern "C"
