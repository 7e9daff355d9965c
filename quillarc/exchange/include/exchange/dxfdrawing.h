// A converted drawing copied out of the exchange engine: its header and the entities the
// main program turns into figures (lines, arcs, circles, texts and polylines), held in the
// caller's own memory. The engine keeps one database for the whole program; a copy lets it
// go at once, so two documents placing drawings, or a preview read while a drawing is being
// placed, each keep their own drawing.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "exchange/dxfengine.h"

namespace quillarc {

struct DxfEntityCopy {
  std::variant<DxfLineRec, DxfArcRec, DxfCircleRec, DxfTextRec, DxfPolylineRec> record;
  // The drawing's LTYPE table holds the entity's line-type name (letters in any case).
  bool linetypeListed = false;
};

struct DxfDrawingCopy {
  DxfHeaderRec header;
  std::vector<DxfEntityCopy> entities;  // in the order of the ENTITIES list
  // The entities of other kinds, which the copy leaves out: each kind's DXF name and
  // count, in the order first met.
  std::vector<std::pair<std::string, int>> leftOut;
  // What the engine's import changed or left out (DxfEngineChanges).
  std::string changes;
};

// Imports the drawing at inputPath (ConvertDxfThroughEngine with the same arguments),
// copies its header and entities (counting those of other kinds) into *out and frees the
// engine's database again, whatever held it before. Entities a reader refuses (their
// layer is off) are left out. 1 when the drawing was read; 0 on failure (*out emptied;
// DxfEngineMessage() says why when the engine did).
int CopyDxfDrawing(const std::string& inputPath, const std::string& programFolder, const std::string& tempFolder,
                   int textWidth, int logFlag, DxfDrawingCopy* out);

// Whether a header's extents ($EXTMIN, $EXTMAX) are those of the drawing, judged by boxes of
// what it holds (each minimum x, minimum y, maximum x, maximum y; an empty one has its
// minimum above its maximum and is not judged): they hold `held` (what lies where it is
// known exactly) and are not over twice as wide and over twice as high as `content` (all
// of the drawing, estimates included), which would leave it a quarter of their frame or
// less. Extents left from objects since deleted, moved or added are not the drawing's; a
// writer's margin, a text box measured in a stand-in font, or extents a little stale on one
// side pass.
bool HeaderExtentsFit(const double header[4], const double held[4], const double content[4]);

// A TEXT's contents (code page 932) as the window shows them: each "\\M+1XXXX" escape
// becomes its double-byte character; %%c, %%d and %%p (and their numbers 129/248, 127/176
// and 128) the window's diameter φ, degree ° and plus-minus ±; %%% a percent sign; %%nnn of
// 32 to 126 that character; "^ " a caret. %%o and %%u become the window's over- and underline codes
// when markup is set (only one of them shows at a time), else they are dropped. Other
// "%%" sequences stay as they stand.
std::string DxfTextShown(const std::string& text, bool markup);

}  // namespace quillarc
