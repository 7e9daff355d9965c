// Raster files and the paste buffer: load, create, save, cut and paste.
//
// Loading builds the whole new image set before the old one is freed, so a failed load
// keeps the page. Writing goes to a temporary file in the target's folder that is renamed
// over the target only when the kit wrote it whole.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "qbase/files.h"
#include "rastkit/kitalloc.h"
#include "rastkit/rasterfile.h"
#include "reditengine.h"

namespace {

// Moves raster data between files, the in-memory paste buffer and the engine's image slots.
// reditFileCommand picks the operation: Load and Create prepare an image, let ImageSet::Build make
// its companions and hand the set to Install, while Save and Cut write through WriteSafely. Paste
// reads with Import or copies the buffer, positions the result with Place and merges it into the
// current image through the pick image. The kit keeps a single last-error value, so it is cleared
// before calls whose failure is read from it.
ReditEngine& E = gRedit;

// Matched exactly and with case; any other name in a cut or paste record is taken as a file.
constexpr std::string_view kPasteBuffer = "PasteBuffer";

// The record's file name, or false when it has no terminating zero in its 256 bytes.
bool NameOf(const char (&field)[256], std::string* name) {
  // The search stops at the field's 256 bytes, so an unterminated name is never read past its end.
  // An empty name passes and is refused by the functions that open files.
  const void* end = std::memchr(field, 0, sizeof field);
  if (!end) return false;
  name->assign(field, static_cast<const char*>(end));
  return true;
}

std::FILE* OpenForReading(const std::string& name) {
  if (name.empty()) return nullptr;
  return std::fopen(qbase::NativePath(name).c_str(), "rb");
}

bool HasRlcExtension(const std::string& name) {
  std::string ext = qbase::ExtensionOf(name);
  // Setting bit 0x20 folds ASCII capitals to lower case, 'R' (0x52) becoming 'r' (0x72). The size
  // of 4 counts the character before the three letters.
  return ext.size() == 4 && (ext[1] | 0x20) == 'r' && (ext[2] | 0x20) == 'l' && (ext[3] | 0x20) == 'c';
}

// Reads a file through the kit; null with *status 25, 26 or 27 set.
rastImage Import(std::FILE* file, int format, double rowDpi, double columnDpi, int option, int* formatOut,
                 char** description, std::int32_t* status) {
  rastSetLastError(0);
  // The record's resolutions are used only when both are nonzero, and the kit takes the column
  // value before the row value.
  rastImage image = rowDpi != 0 && columnDpi != 0
                        ? rastImportImageEx(file, format, nullptr, formatOut, description, option, columnDpi, rowDpi)
                        : rastImportImage(file, format, nullptr, formatOut, description, option);
  int error = rastGetLastError();
  // Only a null image is a failure. An image that arrives with an error set is kept and reported
  // as 26, so callers must test the image and not the status.
  if (!image) {
    *status = error == RAST_ERR_MEMORY ? kReditNoMemory : kReditReadFailed;
    return nullptr;
  }
  *status = error != 0 ? kReditWarning : 0;
  rastSetLastError(0);
  return image;
}

// A complete image set around a new current image; what is not taken is freed.
struct ImageSet {
  // Members are destroyed in reverse order, so an abandoned set frees the images registered to cur
  // before cur itself.
  rastkit::OwnedImage cur, pick, w1, w2;
  rastGC gc = nullptr;
  ImageSet() = default;
  ImageSet(const ImageSet&) = delete;
  ImageSet& operator=(const ImageSet&) = delete;
  ~ImageSet() { rastFreeGC(gc); }
  // Takes ownership of the image at once; after a false return the set's destructor frees whatever
  // was built.
  bool Build(rastkit::OwnedImage image) {
    cur = std::move(image);
    if (!rastUndoProtectImage(cur.get())) return false;
    rastUndoDisableImage(cur.get());
    w1.reset(rastAllocRegisterImage(cur.get()));
    w2.reset(rastAllocRegisterImage(cur.get()));
    pick.reset(rastAllocRegisterImage(cur.get()));
    if (!w1 || !w2 || !pick || !rastUndoProtectImage(pick.get())) return false;
    rastUndoDisableImage(pick.get());
    gc = rastAllocGC();
    return gc != nullptr;
  }
};

// Replaces the current layer's images, graphics context and file information by the set.
void Install(ImageSet& set, int format, char* description) {
  // The old images must go before the slots are overwritten, as the slots hold their handles.
  // Nothing below can fail and return early, so the layer is not left half replaced.
  reditCloseImages();
  C() = set.cur.release();
  P() = set.pick.release();
  W1() = set.w1.release();
  W2() = set.w2.release();
  // Leaves null in the set, whose destructor would otherwise free the gc the engine now uses.
  E.gc = std::exchange(set.gc, nullptr);
  E.fileInfo = description;
  E.fileFormat = format;
  if (E.curLayer) {
    E.curLayer->image = C();
    E.curLayer->gc = E.gc;
    E.curLayer->fileInfo = description;
    E.curLayer->rowDpi = rastGetImageRowDPI(C());
    E.curLayer->columnDpi = rastGetImageColumnDPI(C());
  }
  reditSetDisplayColours(E.colorFg, E.colorFg);
}

std::int32_t Load(const reditLoad* r) {
  E.rasterShown = 1;
  std::string name;
  if (!NameOf(r->fn, &name)) return kReditFile;
  if (!std::isfinite(r->angle) || !std::isfinite(r->rowDpi) || !std::isfinite(r->columnDpi)) return kReditFailed;
  std::FILE* file = OpenForReading(name);
  if (!file) return kReditFile;
  // An .rlc extension matters only when the record gives format 0; an explicit format wins over
  // the name.
  int format = r->fmt == 0 && HasRlcExtension(name) ? rastkit::RAST_FORMAT_RLC : r->fmt;
  int formatRead = 0;
  char* description = nullptr;
  std::int32_t status = 0;
  rastkit::OwnedImage image(
      Import(file, format, r->rowDpi, r->columnDpi, r->option, &formatRead, &description, &status));
  std::fclose(file);
  if (!image) {
    KitFree(description);
    return status;
  }
  double rowDpi = rastGetImageRowDPI(image.get()), columnDpi = rastGetImageColumnDPI(image.get());
  // Each axis falls back separately: with the initial defaults, a file giving 300 rows and 0
  // columns per inch becomes 300 by 200.
  rastSetImageDPI(image.get(), rowDpi != 0 ? rowDpi : E.defaultRowDpi, columnDpi != 0 ? columnDpi : E.defaultColumnDpi);
  if (r->angle != 0) {
    rastSetLastError(0);
    image.reset(rastRotateImage(image.get(), r->angle, nullptr, 1));
    if (!image) {
      KitFree(description);
      return kReditNoMemory;
    }
  }
  ImageSet set;
  if (!set.Build(std::move(image))) {
    // The set frees its images itself, but the description belongs to this function until Install
    // takes it.
    KitFree(description);
    return kReditNoMemory;
  }
  Install(set, formatRead, description);
  return status;
}

std::int32_t Create(const reditCreate* r) {
  E.rasterShown = 1;
  const double kMax = 4294967295.0;
  // The negated comparisons also reject NaN. The upper limit is the largest uint32, which keeps
  // the casts below defined; they drop fractions, so a height of 100.9 gives 100 rows.
  if (!(r->height >= 1) || !(r->width >= 1) || !(r->rowDpi > 0) || !(r->colDpi > 0) || r->height > kMax ||
      r->width > kMax || !std::isfinite(r->rowDpi) || !std::isfinite(r->colDpi))
    return kReditRange;
  rastSetLastError(0);
  rastkit::OwnedImage image(
      rastAllocImage(static_cast<std::uint32_t>(r->height), static_cast<std::uint32_t>(r->width)));
  if (!image) {
    int error = rastGetLastError();
    return error == RAST_ERR_MEMORY ? kReditNoMemory : error == RAST_ERR_TOO_LARGE ? kReditKitTooLarge : kReditFailed;
  }
  rastSetImageDPI(image.get(), r->rowDpi, r->colDpi);
  ImageSet set;
  if (!set.Build(std::move(image))) return kReditNoMemory;
  Install(set, 0, nullptr);
  return 0;
}

// Writes through a temporary file renamed over the target: 0, 19 (cannot be created) or 6.
template <class WriteFn>
std::int32_t WriteSafely(const std::string& name, WriteFn write) {
  if (name.empty()) return kReditFile;
  qbase::SafeFileWriter writer(name);
  if (!writer.ok()) return kReditFile;
  std::FILE* file = std::fopen(writer.TempPath().c_str(), "wb+");
  if (!file) return kReditFile;
  bool ok = write(file) != 0;
  // The flush and the close stand first in their conditions, so both run even after a failed
  // write, and a late disk error still counts.
  ok = std::fflush(file) == 0 && ok && !std::ferror(file);
  ok = std::fclose(file) == 0 && ok;
  // Commit is reached only with the file closed and every step good; otherwise the target keeps
  // its old contents.
  if (!ok || !writer.Commit()) return kReditWriteFailed;
  return 0;
}

std::int32_t Save(const reditSave* r) {
  if (!C()) return kReditNoImage;
  std::string name;
  if (!NameOf(r->fn, &name)) return kReditFile;
  if (!std::isfinite(r->angle)) return kReditFailed;
  // Must come before the pick image is cleared below, or raster still held there would be lost.
  reditGiveBackPick();
  if (W1()) rastClearImage(W1());
  if (W2()) rastClearImage(W2());
  if (P()) {
    rastClearImage(P());
    rastUndoResetImage(P());
  }
  std::int32_t status = 0;
  rastkit::OwnedImage rotated;
  if (r->angle != 0) {
    rotated.reset(rastRotateImage(C(), r->angle, nullptr, 1));
    // A failed rotation does not stop the save: the unrotated image is written and 28 returned,
    // unless the write fails too and its own status takes precedence.
    if (!rotated) status = kReditRotateFailed;
  }
  rastImage out = rotated ? rotated.get() : C();
  std::int32_t written = WriteSafely(
      name, [&](std::FILE* file) { return rastExportImage(file, out, r->fmt, E.fileInfo, nullptr, nullptr); });
  rotated.reset();
  rastSetLastError(0);
  return written ? written : status;
}

std::int32_t Cut(const reditCut* r) {
  if (!C()) return kReditNoImage;
  std::string name;
  if (!NameOf(r->fn, &name)) return kReditFile;
  gExtents w = r->window;
  for (double* v : {&w.xmin, &w.ymin, &w.xmax, &w.ymax}) {
    // Rounds to the nearest whole pixel with halves going up: 10.5 gives 11 and -10.5 gives -10.
    if (!std::isfinite(*v)) return kReditFailed;
    *v = std::floor(*v + 0.5);
  }
  reditClampWindow(&w, C());
  if (name != kPasteBuffer) {
    std::int32_t written = WriteSafely(name, [&](std::FILE* file) {
      // Without a pick image the callback returns 0, which WriteSafely reports as 6.
      return P() ? rastExportImageWindow(file, P(), r->fmt, E.fileInfo, nullptr, &w) : 0;
    });
    rastSetLastError(0);
    // A name that cannot be written leaves the pick state alone; a failed write instead leaves
    // pick mode open for adding, with the window as last pick.
    if (written == kReditFile) return written;
    if (written) {
      E.pickOpen = 1;
      E.pickOp = REDIT_ADD;
      E.lastPickCode = REDIT_WINDOW;
      return written;
    }
  } else {
    if (!P()) return kReditNothing;
    rastSetLastError(0);
    // The window includes both edges, so columns 10 to 19 make 19 - 10 + 1 = 10 and the copy keeps
    // its size.
    rastImage copy = rastScaleImageWindow(P(), w.xmax - w.xmin + 1, w.ymax - w.ymin + 1, &w);
    if (!copy) {
      // The kit's own code, 27 for its memory error; a failure without one is 24.
      const int error = rastGetLastError();
      return error == RAST_ERR_MEMORY ? kReditNoMemory : error != 0 ? error : kReditFailed;
    }
    // The previous buffer is dropped only once the new copy exists, so a failed cut leaves it
    // usable.
    rastFreeImage(E.pasteImage);
    E.pasteImage = copy;
    E.pasteUnits = E.curLayer ? E.curLayer->inchesPerUnit : 1.0;
  }
  if (E.pickCutMode) return reditErase();
  reditShow(P(), E.colorFg, E.colorFg);
  return reditMergePick();
}

// The image of height h and width w placed on a canvas of the current image's size with its
// left column at x and its bottom row just above row y; null when a step fails.
rastkit::OwnedImage Place(rastkit::OwnedImage image, double x, double y) {
  double h = rastGetImageHeight(image.get()), w = rastGetImageWidth(image.get());
  double H = rastGetImageHeight(C()), W = rastGetImageWidth(C());
  auto resize = [](rastkit::OwnedImage& im, double rows, double columns) {
    im.reset(rastResizeImage(im.get(), rows, columns));
    return im != nullptr;
  };
  auto shift = [](rastkit::OwnedImage& im, double dx, double dy) {
    im.reset(rastTranslateImageData(im.release(), dx, dy, 0));
    return im != nullptr;
  };
  double d = y - h;
  // The order decides which rows survive. With h = 50 and y = 200, d is 150: the canvas must grow
  // first to make room. With h = 1200, H = 1000 and y = 1100, d is -100: resizing first would crop
  // rows that the shift should bring into view. Columns follow the same rule with x.
  bool ok = d >= 0 ? resize(image, H, w) && shift(image, 0, d) : shift(image, 0, d) && resize(image, H, w);
  if (ok) ok = x >= 0 ? resize(image, H, W) && shift(image, x, 0) : shift(image, x, 0) && resize(image, H, W);
  if (!ok) return nullptr;
  return image;
}

// Work image 1 back after a failed paste; the engine shuts down when even that fails.
std::int32_t RestoreWork1(std::int32_t status) {
  if (!W1()) W1() = rastAllocRegisterImage(C());
  return W1() ? status : reditShutdown();
}

std::int32_t PasteImage(const reditPaste* r) {
  std::string name;
  if (!NameOf(r->fn, &name)) return kReditFile;
  bool fromBuffer = name == kPasteBuffer;
  if (!std::isfinite(r->insert.x) || !std::isfinite(r->insert.y) || !std::isfinite(r->rowDpi) ||
      !std::isfinite(r->columnDpi) || std::fabs(r->insert.x) > 1e9 || std::fabs(r->insert.y) > 1e9)
    return kReditFailed;
  std::FILE* file = nullptr;
  if (!fromBuffer) {
    file = OpenForReading(name);
    if (!file) return kReditFile;
  } else if (!E.pasteImage) {
    return kReditNothing;
  }
  if (!C() || !P() || !W2()) {
    if (file) std::fclose(file);
    return kReditNoImage;
  }
  rastFreeImage(W1());
  // From here until work image 1 is allocated again, each failure must leave through RestoreWork1,
  // since the slot is empty.
  W1() = nullptr;
  rastClearImage(W2());
  rastUndoDisableImage(P());
  rastClearImage(P());
  if (!rastUndoEnableImage(P())) {
    if (file) std::fclose(file);
    return RestoreWork1(kReditNoMemory);
  }
  rastUndoResetImage(C());

  rastkit::OwnedImage image;
  std::int32_t status = 0;
  rastSetLastError(0);
  if (fromBuffer) {
    if (r->rowDpi == 0 || r->columnDpi == 0) {
      image.reset(rastCopyImage(E.pasteImage));
    } else {
      // Corrects for a layer whose drawing unit differs from that of the layer cut from. With
      // equal units, a 200 dpi buffer pasted at 400 dpi gets a factor of 2, so 100 columns become
      // 200.
      double units = E.curLayer ? E.curLayer->inchesPerUnit / E.pasteUnits : 1.0;
      if (!std::isfinite(units) || units == 0) units = 1.0;
      double columnFactor = r->columnDpi / rastGetImageColumnDPI(E.pasteImage) * units;
      double rowFactor = r->rowDpi / rastGetImageRowDPI(E.pasteImage) * units;
      if (std::isfinite(columnFactor) && std::isfinite(rowFactor) && columnFactor > 0 && rowFactor > 0)
        image.reset(rastScaleImage(E.pasteImage, columnFactor, rowFactor));
    }
    if (!image) status = rastGetLastError() == RAST_ERR_MEMORY ? kReditNoMemory : kReditReadFailed;
  } else {
    image.reset(Import(file, r->fmt, r->rowDpi, r->columnDpi, 0, nullptr, nullptr, &status));
    std::fclose(file);
  }
  if (!image) return RestoreWork1(status);
  bool warning = status == kReditWarning;

  rastkit::OwnedImage placed = Place(std::move(image), r->insert.x, r->insert.y);
  // Work image 1 receives the pixels set in both the pasted raster and the page. This has to
  // precede the merge below, after which every pasted pixel would be in the page.
  if (!placed || !rastOrImage(P(), placed.get(), 1) || !(W1() = rastAllocRegisterImage(C())) ||
      !rastImageAndImage(W1(), P(), C())) {
    placed.reset();
    rastFreeImage(W1());
    W1() = nullptr;
    rastClearImage(P());
    rastUndoResetImage(P());
    return RestoreWork1(kReditNoMemory);
  }
  placed.reset();
  rastPackWhiteImage(W1());
  reditShow(P(), E.colorFg, E.colorFg);
  // Undo is enabled just before the merge, so a failed merge can be toggled back. Work image 1
  // exists by now and needs only clearing.
  if (!rastUndoEnableImage(C()) || !rastOrImage(C(), P(), 0)) {
    rastUndoToggleImage(C());
    rastUndoResetImage(C());
    rastClearImage(W1());
    rastClearImage(P());
    rastUndoResetImage(P());
    return kReditNoMemory;
  }
  return warning ? kReditWarning : 0;
}

std::int32_t Paste(const reditPaste* r) {
  std::int32_t status = PasteImage(r);
  // Pick mode closes whatever the outcome, even when the paste was refused before touching an
  // image.
  E.pickOpen = 0;
  E.wholeChanged = 0;
  return status;
}

}  // namespace

std::int32_t reditCheckWriteName(const char (&fn)[256]) {
  std::string name;
  if (!NameOf(fn, &name) || name.empty()) return kReditFile;
  // The temporary file the write would go through; discarded unused, the target untouched.
  return qbase::SafeFileWriter(name).ok() ? 0 : kReditFile;
}

std::int32_t reditWriteImageFile(const char (&fn)[256], rastImage image, std::int32_t fmt) {
  std::string name;
  if (!NameOf(fn, &name)) return kReditFile;
  std::int32_t written = WriteSafely(
      name, [&](std::FILE* file) { return rastExportImage(file, image, fmt, E.fileInfo, nullptr, nullptr); });
  // Stops an export error from lingering in the kit after it has been turned into a status.
  rastSetLastError(0);
  return written;
}

// Records are cast without a null test, so callers must have made it, as Stub does for a save.
std::int32_t reditFileCommand(std::int32_t code, void* record) {
  switch (code) {
    case REDIT_LOAD: return Load(static_cast<reditLoad*>(record));
    case REDIT_CREATE: return Create(static_cast<reditCreate*>(record));
    case REDIT_SAVE: return Save(static_cast<reditSave*>(record));
    case REDIT_CUT: return Cut(static_cast<reditCut*>(record));
    case REDIT_PASTE: return Paste(static_cast<reditPaste*>(record));
    default: return 0;
  }
}
