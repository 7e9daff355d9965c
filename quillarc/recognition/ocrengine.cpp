// The engine wrapper: loading, the entry calls, the turn in steps, the result block and the
// preview of the window read.
#include "recognition/ocrengine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "figures/rasterlayer.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/registry.h"
#include "qbase/tempfiles.h"
#include "qui/msgbox.h"
#include "rastkit/rastkit.h"

namespace quillarc {

// Tests only that the file stands beside the executable; nothing is loaded, so a true answer does
// not promise that LoadLibraryQuietly succeeds.
bool OcrEngineInstalled() { return qbase::IsFile(qbase::ExecutableFolder() + kOcrEngineFile); }

// The one engine is built on the first call, so its parameters, line list and result block are
// shared by every caller of this function.
COcrEngine& OcrEngine() {
  static COcrEngine engine;
  return engine;
}

COcrEngine::COcrEngine() { SetDefaultParameters(); }

// Ends the engine only if LoadOcrEngine started it. End can still look up its entries here because
// the library is never unmapped.
COcrEngine::~COcrEngine() {
  std::free(resultBlock_);
  resultBlock_ = nullptr;
  if (initialised_) End();
  lines_.Clear();
}

int COcrEngine::LoadLibraryQuietly() {
  // One library for the program, loaded on first success and kept mapped until the process
  // ends: Tesseract's worker threads may still be parked inside it at exit.
  static qbase::DynamicLibrary* library = nullptr;
  // A failed load leaves the pointer null, so the next call tries again; after a success every
  // later call reuses the same mapping.
  if (!library)
    if (std::optional<qbase::DynamicLibrary> loaded = qbase::DynamicLibrary::Load(kOcrEngineFile))
      library = new qbase::DynamicLibrary(std::move(*loaded));
  module_ = library;
  return module_ ? 1 : 0;
}

// Unlike LoadLibraryQuietly, this tells the user when the library cannot be loaded. A missing or
// failing YndInit returns 0 without a message.
int COcrEngine::LoadOcrEngine() {
  if (!LoadLibraryQuietly()) {
    qui::MessageBox("OCRSYS.DLLがありません。", "", qui::MB_OK);
    return 0;
  }
  auto init = Entry<std::int32_t (*)(std::int32_t*)>("YndInit");
  if (!init) return 0;
  std::int32_t error = 0;
  initialised_ = init(&error) ? 1 : 0;
  return initialised_;
}

// Clearing initialised_ keeps the destructor from ending the engine a second time. A missing entry
// is simply passed over.
void COcrEngine::End() {
  if (auto end = Entry<std::int32_t (*)()>("YndEnd")) end();
  if (auto free = Entry<std::int32_t (*)()>("YndFreeResult")) free();
  initialised_ = 0;
}

int COcrEngine::LoadImage(const std::string& path, std::int16_t kind) {
  auto load =
      Entry<std::int32_t (*)(const char*, std::int16_t, std::uint16_t*, std::int32_t, std::int32_t*)>("YndLoadImage");
  if (!load) return 0;
  std::uint16_t page = 0;
  std::int32_t error = 0;
  return load(path.c_str(), kind, &page, 0, &error);
}

// Turns the loaded image by whole degrees, against the sign of the angle; an angle of 0 means the
// stored skewAngle_. The fold at 180 comes before that test, so 360 also selects the stored angle.
int COcrEngine::SkewImage(double angle) {
  auto skew = Entry<std::int32_t (*)(double, std::int32_t, std::int32_t*)>("YndSkewImage");
  if (!skew) return 0;
  std::int32_t error = 0;
  if (angle >= 180) angle -= 360;
  if (angle == 0) angle = skewAngle_;
  if (angle == 0) return skew(0.0, 0, &error);
  // Steps of at most 45 degrees, all one way: the last step is what remains.
  int n = -static_cast<int>(std::trunc(angle));
  // This value is returned when the loop makes no call: an angle of 0.6 truncates to 0 degrees,
  // which counts as done.
  int result = 1;
  const int sign = n < 0 ? -1 : 1;
  // An angle of 200 becomes -160, so n is 160 and the steps are 45, 45, 45 and 25. An angle of 100
  // gives -45, -45 and -10.
  for (int left = n * sign; left > 0; left -= 45) result = skew(sign * std::min(left, 45), 0, &error);
  return result;
}

// Only stores the bounds; they reach the engine when Recognize next passes params_.
void COcrEngine::SetRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  params_.left = left;
  params_.top = top;
  params_.right = right;
  params_.bottom = bottom;
}

// Runs the engine on the current params_. A cancelled run is recorded apart from the return value,
// so that a caller can tell it from other outcomes.
int COcrEngine::Recognize() {
  auto recog = Entry<std::int32_t (*)(std::int16_t, const YndRecogParam*, std::int32_t, std::int32_t*)>("YndRecog");
  if (!recog) return 0;
  std::int32_t error = 0;
  const int result = recog(1, &params_, 0, &error);
  cancelled_ = error == kYndCancelled ? 1 : 0;
  return result;
}

void COcrEngine::SetProgress(YndProgressProc proc, void* user) {
  auto set = Entry<std::int32_t (*)(YndProgressProc, void*, std::int32_t*)>("YndSetProgress");
  std::int32_t error = 0;
  if (set) set(proc, user, &error);
}

// Fetches the engine's result block, splits its records into lines and has the line list place
// them and build their texts. This object owns the block from then on and frees it when the next
// one arrives or at destruction.
int COcrEngine::GetResult() {
  auto get = Entry<void* (*)(std::int16_t, std::int32_t*)>("YndGetResult");
  std::int32_t error = 0;
  void* block = get ? get(2, &error) : nullptr;
  int result = 0;
  if (block) {
    // The line list points into the block: the old one goes only once the list is rebuilt.
    lines_.Clear();
    std::free(resultBlock_);
    resultBlock_ = block;
    YndResultHeader header;
    std::memcpy(&header, block, sizeof header);
    // The header's size is in bytes, so the division gives whole records and drops a partial one
    // at the end. It is an upper bound, because a zero code ends the loop earlier.
    const std::uint16_t count = static_cast<std::uint16_t>(header.size / sizeof(YndResultRecord));
    const YndResultRecord* records = YndRecords(block);
    // AddLine returns the new number of lines, so the index of the added line is one less.
    int line = lines_.AddLine() - 1;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint16_t code = records[i].code;
      if (code == 0) break;
      // A carriage return and line feed packed in one code, or a tab, starts a new line. Two in a
      // row leave an empty line, which Finish removes.
      if (code == 0x0D0A || code == 9)
        line = lines_.AddLine() - 1;
      else
        lines_.AddChar(line, &records[i]);
    }
    result = 1;
  }
  // The angle is truncated because SkewImage turned the image by whole degrees only. This also
  // runs when no block came, and the lines kept from before are then placed afresh from their
  // records.
  lines_.Finish(std::trunc(skewAngle_), origin_.x, origin_.y);
  return result;
}

void COcrEngine::FreeImage() {
  if (auto free = Entry<std::int32_t (*)()>("YndFreeImage")) free();
}

void COcrEngine::FreeResult() {
  if (auto free = Entry<std::int32_t (*)()>("YndFreeResult")) free();
}

namespace {

// Writes the low byte first whatever the host's byte order, as the bitmap header requires: 40
// through PutU32 becomes 28 00 00 00 in hexadecimal.
void PutU16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The preview (index 1 ink) as a packed bitmap whose palette entry 0 is black: each row's
// bits inverted, the rows bottom-up. It is built here in memory, not read back from a
// temporary .BMP file.
std::vector<std::uint8_t> PackedBitmap(const QImage& preview) {
  constexpr std::size_t kHeader = 40, kPalette = 8;
  const int width = preview.width(), height = preview.height();
  // Bitmap rows are padded to a multiple of four bytes: a width of 32 gives 4 bytes, a width of 33
  // gives 8.
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  std::vector<std::uint8_t> packed(kHeader + kPalette + stride * static_cast<std::size_t>(height), 0);
  std::uint8_t* h = packed.data();
  PutU32(h, kHeader);
  PutU32(h + 4, static_cast<std::uint32_t>(width));
  PutU32(h + 8, static_cast<std::uint32_t>(height));
  PutU16(h + 12, 1);  // planes
  PutU16(h + 14, 1);  // bits per pixel; compression 0
  PutU32(h + 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
  // A negative resolution would turn into a huge unsigned number, so it is written as 0.
  PutU32(h + 24, static_cast<std::uint32_t>(std::max(preview.dotsPerMeterX(), 0)));
  PutU32(h + 28, static_cast<std::uint32_t>(std::max(preview.dotsPerMeterY(), 0)));
  std::uint8_t* palette = h + kHeader;  // entry 0 black, entry 1 white (blue, green, red, 0)
  palette[4] = palette[5] = palette[6] = 255;
  std::uint8_t* bits = palette + kPalette;
  // Copying the shorter of the two row lengths keeps the loop inside both buffers.
  const std::size_t used = std::min<std::size_t>(stride, static_cast<std::size_t>(preview.bytesPerLine()));
  for (int row = 0; row < height; ++row) {
    const uchar* from = preview.constScanLine(height - 1 - row);
    std::uint8_t* to = bits + stride * static_cast<std::size_t>(row);
    for (std::size_t k = 0; k < used; ++k) to[k] = static_cast<std::uint8_t>(~from[k]);
  }
  return packed;
}

}  // namespace

// Draws the window of the layer into a one-bit preview and derives the packed bitmap from it. The
// members change only after the drawing is complete, so an early return of 0 leaves the former
// preview in place.
int COcrEngine::PrepareImage(CRasterLayer* layer, const qui::CRect& window) {
  if (!layer || window.IsRectEmpty()) return 0;
  QImage preview(window.Width(), window.Height(), QImage::Format_Mono);
  if (preview.isNull()) return 0;
  preview.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  // A new QImage has uninitialised pixels; whatever the runs do not touch, including window area
  // beyond the page, has to be white.
  preview.fill(0);
  rastImage image = layer->m_image;
  if (image) {
    // The page as shown: its own ink and the pick's, which a pick takes out of the page.
    for (rastImage part : {image, layer->m_selImage}) {
      if (!part) continue;
      const int width = static_cast<int>(rastGetImageWidth(part)), height = static_cast<int>(rastGetImageHeight(part));
      std::int32_t* runs = alloc_sline(width);
      // The window may reach past the page, so rows are limited to those present in both; the
      // columns are limited the same way in the call below.
      for (int y = std::max(window.top, 0); y < std::min(window.bottom, height); ++y) {
        if (!rastGetRowRuns(part, y, std::max(window.left, 0), std::min(window.right, width) - 1, runs)) continue;
        // Runs come in pairs ended by -1, with the second number exclusive: 10, 14 inks columns 10
        // to 13. Subtracting the window's corner turns page positions into preview positions.
        for (const std::int32_t* r = runs; r[0] != -1; r += 2)
          for (int x = r[0]; x < r[1]; ++x) preview.setPixel(x - window.left, y - window.top, 1);
      }
      free_sline(runs);
    }
    const double dpi = rastGetImageColumnDPI(image);
    // QImage wants dots per metre, and an inch is 25.4 mm: 200 dpi gives 7874 after truncation.
    preview.setDotsPerMeterX(static_cast<int>(dpi * 1000 / 25.4));
    preview.setDotsPerMeterY(static_cast<int>(rastGetImageRowDPI(image) * 1000 / 25.4));
  }
  preview_ = std::move(preview);
  previewSize_ = {window.Width(), window.Height()};
  // Stored negated because Finish subtracts it: with the window's left at 200, origin_.x is -200
  // and a character at 30 lands at 230 on the page.
  origin_ = {-window.left, -window.top};
  packedImage_ = PackedBitmap(preview_);
  return 1;
}

// Reads the work image again with other choices, from a freshly started engine. The Japanese
// preset comes first so that an earlier alphanumeric choice leaves no narrowed mask behind. Where
// several flags are set the later test wins, so vertical overrides horizontal.
int COcrEngine::Rerecognize(int japanese, int alphanumeric, int japaneseAndEnglish, int horizontal, int vertical) {
  SetJapanesePreset();
  std::optional<qbase::RegKey> master = qbase::RegKey::Open(qbase::RegRoot::CurrentUser, kOcrMasterKey);
  // Sets the field for this run and also stores the value in the user's registry key; without that
  // key the run still uses it.
  auto choose = [&](std::uint16_t& field, std::uint16_t value, const char* name) {
    field = value;
    if (master) master->SetDword(name, value);
  };
  if (horizontal) choose(params_.style, 2, "PRM_STYLE");
  if (vertical) choose(params_.style, 3, "PRM_STYLE");
  if (japanese) choose(params_.mode, 1, "PRM_MODE");
  if (alphanumeric) {
    choose(params_.mode, 2, "PRM_MODE");
    SetAlphanumericPreset();
  }
  if (japaneseAndEnglish) choose(params_.mode, 3, "PRM_MODE");

  // The old image and result are released while the engine is still running. The restarted engine
  // is then given its dictionary, image, skew and region before recognition.
  FreeResult();
  FreeImage();
  End();
  LoadOcrEngine();
  const std::string dictionary = UserDictionaryPath();
  PrepareUserDictionary(dictionary, 1);
  LoadUserWordDictionary(dictionary);
  // The file is not written here, so it must still be in the temporary folder from earlier work.
  LoadImage(qbase::TempFolder() + "OCRWORK.TIF", 1);
  SkewImage(skewAngle_);
  SetRegion(0, 0, 65535, 65535);
  Recognize();
  return GetResult();
}

// ---- entries no road calls ----

int COcrEngine::SetEnvironment(const YndEnv* env) {
  auto set = Entry<std::int32_t (*)(YndEnv, std::int32_t*)>("YndSetEnv");
  std::int32_t error = 0;
  return set ? set(env ? *env : environment_, &error) : 0;
}

// A null argument selects the bitmap PrepareImage packed; if none was prepared the call returns 0
// without reaching the engine.
int COcrEngine::SetImage(const void* packedDib) {
  auto set = Entry<std::int32_t (*)(const void*, std::int32_t, std::int32_t*)>("YndSetImage");
  const void* image = packedDib ? packedDib : packedImage_.empty() ? nullptr : packedImage_.data();
  if (!set || !image) return 0;
  std::int32_t error = 0;
  return set(image, 0, &error);
}

int COcrEngine::GetEnvironment(YndEnv* env) {
  auto get = Entry<std::int32_t (*)(YndEnv*, std::int32_t*)>("YndGetEnv");
  std::int32_t error = 0;
  return get ? get(env, &error) : 0;
}

int COcrEngine::SaveImage(const std::string& path) {
  auto save =
      Entry<std::int32_t (*)(const char*, std::int16_t, std::int32_t, std::int32_t, std::int32_t*)>("YndSaveImage");
  if (!save) return 0;
  std::int32_t error = 0;
  save(path.c_str(), 1, 0, 0, &error);
  return 1;
}

int COcrEngine::SaveResult(const std::string& path) {
  auto save =
      Entry<std::int32_t (*)(const char*, std::int16_t, std::int32_t, std::int32_t, std::int32_t*)>("YndSaveResult");
  std::int32_t error = 0;
  return save ? save(path.c_str(), 1, 0, 0, &error) : 0;
}

int COcrEngine::DeleteUserDictionary(const std::string& path) {
  auto remove = Entry<std::int32_t (*)(const char*, std::int16_t, std::int32_t*)>("YndDeleteUsrDic");
  std::int32_t error = 0;
  return remove ? remove(path.c_str(), 3, &error) : 0;
}

int COcrEngine::GetUserWordCount() {
  auto count = Entry<std::int16_t (*)(std::int32_t*)>("YndGetUsrTotalWord");
  if (!count) return 0;
  std::int32_t error = 0;
  const std::int16_t n = count(&error);
  // A count of 0 is ambiguous, so the error code decides: 0 without an error is an empty
  // dictionary, 0 with one is reported as 65535.
  return n == 0 && error != 0 ? 65535 : n;
}

// The caller's buffer must hold 36 bytes, which the compiler does not check for an array
// parameter. It is written only on success.
int COcrEngine::GetUserWord(int index, char buffer[36]) {
  auto get = Entry<std::int32_t (*)(std::int16_t, char*, std::int32_t*)>("YndGetUsrWord");
  if (!get) return 0;
  char word[36] = {};
  std::int32_t error = 0;
  if (!get(static_cast<std::int16_t>(index), word, &error)) return 0;
  std::memcpy(buffer, word, sizeof word);
  return 1;
}

int COcrEngine::DeleteUserWord(int index) {
  auto remove = Entry<std::int32_t (*)(std::int16_t, std::int32_t*)>("YndDeleteUsrWord");
  std::int32_t error = 0;
  return remove ? remove(static_cast<std::int16_t>(index), &error) : 0;
}

}  // namespace quillarc
