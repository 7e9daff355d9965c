// The outside entries the raster edit engine calls: the job drivers and the raster snap of
// the recognition engine, the character recognition's set-up and conversion calls, and the
// raster selection routines. They form one table: the work that supplies an entry makes it
// the default in reditservices.cpp; a command whose entry is empty gives the pick back and
// answers 24. Tests swap entries with ReditServicesOverride.
#pragma once

#include <cstdint>

#include "r2v/rastr2v.h"
#include "raster/redit.h"

struct IcrClassifier;  // an open classifier of the character recognition (its own type)

struct ReditServices {
  // Job drivers: 0 done, else 20, 24 or 27.
  int (*cadConvert)(rastImage image, const R2vCadParams& params) = nullptr;
  int (*mapConvert)(rastImage image, double lineWidthMax, double* widthTable, double smoothing, int composeSegments,
                    int layerFill, int textString, double textOption, char units, R2vResultCallback result) = nullptr;
  void (*setProgressCallback)(R2vProgressCallback callback) = nullptr;
  // Raster snap of a window image: 1 when the search ran (kind 0: nothing found), 0 when
  // the raster search found no black pixel at all.
  int (*mapSnap)(rastImage window, double x, double y, double tolerance, int modes, gPoint* result,
                 int* kind) = nullptr;

  // Character recognition.
  int (*edgeExtract)(rastImage current, rastImage pick, rastImage output) = nullptr;  // nonzero done
  int (*textConvert)(rastImage copy, int charAlignment, double spaceSize, reditTextFn callback,
                     std::int16_t* orientations, std::int32_t numOrientations, int recogThreshold, int icrFlag,
                     int maxSpaces, int minCharSize, int maxCharSize, char** ambiguous, int numAmbiguous,
                     reditTextFn verify, int wordFlag, int wordLowSim, int wordHighSim, reditTextFn wordVerify,
                     int touchFlag) = nullptr;
  int (*textEnumSamples)(std::int32_t numOrients, std::int16_t* orients, std::int32_t numLabels, char** labels,
                         reditTextFn review) = nullptr;
  int (*textWordInit)(std::int32_t count, char** names, std::int32_t* errorFlags, std::int32_t trainIndex,
                      char* simFileName) = nullptr;
  int (*textWordSave)(reditTextWordSave* record) = nullptr;
  int (*textTouchInit)(char* cfgFileName, char* refFileName) = nullptr;
  int (*icrInit)(std::int16_t* orientations, std::int32_t count) = nullptr;
  int (*icrOpen)(std::int32_t loadAnyFile, char* fileName, std::int32_t* fileID, std::int32_t* numOfChars,
                 std::int32_t* errorCode, IcrClassifier** classifiers) = nullptr;
  int (*icrTrain)(std::int32_t fileID, std::int32_t trainOn, IcrClassifier** classifiers) = nullptr;
  int (*icrSave)(char* fileName, std::int32_t fileID, std::int32_t* numOfChars, IcrClassifier** classifiers) = nullptr;
  int (*icrClose)(std::int32_t* fileID, IcrClassifier** classifiers) = nullptr;

  // Raster selection: move what is selected out of `source` into `target` and answer 1, or
  // answer 0 with the kit's last error 1 when memory ran out (another error: nothing found).
  int (*selectSpeckles)(rastImage source, rastImage target, const gExtents* window, rastGC gc,
                        double sizeLimit) = nullptr;
  // Draws the stroke at the point into `target`, confined to the window; `source` unchanged.
  int (*selectSegment)(rastImage source, rastImage target, const gPoint* point, const gExtents* window) = nullptr;
  // Moves the connected object under the point (the gc's colour: 1 black, 0 white), cut at
  // the window, out of `source` into `target`.
  int (*selectObject)(rastImage source, rastImage target, const gPoint* point, const gExtents* window,
                      rastGC gc) = nullptr;
  // Moves every object the polyline crosses within the window out of `source` into `target`
  // (emptied first); 0 also when the selection stays empty.
  int (*selectObjectPolyLines)(rastImage source, rastImage target, const gPline* polyline, const gExtents* window,
                               rastGC gc) = nullptr;
  // Draws into `target` the objects lying wholly in the window whose width or height
  // reaches `sizeMin` and whose sides do not exceed `sizeMax`; `source` unchanged. 0 when
  // none was kept.
  int (*selectWindowObjects)(rastImage source, rastImage target, const gExtents* window, std::int32_t color,
                             double sizeMin, double sizeMax, std::int32_t outside) = nullptr;
  // The raster line, circle or arc along the traced shape: its pixels drawn into `target`
  // (`source` unchanged), the fitted shape and the stroke width written back.
  int (*selectLine)(rastImage source, rastImage target, const gLine* line, std::int32_t endMode, std::int32_t smoothing,
                    std::int32_t widthHint, gLine* result, double* width) = nullptr;
  int (*selectCircle)(rastImage source, rastImage target, const gCirc* circle, std::int32_t smoothing,
                      std::int32_t widthHint, gCirc* result, double* width) = nullptr;
  int (*selectArc)(rastImage source, rastImage target, const gArc* arc, std::int32_t endMode, std::int32_t smoothing,
                   std::int32_t widthHint, gArc* result, double* width) = nullptr;
};

// The table in force.
ReditServices& reditServices();

// Replaces the table for its lifetime (tests).
class ReditServicesOverride {
 public:
  explicit ReditServicesOverride(const ReditServices& services) : saved_(reditServices()) {
    reditServices() = services;
  }
  ~ReditServicesOverride() { reditServices() = saved_; }
  ReditServicesOverride(const ReditServicesOverride&) = delete;
  ReditServicesOverride& operator=(const ReditServicesOverride&) = delete;

 private:
  ReditServices saved_;
};
