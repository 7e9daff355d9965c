/*
 * Drives the raster engine's text recognition requests through RasterEdit and keeps the list of
 * classifier files it has open. Opening a file appends its engine id to record.files, and
 * training, saving and closing then reach the engine through that id. Relabelling uses no record:
 * it passes the new character to an engine callback through the shared gRelabelTo, so only one
 * relabelling can run at a time. Most results are 1 for success, turned round from RasterEdit's
 * status, where 0 is success.
 */
#include "recognition/texttraining.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "qbase/cp932.h"
#include "raster/redit.h"

namespace quillarc {

TextTrainingRecord& TextTraining() {
  static TextTrainingRecord record;
  return record;
}

int StartTextRecognition(TextTrainingRecord& record) {
  reditICRInit init{record.orientations.data(), static_cast<std::int32_t>(record.orientations.size())};
  return RasterEdit(REDIT_TEXT_ICR_INIT, &init) == 0 ? 1 : 0;
}

int OpenDefaultTextTraining(TextTrainingRecord& record, const std::string& userFolder,
                            const std::string& programFolder) {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(userFolder) / "default.icr";
  std::error_code ec;
  // Copied only when missing, so that training saved in the user's file is kept.
  if (!fs::exists(path, ec)) {
    // Without a program folder the name is relative, so the current directory is searched.
    const fs::path source = programFolder.empty() ? fs::path("default.icr") : fs::path(programFolder) / "default.icr";
    fs::copy_file(source, path, fs::copy_options::overwrite_existing, ec);  // a failed copy shows when opening
  }
  return OpenTextTrainingFile(record, path.string());
}

int OpenTextTrainingFile(TextTrainingRecord& record, const std::string& path) {
  std::string name = path;  // the whole path: a cut one would open another file
  reditICROpen open{1, name.data(), 0, 0, 0};
  const std::int32_t status = RasterEdit(REDIT_TEXT_ICR_OPEN, &open);
  // Status 0 alone is not enough: an errorCode of 0x10 is refused, while 0x0F passes.
  if (status == 0 && (open.errorCode & 0x70) == 0 && record.files.size() < TextTrainingRecord::kMaxFiles) {
    record.files.push_back({open.fileID, path, 0});
    return 1;
  }
  if (status == 0) {
    // Opened but not listable: the engine must not keep a classifier nobody closes.
    reditICRClose close{open.fileID};
    RasterEdit(REDIT_TEXT_ICR_CLOSE, &close);
  }
  if (record.warn) record.warn("ICRファイルを読み込むことができません");
  return 0;
}

// A negative index trains every open file; with three files, 2 trains the last one and 3 trains
// none.
void TrainTextRecognition(TextTrainingRecord& record, int index, int value) {
  for (std::size_t k = 0; k < record.files.size(); ++k) {
    if (index >= 0 && static_cast<std::size_t>(index) != k) continue;
    reditICRTrain train{record.files[k].id, value};
    RasterEdit(REDIT_TEXT_ICR_TRAIN, &train);
    record.files[k].trained = 1;
  }
}

int SaveTextTrainingFile(TextTrainingRecord& record, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= record.files.size()) return 0;
  std::string name = record.files[static_cast<std::size_t>(index)].path;
  reditICRSave save{name.data(), record.files[static_cast<std::size_t>(index)].id, 0};
  return RasterEdit(REDIT_TEXT_ICR_SAVE, &save) == 0 ? 1 : 0;
}

void CloseTextTraining(TextTrainingRecord& record) {
  for (std::size_t k = 0; k < record.files.size(); ++k) {
    SaveTextTrainingFile(record, static_cast<int>(k));  // a failed save is not reported
    reditICRClose close{record.files[k].id};
    RasterEdit(REDIT_TEXT_ICR_CLOSE, &close);
  }
  // Cleared only after the loop, because SaveTextTrainingFile looks entries up by index.
  record.files.clear();
}

namespace {

// The label the armed review writes into the first matching sample; empty when disarmed.
std::string gRelabelTo;

// Disarms itself after one sample, so later samples of the same pass keep their labels.
int RelabelFirst(int, char* label, int size, double*, double*, int, void*, void*, int* flag) {
  if (!gRelabelTo.empty()) {
    // Zeroed first, so that a one-byte label leaves no second byte of the old character behind.
    std::memset(label, 0, static_cast<std::size_t>(size));
    std::memcpy(label, gRelabelTo.data(), std::min<std::size_t>(gRelabelTo.size(), static_cast<std::size_t>(size)));
    *flag = 1;
    gRelabelTo.clear();
  }
  return 1;
}

// The text's characters (1 or 2 bytes each).
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = qbase::CharLength(text, i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

int RelabelSamples(const std::string& recognised, const std::string& corrected, double angle) {
  // Characters, not bytes: a double-byte character is relabelled as a whole.
  const std::vector<std::string> from = Characters(recognised), to = Characters(corrected);
  // Characters are paired by position, so texts of unequal length are refused before the engine is
  // called.
  if (from.size() != to.size()) return 0;
  if (recognised == corrected) return 1;
  std::int16_t orient = static_cast<std::int16_t>(std::trunc(angle + 0.5));
  // Room for a double-byte character and its terminating zero.
  char label[3] = {};
  char* labels[1] = {label};
  reditTextSamples review{1, &orient, 1, labels, reinterpret_cast<reditTextFn>(RelabelFirst)};
  std::int32_t status = 0;
  // For "cat" corrected to "cot" only k = 1 reaches the engine, looking for "a" with "o" armed. A
  // failure ends the loop, but earlier replacements are not undone.
  for (std::size_t k = 0; k < from.size() && status == 0; ++k) {
    if (from[k] == to[k]) continue;
    std::memset(label, 0, sizeof label);
    std::memcpy(label, from[k].data(), from[k].size());
    gRelabelTo = to[k];
    status = RasterEdit(REDIT_TEXT_SAMPLES, &review);
    // When no sample matched, the callback has not disarmed the label, so it is cleared here.
    gRelabelTo.clear();
  }
  return status == 0 ? 1 : 0;
}

}  // namespace quillarc
