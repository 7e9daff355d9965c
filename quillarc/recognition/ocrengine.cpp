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

bool OcrEngineInstalled() { return qbase::IsFile(qbase::ExecutableFolder() + kOcrEngineFile); }

COcrEngine& OcrEngine() {
  static COcrEngine engine;
  return engine;
}

COcrEngine::COcrEngine() { SetDefaultParameters(); }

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
  if (!library)
    if (std::optional<qbase::DynamicLibrary> loaded = qbase::DynamicLibrary::Load(kOcrEngineFile))
      library = new qbase::DynamicLibrary(std::move(*loaded));
  module_ = library;
  return module_ ? 1 : 0;
}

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

int COcrEngine::SkewImage(double angle) {
  auto skew = Entry<std::int32_t (*)(double, std::int32_t, std::int32_t*)>("YndSkewImage");
  if (!skew) return 0;
  std::int32_t error = 0;
  if (angle >= 180) angle -= 360;
  if (angle == 0) angle = skewAngle_;
  if (angle == 0) return skew(0.0, 0, &error);
  // Steps of at most 45 degrees, all one way: the last step is what remains.
  int n = -static_cast<int>(std::trunc(angle));
  int result = 1;
  const int sign = n < 0 ? -1 : 1;
  for (int left = n * sign; left > 0; left -= 45) result = skew(sign * std::min(left, 45), 0, &error);
  return result;
}

void COcrEngine::SetRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  params_.left = left;
  params_.top = top;
  params_.right = right;
  params_.bottom = bottom;
}

int COcrEngine::Recognize() {
  auto recog = Entry<std::int32_t (*)(std::int16_t, const YndRecogParam*, std::int32_t, std::int32_t*)>("YndRecog");
  if (!recog) return 0;
  std::int32_t error = 0;
  return recog(1, &params_, 0, &error);
}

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
    const std::uint16_t count = static_cast<std::uint16_t>(header.size / sizeof(YndResultRecord));
    const YndResultRecord* records = YndRecords(block);
    int line = lines_.AddLine() - 1;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint16_t code = records[i].code;
      if (code == 0) break;
      if (code == 0x0D0A || code == 9)
        line = lines_.AddLine() - 1;
      else
        lines_.AddChar(line, &records[i]);
    }
    result = 1;
  }
  lines_.Finish(std::trunc(skewAngle_), origin_.x, origin_.y);
  return result;
}

void COcrEngine::FreeImage() {
  if (auto free = Entry<std::int32_t (*)()>("YndFreeImage")) free();
}

void COcrEngine::FreeResult() {
  if (auto free = Entry<std::int32_t (*)()>("YndFreeResult")) free();
}

int COcrEngine::PrepareImage(CRasterLayer* layer, const qui::CRect& window) {
  if (!layer || window.IsRectEmpty()) return 0;
  QImage preview(window.Width(), window.Height(), QImage::Format_Mono);
  if (preview.isNull()) return 0;
  preview.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  preview.fill(0);
  rastImage image = layer->m_image;
  if (image) {
    // The page as shown: its own ink and the pick's, which a pick takes out of the page.
    for (rastImage part : {image, layer->m_selImage}) {
      if (!part) continue;
      const int width = static_cast<int>(rastGetImageWidth(part)), height = static_cast<int>(rastGetImageHeight(part));
      std::int32_t* runs = alloc_sline(width);
      for (int y = std::max(window.top, 0); y < std::min(window.bottom, height); ++y) {
        if (!rastGetRowRuns(part, y, std::max(window.left, 0), std::min(window.right, width) - 1, runs)) continue;
        for (const std::int32_t* r = runs; r[0] != -1; r += 2)
          for (int x = r[0]; x < r[1]; ++x) preview.setPixel(x - window.left, y - window.top, 1);
      }
      free_sline(runs);
    }
    const double dpi = rastGetImageColumnDPI(image);
    preview.setDotsPerMeterX(static_cast<int>(dpi * 1000 / 25.4));
    preview.setDotsPerMeterY(static_cast<int>(rastGetImageRowDPI(image) * 1000 / 25.4));
  }
  preview_ = std::move(preview);
  previewSize_ = {window.Width(), window.Height()};
  origin_ = {-window.left, -window.top};
  return 1;
}

int COcrEngine::Rerecognize(int japanese, int alphanumeric, int japaneseAndEnglish, int horizontal, int vertical) {
  SetJapanesePreset();
  std::optional<qbase::RegKey> master = qbase::RegKey::Open(qbase::RegRoot::CurrentUser, kOcrMasterKey);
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

  FreeResult();
  FreeImage();
  End();
  LoadOcrEngine();
  const std::string dictionary = UserDictionaryPath();
  PrepareUserDictionary(dictionary, 1);
  LoadUserWordDictionary(dictionary);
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
  return n == 0 && error != 0 ? 65535 : n;
}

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
