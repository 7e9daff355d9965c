// Geometric transforms: same-canvas shifts, rotations, mirrors and scalings with the
// kit's consume rules, whole-image rotation and scaling, windows, canvas changes, the
// tile-granular mirrors and the transpose.
#include "rastkit/kitalloc.h"
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace rastkit;

namespace {

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return Fail(RAST_ERR_GEOMETRY), false;
  return true;
}

// cos and sin with multiples of 90 degrees exact.
void CosSin(double angle, double* c, double* s) {
  double quarters = angle / (std::numbers::pi / 2);
  double q = std::round(quarters);
  if (std::abs(quarters - q) < 1e-12) {
    static const double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    int k = static_cast<int>(std::fmod(q, 4.0));
    if (k < 0) k += 4;
    *c = kCos[k];
    *s = kSin[k];
    return;
  }
  *c = std::cos(angle);
  *s = std::sin(angle);
}

// Destination -> source map of a rotation by `angle` (counter-clockwise as seen) taking
// the source point (sx, sy) to the destination point (dx, dy).
Affine RotationMap(double angle, double sx, double sy, double dx, double dy) {
  double c, s;
  CosSin(angle, &c, &s);
  // Forward: x' = dx + (x - sx) c + (y - sy) s; y' = dy - (x - sx) s + (y - sy) c.
  // Inverse: x = sx + (x' - dx) c - (y' - dy) s; y = sy + (x' - dx) s + (y' - dy) c.
  return Affine{c, -s, sx - dx * c + dy * s, s, c, sy - dx * s - dy * c};
}

// Rotates `src` into `dst` by the angle (cosine c, sine s) about the source point onto the
// destination point: by shears for small angles, else by resampling.
bool Rotate(const TPicture* src, TPicture* dst, double angle, double sx, double sy, double dx, double dy) {
  double c, s;
  CosSin(angle, &c, &s);
  Affine map = RotationMap(angle, sx, sy, dx, dy);
  constexpr double kNear = 1 << 30;
  bool near = std::max({std::abs(sx), std::abs(sy), std::abs(dx), std::abs(dy)}) < kNear;
  if (near && c > 0 && s != 0 && std::abs(s) <= std::sin(kShearLimit))
    return ShearRotate(src, dst, c, s, sx, sy, dx, dy, map);
  return Resample(src, dst, map);
}

// The same-canvas result of `fill`, with the consume rules of the *ImageData calls:
// copy = 0 consumes the image (freed on failure when the error is 1, or always when
// `releaseOnAnyFailure`); copy = 1 keeps it. The result of copy = 0 is a new image.
template <class Fill>
rastImage SameCanvasBy(rastImage image, Fill fill, int copy, bool releaseOnAnyFailure) {
  TPicture* out = rastAllocRegisterImage(image);
  if (out && (!MakeDirectory(out) || !fill(out))) {
    rastFreeImage(out);
    out = nullptr;
  }
  if (copy) return out;
  if (out || releaseOnAnyFailure || rastGetLastError() == RAST_ERR_MEMORY) rastFreeImage(image);
  return out;
}

rastImage SameCanvas(rastImage image, const Affine& map, int copy, bool releaseOnAnyFailure) {
  return SameCanvasBy(
      image, [&](TPicture* out) { return Resample(image, out, map); }, copy, releaseOnAnyFailure);
}

// Argument checks shared by the *ImageData calls; on a failed check the consume rule of
// copy = 0 still holds for the translate form only (the others keep the image unless the
// error is memory).
bool CheckDataArgs(rastImage image, const gPoint* point, int copy) {
  if (!HaveImage(image)) return false;
  if (copy != 0 && copy != 1) return Fail(RAST_ERR_MODE), false;
  if (!point) return Fail(RAST_ERR_NO_ARGUMENT), false;
  return Finite({point->x, point->y});
}

// The tile of a tile-granular mirror: words reversed in row order (horizontal) or each
// word reversed in column order (vertical).
void MirrorWords(std::uint32_t* w, bool rows) {
  if (rows) {
    std::reverse(w, w + kTileWords);
    return;
  }
  for (unsigned r = 0; r < kTileWords; ++r) w[r] = TileWord(ReverseBits(RowBits(w[r])));
}

rastImage TileMirror(rastImage image, int reserved1, int reserved2, bool rows) {
  if (!HaveImage(image)) return nullptr;
  if (reserved1 != 0 || reserved2 != 0) return Fail(RAST_ERR_MODE), nullptr;
  if (image->undo && image->undo->recording) return Fail(RAST_ERR_UNDO_ACTIVE), nullptr;
  std::int64_t grown = rows ? std::int64_t{image->tileRows} * 32 : std::int64_t{image->tileColumns} * 32;
  if (grown > RAST_MAX_SIDE ||
      static_cast<std::uint64_t>(grown) * static_cast<std::uint64_t>(rows ? image->columns : image->rows) >
          RAST_MAX_PIXELS)
    return Fail(RAST_ERR_TOO_LARGE), nullptr;
  if (!HasDirectory(image)) {
    // White stays white; only the size grows to whole tiles.
    (rows ? image->rows : image->columns) = static_cast<std::int32_t>(grown);
    return image;
  }
  // Black tiles cut by the old edge hold black only inside the picture: they need storage
  // before they move. Get it all first, so that a failure leaves the image as it was.
  std::size_t n = TileCount(image);
  auto* table = static_cast<TileEntry*>(KitCalloc(n, sizeof(TileEntry)));
  if (!table) return Fail(RAST_ERR_MEMORY), nullptr;
  unsigned edge = rows ? ValidRows(image, image->tileRows - 1) : ValidColumns(image, image->tileColumns - 1);
  for (std::size_t i = 0; i < n && edge < 32; ++i) {
    bool onEdge =
        rows ? i / image->tileColumns == image->tileRows - 1 : i % image->tileColumns == image->tileColumns - 1;
    if (!onEdge || !IsBlack(image->tiles[i])) continue;
    std::uint32_t* w = NewTileWords();
    if (!w) {
      for (std::size_t k = 0; k < n; ++k)
        if (table[k]) KitTileFree(Words(table[k]));
      KitFree(table);
      return Fail(RAST_ERR_MEMORY), nullptr;
    }
    FillBlackWords(image, i, w);
    table[i] = Entry(w);
  }
  // Mirror every tile, then move the entries to their mirrored places.
  for (std::size_t i = 0; i < n; ++i) {
    TileEntry e = table[i] ? table[i] : image->tiles[i];
    if (IsStored(e)) MirrorWords(Words(e), rows);
    table[i] = e;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t tx = i % image->tileColumns, ty = i / image->tileColumns;
    std::size_t to = rows ? (image->tileRows - 1 - ty) * image->tileColumns + tx
                          : ty * image->tileColumns + (image->tileColumns - 1 - tx);
    image->tiles[to] = table[i];
  }
  KitFree(table);
  if (rows)
    image->rows = static_cast<std::int32_t>(grown);
  else
    image->columns = static_cast<std::int32_t>(grown);
  return image;
}

void TransposeTile(TileEntry e) {
  if (!IsStored(e)) return;
  std::uint32_t* w = Words(e);
  std::uint32_t bits[kTileWords];
  for (unsigned r = 0; r < kTileWords; ++r) bits[r] = RowBits(w[r]);
  TransposeBits(bits);
  for (unsigned r = 0; r < kTileWords; ++r) w[r] = TileWord(bits[r]);
}

// Transposes the picture; with no memory for a second table the entries are permuted in
// place by following cycles (slow, but it cannot fail).
void Transpose(TPicture* pic) {
  std::size_t rows = pic->tileRows, cols = pic->tileColumns, n = HasDirectory(pic) ? rows * cols : 0;
  for (std::size_t i = 0; i < n; ++i) TransposeTile(pic->tiles[i]);
  // Entry (ty, tx) at ty * cols + tx moves to tx * rows + ty.
  auto dest = [&](std::size_t i) { return (i % cols) * rows + i / cols; };
  auto* table = static_cast<TileEntry*>(KitAlloc(n * sizeof(TileEntry)));
  if (table) {
    for (std::size_t i = 0; i < n; ++i) table[dest(i)] = pic->tiles[i];
    std::memcpy(pic->tiles, table, n * sizeof(TileEntry));
    KitFree(table);
  } else {
    for (std::size_t start = 0; start < n; ++start) {
      std::size_t k = dest(start);
      while (k > start) k = dest(k);
      if (k < start) continue;  // the cycle was moved from a smaller index
      TileEntry carry = pic->tiles[start];
      for (std::size_t at = dest(start); at != start; at = dest(at)) std::swap(carry, pic->tiles[at]);
      pic->tiles[start] = carry;
    }
  }
  std::swap(pic->rows, pic->columns);
  std::swap(pic->tileRows, pic->tileColumns);
  std::swap(pic->rowDpi, pic->columnDpi);
}

}  // namespace

extern "C" {

rastImage rastTranslateImageData(rastImage image, double dx, double dy, int copy) {
  if (!HaveImage(image)) return nullptr;
  bool ok = true;
  if (copy != 0 && copy != 1) ok = Fail(RAST_ERR_MODE);
  double tx = std::trunc(dx), ty = std::trunc(dy);
  if (ok && !(std::abs(tx) < 1e15 && std::abs(ty) < 1e15)) ok = Fail(RAST_ERR_RANGE);
  if (!ok) {
    if (copy == 0) rastFreeImage(image);
    return nullptr;
  }
  // A shift beyond the picture leaves it white.
  tx = std::clamp(tx, -2.0 * RAST_MAX_SIDE, 2.0 * RAST_MAX_SIDE);
  ty = std::clamp(ty, -2.0 * RAST_MAX_SIDE, 2.0 * RAST_MAX_SIDE);
  rastImage out = SameCanvas(image, Affine{1, 0, -tx, 0, 1, -ty}, 1, false);
  if (copy) return out;
  if (!out) {
    rastFreeImage(image);
    return nullptr;
  }
  // In place: the handle stays, its tiles are the shifted ones; undo starts afresh.
  bool recording = image->undo && image->undo->recording;
  bool protectedImage = image->undo != nullptr;
  TPictureUndo* undo = image->undo;
  image->undo = nullptr;
  TakeOver(image, out);
  image->undo = undo;
  if (protectedImage) {
    rastUndoResetImage(image);
    image->undo->recording = recording;
  }
  return image;
}

rastImage rastRotateImageData(rastImage image, const gPoint* centre, double angle, int copy) {
  if (!CheckDataArgs(image, centre, copy) || !Finite({angle})) return nullptr;
  double x = centre->x, y = centre->y;
  return SameCanvasBy(
      image, [&](TPicture* out) { return Rotate(image, out, angle, x, y, x, y); }, copy, false);
}

rastImage rastMirrorImageData(rastImage image, const gPoint* point, double angle, int copy) {
  if (!CheckDataArgs(image, point, copy) || !Finite({angle})) return nullptr;
  double c, s;
  CosSin(angle, &c, &s);
  // Direction of the line as seen: (c, -s) in picture coordinates (y down). The
  // reflection R = 2 u u^T - I is its own inverse.
  double ux = c, uy = -s;
  double a = 2 * ux * ux - 1, b = 2 * ux * uy, e = 2 * uy * uy - 1;
  double px = point->x, py = point->y;
  Affine map{a, b, px - a * px - b * py, b, e, py - b * px - e * py};
  return SameCanvas(image, map, copy, false);
}

rastImage rastScaleImageData(rastImage image, const gPoint* point, double scanlineFactor, double pixelFactor,
                             int copy) {
  if (!CheckDataArgs(image, point, copy) || !Finite({scanlineFactor, pixelFactor})) return nullptr;
  if (scanlineFactor == 0 || pixelFactor == 0) return Fail(RAST_ERR_GEOMETRY), nullptr;
  double px = point->x, py = point->y;
  Affine map{1 / pixelFactor, 0, px - px / pixelFactor, 0, 1 / scanlineFactor, py - py / scanlineFactor};
  return SameCanvas(image, map, copy, false);
}

rastImage rastRotateImage(rastImage image, double angle, const void* reserved, int copy) {
  if (!HaveImage(image)) return nullptr;
  if (reserved || (copy != 0 && copy != 1)) return Fail(RAST_ERR_MODE), nullptr;
  if (!Finite({angle})) return nullptr;
  double c, s;
  CosSin(angle, &c, &s);
  double w = image->columns, h = image->rows;
  // Canvas of the rotated corners; the rounding guard keeps 90 degrees exact.
  double nw = std::ceil(std::abs(w * c) + std::abs(h * s) - 1e-6);
  double nh = std::ceil(std::abs(w * s) + std::abs(h * c) - 1e-6);
  if (nw > RAST_MAX_SIDE || nh > RAST_MAX_SIDE) return Fail(RAST_ERR_TOO_LARGE), nullptr;
  TPicture* out =
      NewPicture(static_cast<std::int64_t>(std::max(nh, 1.0)), static_cast<std::int64_t>(std::max(nw, 1.0)));
  if (out) {
    bool quarter = std::abs(s) == 1;
    out->rowDpi = quarter ? image->columnDpi : image->rowDpi;
    out->columnDpi = quarter ? image->rowDpi : image->columnDpi;
    if (!Rotate(image, out, angle, w / 2, h / 2, out->columns / 2.0, out->rows / 2.0)) {
      rastFreeImage(out);
      out = nullptr;
    }
  }
  if (!copy && (out || rastGetLastError() == RAST_ERR_MEMORY)) rastFreeImage(image);
  return out;
}

rastImage rastScaleImage(rastImage image, double columnFactor, double rowFactor) {
  if (!HaveImage(image) || !Finite({columnFactor, rowFactor})) return nullptr;
  if (columnFactor <= 0 || rowFactor <= 0) return Fail(RAST_ERR_GEOMETRY), nullptr;
  double w = std::max(1.0, std::round(image->columns * columnFactor));
  double h = std::max(1.0, std::round(image->rows * rowFactor));
  if (w > RAST_MAX_SIDE || h > RAST_MAX_SIDE) return Fail(RAST_ERR_TOO_LARGE), nullptr;
  TPicture* out = NewPicture(static_cast<std::int64_t>(h), static_cast<std::int64_t>(w));
  if (!out) return nullptr;
  out->rowDpi = image->rowDpi * rowFactor;
  out->columnDpi = image->columnDpi * columnFactor;
  double kx = image->columns / w, ky = image->rows / h;
  if (!Resample(image, out, Affine{kx, 0, 0, 0, ky, 0})) {
    rastFreeImage(out);
    return nullptr;
  }
  return out;
}

rastImage rastScaleImageWindow(rastImage image, double width, double height, const gExtents* window) {
  if (!HaveImage(image)) return nullptr;
  if (!window) return Fail(RAST_ERR_NO_ARGUMENT), nullptr;
  if (!Finite({width, height, window->xmin, window->ymin, window->xmax, window->ymax})) return nullptr;
  double w = std::round(width), h = std::round(height);
  if (w < 1 || h < 1) return Fail(RAST_ERR_GEOMETRY), nullptr;
  if (w > RAST_MAX_SIDE || h > RAST_MAX_SIDE) return Fail(RAST_ERR_TOO_LARGE), nullptr;
  auto round = [](double v) { return std::floor(v + 0.5); };
  double x0 = round(std::min(window->xmin, window->xmax));
  double x1 = round(std::max(window->xmin, window->xmax));
  double y0 = round(std::min(window->ymin, window->ymax));
  double y1 = round(std::max(window->ymin, window->ymax));
  TPicture* out = NewPicture(static_cast<std::int64_t>(h), static_cast<std::int64_t>(w));
  if (!out) return nullptr;
  out->rowDpi = image->rowDpi;
  out->columnDpi = image->columnDpi;
  // Output column i shows column x0 + floor(i * span / w): s = k (i + 0.5) + x0 - k / 2.
  double kx = (x1 - x0 + 1) / w, ky = (y1 - y0 + 1) / h;
  if (!Resample(image, out, Affine{kx, 0, x0 - kx / 2, 0, ky, y0 - ky / 2})) {
    rastFreeImage(out);
    return nullptr;
  }
  return out;
}

rastImage rastResizeImage(rastImage image, double rows, double columns) {
  if (!HaveImage(image) || !Finite({rows, columns})) return nullptr;
  double h = std::round(rows), w = std::round(columns);
  if (h < 1 || w < 1) return Fail(RAST_ERR_GEOMETRY), nullptr;
  if (h > RAST_MAX_SIDE || w > RAST_MAX_SIDE) return Fail(RAST_ERR_TOO_LARGE), nullptr;
  TPicture* out = NewPicture(static_cast<std::int64_t>(h), static_cast<std::int64_t>(w));
  if (!out) return nullptr;
  out->rowDpi = image->rowDpi;
  out->columnDpi = image->columnDpi;
  std::uint32_t words[kTileWords], mask[kTileWords];
  std::uint32_t tr = std::min(out->tileRows, image->tileRows);
  std::uint32_t tc = std::min(out->tileColumns, image->tileColumns);
  for (std::uint32_t ty = 0; ty < tr; ++ty)
    for (std::uint32_t tx = 0; tx < tc; ++tx) {
      std::size_t from = static_cast<std::size_t>(ty) * image->tileColumns + tx;
      std::size_t to = static_cast<std::size_t>(ty) * out->tileColumns + tx;
      TileEntry e = image->tiles[from];
      if (IsWhite(e)) continue;
      bool sameArea = ValidColumns(image, tx) == ValidColumns(out, tx) && ValidRows(image, ty) == ValidRows(out, ty);
      if (IsBlack(e) && sameArea) {
        out->tiles[to] = kBlackTile;
        continue;
      }
      ReadTile(image, from, words);
      TileMask(out, to, mask);
      bool any = false;
      for (unsigned r = 0; r < kTileWords; ++r) any |= (words[r] &= mask[r]) != 0;
      if (!any) continue;
      std::uint32_t* w = NewTileWords();
      if (!w) {
        rastFreeImage(out);
        return Fail(RAST_ERR_MEMORY), nullptr;
      }
      std::memcpy(w, words, sizeof words);
      out->tiles[to] = Entry(w);
    }
  return out;
}

rastImage rastHorizontalMirrorImage(rastImage image, int reserved1, int reserved2) {
  return TileMirror(image, reserved1, reserved2, true);
}

rastImage rastVerticalMirrorImage(rastImage image, int reserved1, int reserved2) {
  return TileMirror(image, reserved1, reserved2, false);
}

int MirrorDiagonalTPicture(TPicture* pic) {
  if (!HaveImage(pic)) return 0;
  if (pic->undo) return Fail(RAST_ERR_UNDO_ACTIVE);
  Transpose(pic);
  return 1;
}

void MirrorDiagonaTPicturePanic(TPicture* pic) {
  if (!pic) return;
  if (pic->undo) {
    // The record's per-tile state does not survive a change of shape.
    ReleaseUndo(pic);
  }
  Transpose(pic);
}
}
