// RasterEdit: the trace, the shut-down stub, and the dispatch by the command table to the
// command modules; afterwards the current image goes back into the current layer's record.
#include <cmath>
#include <limits>
#include <utility>

#include "rastkit/kitalloc.h"
#include "reditcommands.h"
#include "reditengine.h"
#include "reditwarp.h"
#include "r2v/rasticr.h"

// Each call passes one gate: RasterEdit refuses re-entry, then Dispatch clears the kit's error,
// traces the call and either hands it to the shut-down stub or looks it up in the command table.
// Run routes it by the command's flags to picking, drawing or the command's handler. The image
// slots live in reditSlots and the rest of the state in gRedit. Engine code that issues a command
// itself uses reditNestedCall, which shares Dispatch but skips the guard.
reditImageSlots reditSlots{};
ReditEngine gRedit;

namespace {

bool Has(const ReditCommand* command, unsigned flag) { return command && (command->flags & flag) != 0; }

std::int32_t Run(const ReditCommand& command, void* record) {
  const std::int32_t code = command.code;
  const bool shape = Has(&command, kReditShape);
  if (shape && gRedit.pickOpen) {
    std::int32_t status = reditPickByShape(code, record);
    if (status != 0) return status;
    // Reached only after status 0, so a failed pick is neither counted nor recorded as the last
    // one.
    gRedit.wholeChanged = 0;
    ++gRedit.pickCount;
    gRedit.pickUndone = 0;
    gRedit.lastPickCode = code;
    gRedit.lastPickOp = gRedit.pickOp;
    return 0;
  }
  if (shape) return Has(&command, kReditDraws) ? reditDrawCommand(code, record) : 0;
  if (Has(&command, kReditActsOnPick)) {
    // Pick mode closes even when nothing was picked; the handler is then skipped and the answer is
    // 0.
    gRedit.pickOpen = 0;
    if (gRedit.pickCount == 0) return 0;
    reditSwapIn(REDIT_REMOVE);
  }
  return command.handler(code, record);
}

// After shut-down only saving, the reports, the display settings and closing still act.
std::int32_t Stub(std::int32_t code, void* record) {
  switch (code) {
    case REDIT_SAVE:
      if (!record) return kReditFailed;
      return reditFileCommand(code, record);
    case REDIT_REDRAW: return reditPickCommand(code, record);
    case REDIT_STATUS:
    case REDIT_FUNCTION:
    case REDIT_CLOSE:
    case REDIT_BOUNDS:
    case REDIT_LAYER_STATUS:
      if (Has(reditCommand(code), kReditTakesRecord) && !record) return kReditFailed;
      return reditLayerCommand(code, record);
    case REDIT_ZOOM:
    case REDIT_LAYER_ZOOM:
      if (!record) return kReditFailed;
      return reditDisplayCommand(code, record);
    case REDIT_COLOR: {
      if (!record) return kReditFailed;
      auto* r = static_cast<reditColor*>(record);
      gRedit.colorFg = r->fg;
      gRedit.colorBg = r->bg;
      gRedit.colorHl = r->hl;
      if (r->fn) gRedit.colorCallback = r->fn;
      reditSetDisplayColours(gRedit.colorFg, gRedit.colorFg);
      return 0;
    }
    default: return 0;
  }
}

std::int32_t Dispatch(std::int32_t code, void* record) {
  rastSetLastError(0);
  reditTrace(code, record);
  if (gRedit.shutDown) return Stub(code, record);
  const ReditCommand* command = reditCommand(code);
  if (!command || Has(command, kReditInert)) return 0;
  // A missing record is answered with the general failure instead of being read through.
  if (Has(command, kReditTakesRecord) && !record) return kReditFailed;
  std::int32_t status = Run(*command, record);
  // The command may have replaced the current image, even when it failed, so the record is
  // refreshed whatever the status.
  if (gRedit.curLayer) gRedit.curLayer->image = C();
  return status;
}

}  // namespace

std::int32_t RasterEdit(std::int32_t code, void* record) {
  // A display, colour or recognition callback of a running call must not start another.
  if (gRedit.callDepth > 0) return kReditFailed;
  ++gRedit.callDepth;
  std::int32_t status = Dispatch(code, record);
  --gRedit.callDepth;
  return status;
}

std::int32_t reditNestedCall(std::int32_t code, void* record) { return Dispatch(code, record); }

bool reditToInt(double v, std::int32_t* out) {
  // Both int32 bounds are exact as doubles, so the cast stays in range. It drops the fraction: 2.9
  // gives 2 and -2.9 gives -2. On false, out is left untouched.
  if (!std::isfinite(v) || v < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      v > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

void reditExchange(rastImage& a, rastImage& b) { std::swap(a, b); }

// The handle gives up its image before it takes the slot's, so neither image is freed.
void reditExchange(rastImage& slot, rastkit::OwnedImage& image) { image.reset(std::exchange(slot, image.release())); }

void reditResetEngine() {
  for (rastImage* slot : {&C(), &P(), &W1(), &W2(), &gRedit.pasteImage}) {
    rastFreeImage(*slot);
    *slot = nullptr;
  }
  KitFree(gRedit.fileInfo);
  rastFreeGC(gRedit.gc);
  for (reditLayer* layer : gRedit.layers) {
    // The current layer's image, gc and fileInfo were already freed through C() and gRedit; going
    // through its record too would free them twice.
    if (!layer || layer == gRedit.curLayer) continue;
    rastFreeImage(layer->image);
    rastFreeGC(layer->gc);
    KitFree(layer->fileInfo);
    KitFree(layer);
  }
  KitFree(gRedit.curLayer);
  rastIcrShutDown(&gRedit.classifiers);
  gRedit = ReditEngine{};
}
