// Resources as data: the string table, menus, accelerators, dialog templates and
// toolbar glyphs of a program, read from text files of its program folder and kept by
// numeric id. The files are UTF-8 and tab-separated (see resources/ui/README.md); every
// text is handed out in code page 932 like every other text of the system.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace qui {

struct MenuItem {
  enum Kind { kItem, kSeparator, kPopup } kind = kItem;
  unsigned id = 0;                 // command id of an item
  std::string text;                // CP932; an accelerator label follows a '\t'
  std::vector<MenuItem> children;  // items of a popup
};

struct Accelerator {
  std::string key;  // Qt key sequence text, e.g. "Ctrl+N"
  unsigned id = 0;
};

struct DialogControl {
  unsigned id = 0;
  std::string kind;                  // label, edit, button, combo, check, radio, group, picture
  std::string text;                  // CP932
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::vector<std::string> styles;   // e.g. "ownerdraw", "dropdownlist"
  bool HasStyle(const char* style) const;
};

struct DialogTemplate {
  unsigned id = 0;
  int cx = 0, cy = 0;   // dialog units
  std::string caption;  // empty: no caption
  int fontSize = 9;
  std::string fontFace;  // CP932
  std::vector<DialogControl> controls;
};

// One glyph drawing: a list of strokes in a 16 x 16 cell (see the README for the codes).
struct GlyphStroke {
  char op = 0;
  std::vector<int> args;
  unsigned rgb = 0x000000;
};

// One mouse cursor drawing: a pointer form ("cross": a cross hair whose centre is the
// hot spot; "arrow": an arrow whose tip is) and a 16 x 16 glyph beside it, whose strokes
// may take a toolbar glyph by command id ('G').
struct CursorDrawing {
  std::string form;
  std::vector<GlyphStroke> strokes;
};

class ResourceSet {
 public:
  // Reads every resource file of the folder. True when every file was there; otherwise
  // the missing ones leave their tables empty and *missing (when given) names the
  // first of them, or the folder itself when it is missing. Malformed lines are
  // skipped, not fatal.
  bool LoadFolder(const std::string& folder, std::string* missing = nullptr);
  // Parsers of one file's text each (UTF-8); used by LoadFolder and by tests.
  void ParseStrings(const std::string& text);
  void ParseMenus(const std::string& text);
  void ParseAccelerators(const std::string& text);
  void ParseDialogs(const std::string& text);
  void ParseGlyphs(const std::string& text);
  void ParseCursors(const std::string& text);

  // The string of id, "" when there is none (as LoadString gives 0 bytes).
  std::string String(unsigned id) const;
  bool HasString(unsigned id) const { return strings_.count(id) != 0; }
  const std::vector<MenuItem>* Menu(unsigned id) const;
  const std::vector<Accelerator>* Accelerators(unsigned id) const;
  const DialogTemplate* Dialog(unsigned id) const;
  // The ids of every dialog template, in ascending order.
  std::vector<unsigned> DialogIds() const;
  const std::vector<GlyphStroke>* Glyph(unsigned id) const;
  const CursorDrawing* Cursor(unsigned id) const;
  const std::vector<std::string>& Errors() const { return errors_; }
  // The bitmap of id ("bitmaps/<id>.png" of the loaded folder); null when missing.
  QImage Bitmap(unsigned id) const;

 private:
  std::map<unsigned, std::string> strings_;
  std::map<unsigned, std::vector<MenuItem>> menus_;
  std::map<unsigned, std::vector<Accelerator>> accelerators_;
  std::map<unsigned, DialogTemplate> dialogs_;
  std::map<unsigned, std::vector<GlyphStroke>> glyphs_;
  std::map<unsigned, CursorDrawing> cursors_;
  std::vector<std::string> errors_;
  std::string folder_;
};

// The program's resources (loaded by the application at start-up).
ResourceSet& Resources();
// The string-table entry of id ("" when missing).
std::string LoadString(unsigned id);

// Draws a glyph into a 16 x 16 area of the image at (x, y); false when the image is too
// small there. A 'G' stroke draws the program's toolbar glyph of its command id.
bool DrawGlyph(QImage* image, int x, int y, const std::vector<GlyphStroke>& strokes);

}  // namespace qui
