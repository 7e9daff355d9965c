// The entity record writers shared by the native drawing file and its mixed format.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "out.h"
#include "ombrel/base.h"
#include "ombrel/dim.h"
#include "ombrel/entities.h"

namespace ombrel::fileio {

// The body of an entity's native record (common header and counted groups). Splines are
// written as pieces (WriteSplinePiece), each a record of its own.
void WriteNativeBody(Out& out, const CMxEnt& e);
// The body of an entity's mixed-format record (common header and one class block).
void WriteMixBody(Out& out, const CMxEnt& e);

struct SplinePiece {
  int n, first;
  bool close;  // the piece ends on knot 0 (the last piece of a closed spline)
  bool whole;  // the spline in one piece, which keeps its closed flag; pieces write 0
};
// A spline record of a piece; inside a symbol it keeps only the construction bit and no header byte.
void WriteSplinePiece(Out& out, const CMxSpline& s, const SplinePiece& piece, bool symbol);
// Pieces of at most 100 knots, each starting on the last knot of the one before.
std::vector<SplinePiece> SplinePieces(int n, bool closed);

// A dimension's value record seen as its points and the doubles after them.
struct DimGeom {
  const tagDVT2D* vts = nullptr;
  int np = 0;
  const double* ds = nullptr;
  int nd = 0;
  // The double at a byte position of the record (the points come first).
  double At(int byte) const { return ds[(byte - 16 * np) / 8]; }
};
DimGeom DimGeomOf(const CMxDim& d);

// The kind of entity a message names.
const char* EntityName(int type);

// The layers' display bitmap (bit 0x80 >> (i % 8) of byte i / 8 set for a shown layer i)
// and the number of named layers (u16).
void LayerDisplayBitmap(Out& out, const CMxPicInfo& p);

// Writes the file at path whole or not at all: write fills a temporary file beside it
// (the writer may put its reason into *error), which is synced and renamed over the path.
// On any failure the path is left as it was and *error names it. 1 on success.
int WriteWholeFile(const char* path, std::string* error, const std::function<bool(CKFile*)>& write);

}  // namespace ombrel::fileio
