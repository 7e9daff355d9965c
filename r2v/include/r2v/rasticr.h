// The built-in character recognition: the entries the raster edit engine calls to set it
// up (orientations, classifier files, sample review) and to read the text of a picked
// raster. Statuses are the recogniser's own; the engine translates them.
#pragma once

#include <cstdint>
#include <vector>

#include "rastkit/rastkit.h"

struct IcrClassifier;  // one open classifier file (icrclassifier.h)

// Display functions handed to the verify and review functions (chardisplay.h).
using IcrShowRasterFn = int (*)(int width, int height, rastLineDrawFn run);
using IcrShowPointsFn = void (*)(int width, int height, rastLineDrawFn run);
using IcrShowNothingFn = void (*)();

// Verify function of a character: mode (1 learning into a classifier, 3 otherwise), the
// label (8 bytes, in and out), 8, the height and angle in degrees (in and out), the
// confidence 0..100, the raster around the character, the character's pixels, the train
// flag (out). 0 aborts the run, negative: no character, positive: accept the label.
using IcrVerifyFn = int (*)(int mode, char* label, int labelSize, double* height, double* angle, int confidence,
                            IcrShowRasterFn neighbourhood, IcrShowPointsFn character, int* train);
// Review function of a stored sample: as the verify function with the sample's size and
// orientation, confidence 100, an empty display and the sample's pattern. 0 stops the
// walk, negative deletes the sample, positive keeps it with the edited values.
using IcrReviewFn = int (*)(int mode, char* label, int labelSize, double* size, double* orient, int confidence,
                            IcrShowNothingFn nothing, IcrShowPointsFn sample, int* flag);
// Word verify function: the word, its best dictionary word, the text shown, the final text
// (buffer of 80, out), 80, the angle in degrees, the similarity 0..100, the raster around
// the word, the word's frame, the train flag (in and out). 0 cancels the rest of the check,
// negative ignores the word, positive accepts the final text.
using IcrWordVerifyFn = int (*)(const char* word, const char* best, const char* display, char* final, int size,
                                double* angle, int similarity, IcrShowRasterFn neighbourhood, IcrShowPointsFn frame,
                                int* train);
// Text callback: per orientation, the lines found (strings, heights, anchors as x, y
// pairs, all in image pixels), the orientation in degrees and 1 on the first call of a run.
using IcrTextFn = void (*)(int count, char** strings, double* heights, double* anchors, double angle, int first);

// While the text callback runs: per line it is handed and byte of the line's string, whether
// the character was read unsure (a low confidence, or hardly better than a character of
// another shape, or a shape its neighbours make unlikely), for the user to look at. A
// character the verify function was asked about keeps its mark. Empty outside a callback.
const std::vector<std::vector<bool>>& rastTextUnsureBytes();
// Publishes the marks of the lines being handed to a text callback for its lifetime (the
// text run does; so may any engine that hands lines to the callback).
class IcrUnsureBytes {
 public:
  explicit IcrUnsureBytes(std::vector<std::vector<bool>> unsure);
  ~IcrUnsureBytes();
  IcrUnsureBytes(const IcrUnsureBytes&) = delete;
  IcrUnsureBytes& operator=(const IcrUnsureBytes&) = delete;

 private:
  std::vector<std::vector<bool>> previous_;
};

// Sets the orientations (degrees) under which characters are compared; 1 done, 0 no memory.
int rastIcrInit(const std::int16_t* orientations, std::int32_t count);
// Opens a classifier file into the list: 0, 19 (no name, unreadable or refused file; the
// reader's code in errorCode) or 27 (no memory). The list keeps the newest first.
int rastIcrOpen(std::int32_t loadAnyFile, const char* fileName, std::int32_t* fileID, std::int32_t* numOfChars,
                std::int32_t* errorCode, IcrClassifier** list);
// trainOn 1: the classifier `fileID` learns and no other does; else it stops learning. 1.
int rastIcrTrain(std::int32_t fileID, std::int32_t trainOn, IcrClassifier** list);
// Writes the classifier's samples over an existing file: 0, 19 (target missing or not
// writable) or 6 (writing failed; the target is unchanged).
int rastIcrSave(const char* fileName, std::int32_t fileID, std::int32_t* numOfChars, IcrClassifier** list);
// Closes the classifier: 1 and fileID -1, or 0 for an unknown id.
int rastIcrClose(std::int32_t* fileID, IcrClassifier** list);
// Hands the samples of the classifier in training to the review function. 1.
int rastTextEnumSamples(std::int32_t numOrients, const std::int16_t* orients, std::int32_t numLabels, char** labels,
                        IcrReviewFn review);
// Reads the text of `image` (a copy the recogniser may change): 1 when every orientation
// reached the callback, 0 on failure (the kit's last error tells which).
int rastTextConvert(rastImage image, int charAlignment, double spaceSize, IcrTextFn callback, int recogThreshold,
                    int icrFlag, int maxSpaces, int minCharSize, int maxCharSize, char** ambiguous, int numAmbiguous,
                    IcrVerifyFn verify, int wordFlag, int wordLowSim, int wordHighSim, void (*wordVerify)(void),
                    int touchFlag);
// Loads word dictionaries (the one at trainIndex is the training dictionary that learns
// corrected words) and the similarity file: 0, 1 some file could not be opened (its flag is
// set), 2 no memory. A count of 0 drops every dictionary.
int rastTextWordInit(std::int32_t count, char** names, std::int32_t* errorFlags, std::int32_t trainIndex,
                     const char* simFileName);
// Writes the training dictionary over its file: 0, or 1 when it cannot be written.
int rastTextWordSave(std::int32_t* numOfWords);
// Loads the reference patterns (and the configuration file) that switch the segmentation of
// touching characters on: 0, 1 the patterns cannot be read, 2 no memory. No reference file
// switches it off and answers 0.
int rastTextTouchInit(const char* cfgFileName, const char* refFileName);
// Frees every open classifier of the list and the orientations (end of the engine).
void rastIcrShutDown(IcrClassifier** list);
