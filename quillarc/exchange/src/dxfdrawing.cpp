/*
 * Copies a converted drawing out of the engine's database into records of its own, judges whether
 * header extents suit a drawing's content, and turns the escapes of DXF texts into characters.
 * CopyDxfDrawing runs the conversion, reads the header and then the entities by index, and frees
 * the database last, since the readers and the linetype lookup need it. Kinds that are not copied
 * are counted by name.
 */
#include "exchange/dxfdrawing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "exchange/dxftextcodes.h"
#include "qbase/cp932.h"

namespace quillarc {

namespace {

// Appends the entity at index when its reader takes it.
template <class Rec, class Reader>
void CopyEntity(int index, Reader read, std::vector<DxfEntityCopy>* out) {
  Rec rec;
  // A reader also refuses an entity on a switched-off layer; such an entity is dropped without
  // being counted in leftOut.
  if (!read(index, &rec)) return;
  DxfLinetypeRec linetype;
  // Tells whether the linetype has a table record. It is looked up before rec is moved from in the
  // next line.
  const bool listed = GetDxfLinetype(rec.linetype, &linetype) != 0;
  out->push_back(DxfEntityCopy{std::move(rec), listed});
}

// The DXF name of an entity kind the copy leaves out; null for the parts of a polyline.
const char* LeftOutName(int kind) {
  switch (kind) {
    case kDxfPoint: return "POINT";
    case kDxfTrace: return "TRACE";
    case kDxfSolid: return "SOLID";
    case kDxfShape: return "SHAPE";
    case kDxfInsert: return "INSERT";
    case kDxfDimension: return "DIMENSION";
    case kDxfAttdef: return "ATTDEF";
    case kDxfAttrib: return "ATTRIB";
    case kDxf3dFace: return "3DFACE";
    default: return nullptr;
  }
}

}  // namespace

int CopyDxfDrawing(const std::string& inputPath, const std::string& programFolder, const std::string& tempFolder,
                   int textWidth, int logFlag, DxfDrawingCopy* out) {
  *out = DxfDrawingCopy{};
  if (!ConvertDxfThroughEngine(inputPath, programFolder, tempFolder, textWidth, logFlag)) {
    // A conversion that fails after its analysis job was begun still holds the database; input
    // refused earlier may have left nothing to free.
    if (DxfDatabaseHeld()) FreeDxfDatabase();
    return 0;
  }
  ReadDxfHeaderVariables(&out->header);
  const int n = GetDxfEntityCount();
  for (int i = 0; i < n; ++i) {
    switch (GetDxfEntityKind(i)) {
      case kDxfLine: CopyEntity<DxfLineRec>(i, ReadDxfLine, &out->entities); break;
      case kDxfArc: CopyEntity<DxfArcRec>(i, ReadDxfArc, &out->entities); break;
      case kDxfCircle: CopyEntity<DxfCircleRec>(i, ReadDxfCircle, &out->entities); break;
      case kDxfText: CopyEntity<DxfTextRec>(i, ReadDxfText, &out->entities); break;
      case kDxfPolyline: CopyEntity<DxfPolylineRec>(i, ReadDxfPolyline, &out->entities); break;
      default:
        if (const char* name = LeftOutName(GetDxfEntityKind(i))) {
          // The list keeps the order in which the kinds first appear. insert returns the new
          // element's position, which replaces an iterator the growth may have invalidated.
          auto it =
              std::find_if(out->leftOut.begin(), out->leftOut.end(), [&](const auto& k) { return k.first == name; });
          if (it == out->leftOut.end()) it = out->leftOut.insert(it, {name, 0});
          ++it->second;
        }
        break;
    }
  }
  out->changes = DxfEngineChanges();
  FreeDxfDatabase();
  return 1;
}

// Boxes are min x, min y, max x, max y. The header fits when it encloses the held box and is at
// most twice the content in at least one direction. For content of 100 by 50, a header of 300 by
// 90 fits because 90 <= 100, while 300 by 120 does not.
bool HeaderExtentsFit(const double header[4], const double held[4], const double content[4]) {
  // A millionth of the longer side, so that rounding in the file doesn't decide: 0.001 for a
  // header 1000 wide.
  const double slack = 1e-6 * std::max(header[2] - header[0], header[3] - header[1]);
  // A minimum above the maximum marks an empty box, which has nothing to enclose; content is
  // treated the same way below.
  if (held[0] <= held[2] && (held[0] < header[0] - slack || held[1] < header[1] - slack ||
                             held[2] > header[2] + slack || held[3] > header[3] + slack))
    return false;
  if (content[0] > content[2]) return true;
  return header[2] - header[0] <= 2 * (content[2] - content[0]) + slack ||
         header[3] - header[1] <= 2 * (content[3] - content[1]) + slack;
}

namespace {

constexpr char kDiameterChar[] = "\x83\xD3", kDegreeChar[] = "\x81\x8B", kPlusMinusChar[] = "\x81\x7D";

}  // namespace

// Scans once from left to right. Each branch consumes what it recognised and anything else is
// copied as it stands. With markup, a two-byte mark is put in wherever overlining or underlining
// is switched.
std::string DxfTextShown(const std::string& text, bool markup) {
  std::string out;
  out.reserve(text.size());
  bool over = false, under = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Must come before the other tests: the second byte of a code page 932 character can equal a
    // backslash and would otherwise be taken for the start of an escape.
    if (qbase::IsLeadByte(c) && i + 1 < text.size()) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (c == '\\') {
      const DxfTextEscape escape = DxfTextEscapeAt(text, i);
      if (escape.length > 0) {
        out += escape.chars;
        i += escape.length;
        continue;
      }
    }
    // A caret is written in DXF as a caret and a space, so the space is dropped.
    if (c == '^' && i + 1 < text.size() && text[i + 1] == ' ') {
      out += '^';
      i += 2;
      continue;
    }
    // A single percent sign, or a pair with nothing after it, stays as typed: "50%" and "50%%"
    // come out unchanged.
    if (c != '%' || text.compare(i, 2, "%%") != 0 || i + 2 >= text.size()) {
      out += text[i++];
      continue;
    }
    const char code = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
    if (code == 'c' || code == 'd' || code == 'p') {
      out += code == 'c' ? kDiameterChar : code == 'd' ? kDegreeChar : kPlusMinusChar;
      i += 3;
    } else if (code == '%') {
      out += '%';
      i += 3;
    } else if (code == 'o' || code == 'u') {
      (code == 'o' ? over : under) = !(code == 'o' ? over : under);
      // Switching one line on switches the other off, so at most one is on and a single mark can
      // describe the state.
      if (code == 'o' && over) under = false;
      if (code == 'u' && under) over = false;
      if (markup) out += over ? "\xF0\xCA" : under ? "\xF0\xCB" : "\xF0\xCD";
      i += 3;
    } else if (std::isdigit(static_cast<unsigned char>(code))) {
      // Takes at most three digits: "%%0651" gives the character 65, "A", and leaves the "1" as
      // ordinary text.
      std::size_t end = i + 2;
      while (end < text.size() && end < i + 5 && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      const int value = std::atoi(text.substr(i + 2, end - i - 2).c_str());
      const char* special = value == 127 || value == 176   ? kDegreeChar
                            : value == 128                 ? kPlusMinusChar
                            : value == 129 || value == 248 ? kDiameterChar
                                                           : nullptr;
      if (special) {
        out += special;
      } else if (value >= 32 && value <= 126) {
        out += static_cast<char>(value);
      } else {
        // A number with no character here, such as 200, is kept in its typed form.
        out.append(text, i, end - i);
      }
      i = end;
    } else {
      // Only the two percent signs are copied; the character after them goes through the loop, as
      // it may begin a double-byte character or an escape.
      out.append(text, i, 2);
      i += 2;
    }
  }
  return out;
}

}  // namespace quillarc
