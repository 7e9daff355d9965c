// The conversion interface over Ombrel: the calls fill one drawing database (a drawing
// made for conversion, so no printer is asked) and the write is Ombrel's native drawing
// file writer, which replaces the target through a temporary file.
#include "ombrant/ombrant.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "ombrel/image.h"
#include "ombrix/tiffimage.h"

namespace {

using ombrel::CMxBase;
using ombrel::CMxEnt;
using ombrel::tagDVT2D;

// Highest index into the layer table. Layer numbers in the attribute blocks run one higher,
// because 0 is kept for the default, so Add accepts up to kMaxLayerIndex + 1.
constexpr int kMaxLayerIndex = ombrel::CMxPicInfo::kLayers - 1;
// OmbAddLayer copies this many bytes at most into the fixed m_name array, so the limit must not
// grow beyond that array.
constexpr std::size_t kLayerNameBytes = 40;
constexpr std::size_t kGroupNameBytes = 64;

// All state between OmbBegin and OmbEnd. A new Drawing starts with both group counters at 0, so
// group numbers restart with each drawing.
struct Drawing {
  CMxBase db{1};
  // The open group's number (0: none), the last number given and the open group's name.
  std::uint16_t group = 0, groups = 0;
  // Copied into the property of each entity added while the group is open, so it must stay
  // unchanged until the group ends.
  std::string groupName;
};

// Holder of the one open drawing; null means none is open. As a local static it is created at the
// first call and needs no initialisation order between source files.
std::unique_ptr<Drawing>& Current() {
  static std::unique_ptr<Drawing> drawing;
  return drawing;
}

// OmbGetLastError hands out a pointer into this string, so the pointer is good only until the next
// call that sets or clears the reason.
std::string& LastError() {
  static std::string text;
  return text;
}

// Returns the interface's failure value, so a caller can record the reason and leave in one
// statement. Done is the counterpart that clears it.
int Fail(const std::string& why) {
  LastError() = why;
  return 0;
}

int Done() {
  LastError().clear();
  return 1;
}

// The open drawing, or null with the failure recorded.
Drawing* Open(const char* call) {
  Drawing* d = Current().get();
  if (!d) Fail(std::string(call) + ": no drawing is open");
  return d;
}

bool Finite(double v) { return std::isfinite(v); }
// The null test comes first, so a missing point is refused like a NaN or an infinity and is never
// read.
bool FinitePoint(const double* p) { return p && Finite(p[0]) && Finite(p[1]); }
tagDVT2D Point(const double* p) { return {p[0], p[1]}; }

// The code page 932 text cut to at most n bytes without splitting a pair.
std::string CutAtCharacter(const char* text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; text[i] && i < n;) {
    // A lead byte counts as a pair only if a byte follows it. A lone lead byte at the end is taken
    // singly, which keeps i from stepping over the terminator.
    const std::size_t k = ombrel::kIsLeadByte(static_cast<unsigned char>(text[i])) && text[i + 1] ? 2 : 1;
    // With n = 40, one single byte and 20 pairs make 41 bytes: at i = 39 the next pair would reach
    // 41, so 39 bytes are kept.
    if (i + k > n) break;
    out.append(text + i, k);
    i += k;
  }
  return out;
}

// Gives the entity its attribute block and group and adds it to the drawing.
int Add(Drawing& d, CMxEnt* e, int kind, int colour, int layer, const char* call) {
  // Takes ownership before the range check, so a refused entity is deleted here and callers need
  // no clean-up.
  std::unique_ptr<CMxEnt> owned(e);
  if (kind < 0 || kind > 255 || colour < 0 || colour > 255 || layer < 0 || layer > kMaxLayerIndex + 1)
    return Fail(std::string(call) + ": line kind, colour or layer out of range");
  e->m_attr.m_ltype = static_cast<std::uint8_t>(kind);
  e->m_attr.m_color = static_cast<std::uint8_t>(colour);
  e->m_attr.m_layer = static_cast<std::uint16_t>(layer);
  // Group number 0 marks an entity that belongs to no group.
  e->m_attr.m_group = d.group;
  if (d.group) {
    // Each entity gets a property object of its own, with the group's name as it stands at this
    // moment.
    e->m_pProp = new ombrel::CMxProp();
    e->m_pProp->ckAddItem("GROUP", d.groupName.c_str());
  }
  // The entity is handed over to the database; after release() nothing here may delete it.
  d.db.ckInc(owned.release(), 1, 0, nullptr);
  return Done();
}

// The text with every line break as the code 0x1C "n": CR LF, LF and the pair 0xF0 0xC5.
std::string WithLineCodes(const char* text) {
  std::string out;
  for (std::size_t i = 0; text[i];) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Tested before the single LF, so CR LF gives one break and not a stray CR plus a break. A CR
    // without LF falls through to the last branch and is copied.
    if (b == '\r' && text[i + 1] == '\n') {
      out += "\x1Cn";
      i += 2;
    } else if (b == '\n') {
      out += "\x1Cn";
      i += 1;
    } else if (b == 0xF0 && static_cast<unsigned char>(text[i + 1]) == 0xC5) {
      out += "\x1Cn";
      i += 2;
    } else {
      // Pairs are copied whole so that a trail byte is never examined as the start of a break: in
      // 0x82 0xF0 0xC5 the 0xF0 belongs to the first character, and no line break results.
      const std::size_t k = ombrel::kIsLeadByte(b) && text[i + 1] ? 2 : 1;
      out.append(text + i, k);
      i += k;
    }
  }
  return out;
}

// Packs the date into decimal digits as year, month, day: 2024, 3, 5 becomes 20240305. A refused
// date leaves the field as it was.
bool SetDate(std::int32_t* field, int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  *field = year * 10000 + month * 100 + day;
  return true;
}

}  // namespace

extern "C" {

int OmbBegin(void) {
  // The static initialiser runs once per process, before the first Drawing is built; later calls
  // only replace the drawing.
  static const bool started = [] {
    ombrel::kMixLoadEnv(nullptr, 0);
    ombrix::CzvTiffLibrary::Install();
    return true;
  }();
  (void)started;
  Current() = std::make_unique<Drawing>();
  return Done();
}

int OmbSetScale(double s) {
  Drawing* d = Open("scale");
  if (!d) return 0;
  // The finite test is needed beside the comparison, because NaN <= 0 is false and would pass.
  if (!Finite(s) || s <= 0) return Fail("scale: the drawing scale must be a positive number");
  d->db.m_env.ckSetPScaleEx(s);
  return Done();
}

int OmbSetCreateDate(int year, int month, int day) {
  Drawing* d = Open("creation date");
  if (!d) return 0;
  return SetDate(&d->db.m_fileAtt.m_number1, year, month, day) ? Done() : Fail("creation date: not a date");
}

int OmbSetUpdateDate(int year, int month, int day) {
  Drawing* d = Open("update date");
  if (!d) return 0;
  return SetDate(&d->db.m_fileAtt.m_number2, year, month, day) ? Done() : Fail("update date: not a date");
}

int OmbAddLayer(std::uint16_t index, const char* name, int display) {
  Drawing* d = Open("layer");
  if (!d) return 0;
  if (index > kMaxLayerIndex) return Fail("layer: index " + std::to_string(index) + " is past the last layer");
  ombrel::CMxLayer& layer = d->db.m_picInfo.m_layers[index];
  const std::string kept = CutAtCharacter(name ? name : "", kLayerNameBytes);
  // Clearing the whole array first keeps the tail of a longer earlier name from showing when a
  // layer is named again.
  std::memset(layer.m_name, 0, sizeof layer.m_name);
  std::memcpy(layer.m_name, kept.data(), kept.size());
  d->db.m_picInfo.ckSetLayerDisp(index, display & 1);
  return Done();
}

int OmbEndLayers(int currentIndex) {
  Drawing* d = Open("layer list");
  if (!d) return 0;
  if (currentIndex < 0 || currentIndex > kMaxLayerIndex) return Fail("layer list: current layer out of range");
  // Turns the index into a layer number: index 3 makes layer 4 the default. OmbAttachImage, which
  // has no layer argument, takes its layer from this default.
  d->db.m_picInfo.ckSetDefLayer(static_cast<std::uint16_t>(currentIndex + 1));
  return Done();
}

int OmbLine(const double* start, const double* end, int kind, int colour, int layer) {
  Drawing* d = Open("line");
  if (!d) return 0;
  // Points are checked before the entity is allocated, so this early return has nothing to free;
  // from then on Add owns it.
  if (!FinitePoint(start) || !FinitePoint(end)) return Fail("line: a point is not a number");
  auto* e = new ombrel::CMxLine();
  e->m_start = Point(start), e->m_end = Point(end);
  return Add(*d, e, kind, colour, layer, "line");
}

int OmbCircle(const double* centre, double radius, int kind, int colour, int layer) {
  Drawing* d = Open("circle");
  if (!d) return 0;
  if (!FinitePoint(centre) || !Finite(radius) || radius < 0) return Fail("circle: bad centre or radius");
  auto* e = new ombrel::CMxCirc();
  e->m_centre = Point(centre), e->m_radius = radius;
  return Add(*d, e, kind, colour, layer, "circle");
}

int OmbArc(const double* centre, double radius, const double* start, const double* end, int kind, int colour,
           int layer) {
  Drawing* d = Open("arc");
  if (!d) return 0;
  if (!FinitePoint(centre) || !FinitePoint(start) || !FinitePoint(end) || !Finite(radius) || radius < 0)
    return Fail("arc: bad centre, radius or end point");
  auto* e = new ombrel::CMxArc();
  // Direction 1 is the anticlockwise sense that the interface promises, so swapping start and end
  // gives the complementary arc.
  e->centre = Point(centre), e->start = Point(start), e->end = Point(end), e->radius = radius, e->dir = 1;
  return Add(*d, e, kind, colour, layer, "arc");
}

int OmbText(const double* pos, const char* text, const double* params, int colour, int layer) {
  Drawing* d = Open("text");
  if (!d) return 0;
  if (!FinitePoint(pos) || !text || !params) return Fail("text: bad position, text or style");
  for (int i = 0; i < 9; ++i)
    if (!Finite(params[i])) return Fail("text: a style value is not a number");
  // Comes after the checks, so an empty text with a bad position or style is still refused.
  if (!*text) return Done();
  auto* e = new ombrel::CMxAText();
  e->m_pos = Point(pos);
  ombrel::_CMxFont& f = e->m_text;
  f.m_dir = {params[0], params[1]};
  // A full-width character covers two bytes.
  f.m_width = 2.0 * params[2];
  f.m_height = params[3];
  f.m_charGap = params[4];
  f.m_lineGap = params[5];
  f.m_slant = params[6];
  // The offset arrives with y before x, so element 7 is the vertical part and element 8 the
  // horizontal one.
  f.m_vExtra = params[7];
  f.m_hExtra = params[8];
  f.m_placement = 1;  // the insertion point is the left end of the last line's base
  e->m_text.ckSetStr(WithLineCodes(text));
  // Texts have no line kind argument; the solid kind 1 is filled in.
  return Add(*d, e, 1, colour, layer, "text");
}

int OmbEllipse(const double* centre, double major, double minor, double angle, int kind, int colour, int layer) {
  Drawing* d = Open("ellipse");
  if (!d) return 0;
  if (!FinitePoint(centre) || !Finite(major) || !Finite(minor) || !Finite(angle) || major < 0 || minor < 0)
    return Fail("ellipse: bad centre, semi-axis or angle");
  auto* e = new ombrel::CMxOval();
  e->centre = Point(centre), e->a = major, e->b = minor, e->angle = angle;
  return Add(*d, e, kind, colour, layer, "ellipse");
}

int OmbEllipticArc(const double* centre, double major, double minor, double angle, const double* start,
                   const double* end, int kind, int colour, int layer) {
  Drawing* d = Open("elliptic arc");
  if (!d) return 0;
  if (!FinitePoint(centre) || !FinitePoint(start) || !FinitePoint(end) || !Finite(major) || !Finite(minor) ||
      !Finite(angle) || major < 0 || minor < 0)
    return Fail("elliptic arc: bad centre, semi-axis, angle or end point");
  auto* e = new ombrel::CMxEarc();
  e->centre = Point(centre), e->start = Point(start), e->end = Point(end);
  e->a = major, e->b = minor, e->angle = angle, e->dir = 1;
  return Add(*d, e, kind, colour, layer, "elliptic arc");
}

int OmbBeginGroup(const double* origin, const char* name) {
  Drawing* d = Open("group");
  if (!d) return 0;
  if (!FinitePoint(origin)) return Fail("group: the origin is not a number");
  // Another increment would wrap the 16-bit counter to 0, the value that means no open group.
  if (d->groups == 0xFFFF) return Fail("group: too many groups");
  // Replacing the number is all it takes to end a group still open: entities already added carry
  // their own copy of number and name.
  d->group = ++d->groups;
  d->groupName = CutAtCharacter(name ? name : "", kGroupNameBytes);
  return Done();
}

int OmbEndGroup(void) {
  Drawing* d = Open("end of group");
  if (!d) return 0;
  // Only the open number is reset. The counter in groups stays, so the group after number 1 gets 2
  // and no number is used twice.
  d->group = 0;
  d->groupName.clear();
  return Done();
}

int OmbAttachImage(const double* origin, const char* path, double scale, int embed, int over) {
  Drawing* d = Open("image");
  if (!d) return 0;
  if (!FinitePoint(origin) || !path || !Finite(scale) || scale <= 0 || embed != 1)
    return Fail("image: bad origin, path, scale or kind");
  // Held by a smart pointer until the picture is loaded, so a failed load frees the entity and
  // adds nothing to the drawing.
  auto e = std::make_unique<ombrel::CMxImgEnt>();
  e->m_origin = Point(origin);
  e->m_scale = scale;
  e->m_over = over ? 1 : 0;
  if (!e->LoadImageObjectFile(path, &d->db)) return Fail(std::string("image: cannot read the picture ") + path);
  return Add(*d, e.release(), 1, 1, d->db.m_picInfo.ckGetDefLayer(), "image");
}

int OmbWriteDrawing(const char* path, int flags) {
  Drawing* d = Open("write");
  if (!d) return 0;
  if (!path || !*path || flags != 0) return Fail("write: no path, or flags other than 0");
  d->db.ckReSetLayerStatus();
  // The drawing stays open whether the write succeeds or fails, so a client can try again with
  // another path.
  if (!d->db.ckWriteFile(path)) return Fail(d->db.ckGetWriteError());
  return Done();
}

int OmbEnd(void) {
  if (!Open("end")) return 0;
  // Frees the drawing; until the next OmbBegin, calls that need one fail in Open.
  Current().reset();
  return Done();
}

const char* OmbGetLastError(void) { return LastError().c_str(); }

}  // extern "C"
