/*
 * Reads a program's resources from tab-separated text files and serves them by number. LoadFolder
 * passes each file to its parser, which fills one map and records a line it cannot read in errors_
 * before going on with the next. Resources() holds the set shared by the process, and the lookups
 * return a pointer into it, or null for an unknown id. Glyphs and cursors are stored as lists of
 * strokes, and DrawGlyph paints such a list into an image.
 */
#include "qui/resources.h"

#include <QImage>
#include <QPainter>
#include <charconv>
#include <sstream>

#include "qbase/cp932.h"
#include "qbase/files.h"

namespace qui {
namespace {

// Empty fields are kept, so positions stay fixed: a line with two adjacent tabs between a and b
// gives a, an empty field and b. There is always at least one field, which is why the parsers read
// fields[0] unchecked.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// The whole text has to be a number. "12" and "-1" pass, while "12x", " 12", "+12", an empty text
// and a value too large for long give nothing.
std::optional<long> ParseNumber(const std::string& text) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Resource texts use "\t" and "\n" escapes; everything else is the text as it stands.
std::string Unescape(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\\' && i + 1 < utf8.size()) {
      char next = utf8[i + 1];
      // An unknown escape keeps its backslash, and so does a backslash at the very end of the
      // text.
      if (next == 'n' || next == 't' || next == '\\') {
        out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    out += utf8[i];
  }
  // Converted only after the escapes are resolved: in CP932 the second byte of a character can
  // equal a backslash, which the loop would mistake for an escape.
  return qbase::FromUtf8(out);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of files saved with Windows line ends, which would otherwise stick
    // to the last field and spoil numbers and the "end" test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Blank lines count as comments too, so a parser that gets past this test has a line with some
// visible text.
bool IsComment(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

// "menu 100" / "accel 100" block headers.
std::optional<unsigned> BlockHeader(const std::string& line, const char* word) {
  // The word must open the line and be followed by one space and a plain number. For "menu 100"
  // the prefix is "menu " and the rest parses to 100; "menu x" is no header, and the caller goes
  // on to treat it as an ordinary line.
  std::string prefix = std::string(word) + " ";
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  auto id = ParseNumber(line.substr(prefix.size()));
  if (!id || *id < 0) return std::nullopt;
  return static_cast<unsigned>(*id);
}

}  // namespace

bool DialogControl::HasStyle(const char* style) const {
  for (const auto& s : styles)
    if (s == style) return true;
  return false;
}

// Only the first tab separates id and text, so further tabs belong to the text. An id that comes
// again replaces the earlier string.
void ResourceSet::ParseStrings(const std::string& text) {
  for (const auto& line : Lines(text)) {
    if (IsComment(line)) continue;
    size_t tab = line.find('\t');
    auto id = tab == std::string::npos ? std::nullopt : ParseNumber(line.substr(0, tab));
    if (!id || *id < 0) {
      errors_.push_back("strings: " + line);
      continue;
    }
    strings_[static_cast<unsigned>(*id)] = Unescape(line.substr(tab + 1));
  }
}

void ResourceSet::ParseMenus(const std::string& text) {
  std::vector<MenuItem>* menu = nullptr;
  for (const auto& line : Lines(text)) {
    if (IsComment(line)) continue;
    if (auto id = BlockHeader(line, "menu")) {
      // A header for an id already read empties that menu, so loading again does not append to the
      // old items.
      menu = &menus_[*id];
      menu->clear();
      continue;
    }
    if (line == "end") {
      menu = nullptr;
      continue;
    }
    // The number of leading tabs is the nesting depth. It is always a valid position, because
    // IsComment has already dropped lines of nothing but blanks.
    size_t depth = line.find_first_not_of('\t');
    auto fields = SplitTabs(line.substr(depth));
    // Walk down to the popup this depth belongs to.
    std::vector<MenuItem>* level = menu;
    // Each level down enters the last item added, which must be a popup. A line with two tabs thus
    // needs a popup at the end of the menu and another at the end of its children; otherwise level
    // turns null and the line is an error. Starting from the top for every line avoids keeping
    // pointers to items that a push_back may move.
    for (size_t d = 0; level && d < depth; ++d)
      level = (!level->empty() && level->back().kind == MenuItem::kPopup) ? &level->back().children : nullptr;
    if (!level) {
      errors_.push_back("menus: " + line);
      continue;
    }
    MenuItem item;
    if (fields[0] == "separator") {
      item.kind = MenuItem::kSeparator;
    } else if (fields[0] == "popup" && fields.size() == 2) {
      item.kind = MenuItem::kPopup;
      item.text = Unescape(fields[1]);
    } else if (fields[0] == "item" && fields.size() == 3 && ParseNumber(fields[1]).value_or(-1) > 0) {
      // Item ids must be above zero; the condition has already established that the field is a
      // number.
      item.id = static_cast<unsigned>(*ParseNumber(fields[1]));
      item.text = Unescape(fields[2]);
    } else {
      errors_.push_back("menus: " + line);
      continue;
    }
    level->push_back(std::move(item));
  }
}

void ResourceSet::ParseAccelerators(const std::string& text) {
  std::vector<Accelerator>* table = nullptr;
  for (const auto& line : Lines(text)) {
    if (IsComment(line)) continue;
    if (auto id = BlockHeader(line, "accel")) {
      // A table read again (resources loaded anew) replaces the one read before.
      table = &accelerators_[*id];
      table->clear();
      continue;
    }
    if (line == "end") {
      table = nullptr;
      continue;
    }
    auto fields = SplitTabs(line);
    auto id = fields.size() == 2 ? ParseNumber(fields[1]) : std::nullopt;
    // Entries outside a block are errors, as are those without exactly two fields or with an id
    // that is not positive.
    if (!table || !id || *id <= 0) {
      errors_.push_back("accelerators: " + line);
      continue;
    }
    table->push_back({fields[0], static_cast<unsigned>(*id)});
  }
}

// A dialog line opens a template and the control lines after it are added to that template until
// "end". A control met while no dialog is open falls through to the error list.
void ResourceSet::ParseDialogs(const std::string& text) {
  DialogTemplate* dialog = nullptr;
  for (const auto& line : Lines(text)) {
    if (IsComment(line)) continue;
    auto fields = SplitTabs(line);
    if (fields[0] == "end") {
      dialog = nullptr;
      continue;
    }
    if (fields[0] == "dialog" && fields.size() == 7) {
      auto id = ParseNumber(fields[1]), cx = ParseNumber(fields[2]), cy = ParseNumber(fields[3]);
      auto size = ParseNumber(fields[5]);
      if (id && cx && cy && size) {
        // Assigning a whole new template drops the controls of an earlier one with the same id. A
        // text of "-" stands for an empty one.
        dialog = &dialogs_[static_cast<unsigned>(*id)];
        *dialog = DialogTemplate{static_cast<unsigned>(*id),
                                 int(*cx),
                                 int(*cy),
                                 fields[4] == "-" ? std::string() : Unescape(fields[4]),
                                 int(*size),
                                 Unescape(fields[6]),
                                 {}};
        continue;
      }
    }
    if (fields[0] == "control" && dialog && fields.size() >= 8) {
      auto id = ParseNumber(fields[1]);
      auto x = ParseNumber(fields[4]), y = ParseNumber(fields[5]);
      auto cx = ParseNumber(fields[6]), cy = ParseNumber(fields[7]);
      if (id && x && y && cx && cy) {
        DialogControl control{static_cast<unsigned>(*id),
                              fields[2],
                              fields[3] == "-" ? std::string() : Unescape(fields[3]),
                              int(*x),
                              int(*y),
                              int(*cx),
                              int(*cy),
                              {}};
        // The ninth field is optional and holds style names separated by commas, which HasStyle
        // later compares exactly.
        if (fields.size() > 8) {
          std::istringstream styles(fields[8]);
          for (std::string s; std::getline(styles, s, ',');) control.styles.push_back(s);
        }
        dialog->controls.push_back(std::move(control));
        continue;
      }
    }
    errors_.push_back("dialogs: " + line);
  }
}

namespace {

// The strokes of a glyph field; false on an unknown code or a wrong count of numbers.
bool ParseStrokes(const std::string& field, std::vector<GlyphStroke>* strokes) {
  // The number of integers each stroke letter must carry. PaintStrokes indexes the arguments
  // without checking, so a new letter needs its right count here as well as a case there.
  static const std::map<char, size_t> kArity = {{'L', 4}, {'R', 4}, {'F', 4}, {'E', 4},
                                                {'A', 6}, {'P', 2}, {'D', 2}, {'G', 1}};
  unsigned rgb = 0;
  std::istringstream parts(field);
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string op;
    if (!(words >> op)) continue;
    // A colour applies to the strokes after it until the next colour; before the first one they
    // are black. In "#FF0000;L 0 0 15 15;P 3 4" both the line and the point are red.
    if (op[0] == '#' && op.size() == 7) {
      rgb = static_cast<unsigned>(std::stoul(op.substr(1), nullptr, 16));
      continue;
    }
    auto arity = op.size() == 1 ? kArity.find(op[0]) : kArity.end();
    GlyphStroke stroke{op[0], {}, rgb};
    // Reading stops at the first word that is not a number, so "L 1 2 x 4" yields two arguments
    // and is refused by the count test below.
    for (int v; words >> v;) stroke.args.push_back(v);
    if (arity == kArity.end() || stroke.args.size() != arity->second) return false;
    strokes->push_back(std::move(stroke));
  }
  return true;
}

}  // namespace

void ResourceSet::ParseGlyphs(const std::string& text) {
  for (const auto& line : Lines(text)) {
    if (IsComment(line)) continue;
    auto fields = SplitTabs(line);
    auto id = ParseNumber(fields[0]);
    std::vector<GlyphStroke> strokes;
    // The strokes are collected in a local list, so one bad stroke rejects the whole line and
    // leaves any glyph already stored under this id unchanged.
    if (!id || fields.size() != 2 || !ParseStrokes(fields[1], &strokes)) {
      errors_.push_back("glyphs: " + line);
      continue;
    }
    glyphs_[static_cast<unsigned>(*id)] = std::move(strokes);
  }
}

// Works like ParseGlyphs with one more field, the form, which must be "cross" or "arrow".
void ResourceSet::ParseCursors(const std::string& text) {
  for (const auto& line : Lines(text)) {
    if (IsComment(line)) continue;
    auto fields = SplitTabs(line);
    auto id = ParseNumber(fields[0]);
    CursorDrawing cursor;
    if (!id || fields.size() != 3 || (fields[1] != "cross" && fields[1] != "arrow") ||
        !ParseStrokes(fields[2], &cursor.strokes)) {
      errors_.push_back("cursors: " + line);
      continue;
    }
    cursor.form = fields[1];
    cursors_[static_cast<unsigned>(*id)] = std::move(cursor);
  }
}

// Returns false if a required file could not be read, but still loads the others. Lines that fail
// to parse do not affect the result; they show up in errors_ alone.
bool ResourceSet::LoadFolder(const std::string& folder, std::string* missing) {
  struct File {
    const char* name;
    void (ResourceSet::*parse)(const std::string&);
  };
  static const File kFiles[] = {{"strings.txt", &ResourceSet::ParseStrings},
                                {"menus.txt", &ResourceSet::ParseMenus},
                                {"accelerators.txt", &ResourceSet::ParseAccelerators},
                                {"dialogs.txt", &ResourceSet::ParseDialogs},
                                {"glyphs.txt", &ResourceSet::ParseGlyphs}};
  bool complete = true;
  // Kept for Bitmap, which reads its images from this folder on demand.
  folder_ = folder;
  // The cursors are optional: a program without its own keeps the standard ones.
  if (auto text = qbase::ReadWholeFile(qbase::JoinPath(folder, "cursors.txt"))) ParseCursors(*text);
  for (const auto& file : kFiles) {
    std::string path = qbase::JoinPath(folder, file.name);
    auto text = qbase::ReadWholeFile(path);
    if (!text) {
      // Only the first failure is reported, since complete turns false right after it. When the
      // folder itself does not exist, its name is more useful than that of a file in it.
      if (complete && missing) *missing = qbase::IsFolder(folder) ? path : folder;
      complete = false;
      continue;
    }
    (this->*file.parse)(*text);
  }
  return complete;
}

// An unknown id and an empty string look the same to the caller, unlike the pointer lookups below.
std::string ResourceSet::String(unsigned id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? std::string() : it->second;
}

// Returns the address of the entry inside the map, not a copy, so a caller sees the change when
// the same id is parsed again.
template <class Map>
static auto Find(const Map& map, unsigned id) -> const typename Map::mapped_type* {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

const std::vector<MenuItem>* ResourceSet::Menu(unsigned id) const { return Find(menus_, id); }
const std::vector<Accelerator>* ResourceSet::Accelerators(unsigned id) const { return Find(accelerators_, id); }
const DialogTemplate* ResourceSet::Dialog(unsigned id) const { return Find(dialogs_, id); }

std::vector<unsigned> ResourceSet::DialogIds() const {
  std::vector<unsigned> ids;
  for (const auto& [id, dialog] : dialogs_) ids.push_back(id);
  return ids;
}
const std::vector<GlyphStroke>* ResourceSet::Glyph(unsigned id) const { return Find(glyphs_, id); }
const CursorDrawing* ResourceSet::Cursor(unsigned id) const { return Find(cursors_, id); }

// Reads the file at each call and keeps nothing: id 7 loads bitmaps/7.png. The image is null when
// no folder was loaded or the file cannot be read.
QImage ResourceSet::Bitmap(unsigned id) const {
  if (folder_.empty()) return {};
  QImage image(QString::fromStdString(
      qbase::NativePath(qbase::JoinPath(folder_, "bitmaps/" + std::to_string(id) + ".png")).string()));
  return image;
}

ResourceSet& Resources() {
  static ResourceSet resources;
  return resources;
}

std::string LoadString(unsigned id) { return Resources().String(id); }

namespace {

void PaintStrokes(QPainter* painter, const std::vector<GlyphStroke>& strokes, bool nested) {
  for (const auto& s : strokes) {
    // The stored colour has no alpha, so full opacity is added here.
    QColor color(QRgb(0xFF000000u | s.rgb));
    painter->setPen(color);
    painter->setBrush(Qt::NoBrush);
    const auto& a = s.args;
    switch (s.op) {
      case 'L': painter->drawLine(a[0], a[1], a[2], a[3]); break;
      // An outline drawn with a one-pixel pen covers one pixel more than the given size, hence the
      // minus one: "R 0 0 16 16" touches pixels 0 to 15. The filled rectangle needs no such
      // correction.
      case 'R': painter->drawRect(a[0], a[1], a[2] - 1, a[3] - 1); break;
      case 'F': painter->fillRect(a[0], a[1], a[2], a[3], color); break;
      case 'E': painter->drawEllipse(a[0], a[1], a[2] - 1, a[3] - 1); break;
      // Qt measures arc angles in sixteenths of a degree, so 90 becomes 1440.
      case 'A': painter->drawArc(a[0], a[1], a[2] - 1, a[3] - 1, a[4] * 16, a[5] * 16); break;
      case 'P': painter->drawPoint(a[0], a[1]); break;
      // A dot of three by three pixels centred on the point: "D 5 5" fills 4 to 6 both ways.
      case 'D': painter->fillRect(a[0] - 1, a[1] - 1, 3, 3, color); break;
      case 'G':
        // One level only: a glyph that takes another glyph cannot loop.
        if (const auto* glyph = Resources().Glyph(static_cast<unsigned>(a[0])); glyph && !nested)
          PaintStrokes(painter, *glyph, true);
        break;
    }
  }
}

}  // namespace

// The cell of 16 by 16 pixels must lie wholly inside the image. With an image 16 wide, x = 0 is
// accepted and x = 1 is refused, as 17 exceeds the width.
bool DrawGlyph(QImage* image, int x, int y, const std::vector<GlyphStroke>& strokes) {
  if (!image || x < 0 || y < 0 || x + 16 > image->width() || y + 16 > image->height()) return false;
  QPainter painter(image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Set before the translation, because the clip is given in image coordinates while the strokes
  // count from the corner of the cell.
  painter.setClipRect(x, y, 16, 16);
  painter.translate(x, y);
  PaintStrokes(&painter, strokes, false);
  return true;
}

}  // namespace qui
