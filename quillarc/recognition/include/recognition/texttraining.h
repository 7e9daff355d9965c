// The program's set-up of the built-in character recognition: the orientations it tries
// and the training files (classifiers) it opens, puts into training and, at an orderly end
// of the program, saves and closes. The per-user training file is "default.icr", copied on
// first use from the installed one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillarc {

struct TextTrainingRecord {
  struct File {
    std::int32_t id = 0;  // the engine's classifier id
    std::string path;
    int trained = 0;  // 1 once put into training
  };
  static constexpr std::size_t kMaxFiles = 360;
  std::vector<File> files;
  // At program load; the eighth entry is 360 (a text run replaces the list by its angle).
  std::vector<std::int16_t> orientations{0, 45, 90, 135, 180, 225, 270, 360};
  // Shows a warning to the user (message 50014); none: nothing is shown.
  void (*warn)(const std::string& text) = nullptr;
};

// The program's record.
TextTrainingRecord& TextTraining();

// Hands the orientations to the engine: 1 when it accepted them.
int StartTextRecognition(TextTrainingRecord& record);
// Opens userFolder + "default.icr", first copying it from programFolder (the installed
// file) when the user has none: 1 when opened.
int OpenDefaultTextTraining(TextTrainingRecord& record, const std::string& userFolder,
                            const std::string& programFolder);
// Opens a training file (any file version): 1 when opened and listed; else the warning.
int OpenTextTrainingFile(TextTrainingRecord& record, const std::string& path);
// Switches training (value 1 on) for the entry, or for every entry with index -1.
void TrainTextRecognition(TextTrainingRecord& record, int index, int value);
// Saves the entry's classifier over its file: 1 when the engine saved it.
int SaveTextTrainingFile(TextTrainingRecord& record, int index);
// Saves and closes every open training file (the program's orderly end).
void CloseTextTraining(TextTrainingRecord& record);

// Teaches a correction to the stored samples of the classifier in training: for each
// character of `recognised` that `corrected` changes, the first stored sample with that
// label at the angle (degrees) is relabelled. Texts are CP932; 0 when their character
// counts differ or the engine refuses, 1 otherwise.
int RelabelSamples(const std::string& recognised, const std::string& corrected, double angle);

}  // namespace quillarc
