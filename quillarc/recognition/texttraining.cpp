#include "recognition/texttraining.h"

#include <filesystem>
#include <system_error>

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
  if (!fs::exists(path, ec)) {
    const fs::path source = programFolder.empty() ? fs::path("default.icr") : fs::path(programFolder) / "default.icr";
    fs::copy_file(source, path, fs::copy_options::overwrite_existing, ec);  // a failed copy shows when opening
  }
  return OpenTextTrainingFile(record, path.string());
}

int OpenTextTrainingFile(TextTrainingRecord& record, const std::string& path) {
  std::string name = path;  // the whole path: a cut one would open another file
  reditICROpen open{1, name.data(), 0, 0, 0};
  const std::int32_t status = RasterEdit(REDIT_TEXT_ICR_OPEN, &open);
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
  record.files.clear();
}

}  // namespace quillarc
