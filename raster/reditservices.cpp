// The outside entries in force. An entry stays empty until the work that supplies it lands;
// its commands then answer 24.
#include "raster/reditservices.h"

#include "r2v/rasticr.h"
#include "r2v/rastr2v.h"

namespace {

// Builds the table of function pointers through which the command handlers reach the converters,
// the character recogniser and the raster selectors. Entries whose signatures already agree are
// assigned directly; the rest go through capture-free lambdas that reorder, drop or cast arguments
// and return the callee's result unchanged. The table is built on the first call of
// reditServices(), and handlers then read it by reference, testing an entry for null before they
// rely on it.
ReditServices Defaults() {
  ReditServices s;
  s.cadConvert = rastCadConvert;
  s.mapConvert = rastMapConvert;
  s.setProgressCallback = rastSetProgressCallback;
  s.edgeExtract = rastEdgeExtract;
  // The character recognition keeps its own copy of the orientations of code 90, so the
  // run does not read the caller's array after that call.
  s.textConvert = [](rastImage copy, int charAlignment, double spaceSize, reditTextFn callback, std::int16_t*,
                     std::int32_t, int recogThreshold, int icrFlag, int maxSpaces, int minCharSize, int maxCharSize,
                     char** ambiguous, int numAmbiguous, reditTextFn verify, int wordFlag, int wordLowSim,
                     int wordHighSim, reditTextFn wordVerify, int touchFlag) {
    // The unnamed pointer and the count after callback are not forwarded, so everything from
    // recogThreshold on moves two places forward in this call.
    return rastTextConvert(copy, charAlignment, spaceSize, reinterpret_cast<IcrTextFn>(callback), recogThreshold,
                           icrFlag, maxSpaces, minCharSize, maxCharSize, ambiguous, numAmbiguous,
                           reinterpret_cast<IcrVerifyFn>(verify), wordFlag, wordLowSim, wordHighSim, wordVerify,
                           touchFlag);
  };
  s.textEnumSamples = [](std::int32_t numOrients, std::int16_t* orients, std::int32_t numLabels, char** labels,
                         reditTextFn review) {
    return rastTextEnumSamples(numOrients, orients, numLabels, labels, reinterpret_cast<IcrReviewFn>(review));
  };
  s.icrInit = [](std::int16_t* orientations, std::int32_t count) { return rastIcrInit(orientations, count); };
  s.icrOpen = [](std::int32_t loadAnyFile, char* fileName, std::int32_t* fileID, std::int32_t* numOfChars,
                 std::int32_t* errorCode, IcrClassifier** classifiers) {
    return rastIcrOpen(loadAnyFile, fileName, fileID, numOfChars, errorCode, classifiers);
  };
  s.icrTrain = rastIcrTrain;
  s.icrSave = [](char* fileName, std::int32_t fileID, std::int32_t* numOfChars, IcrClassifier** classifiers) {
    return rastIcrSave(fileName, fileID, numOfChars, classifiers);
  };
  s.icrClose = rastIcrClose;
  s.textWordInit = [](std::int32_t count, char** names, std::int32_t* errorFlags, std::int32_t trainIndex,
                      char* simFileName) { return rastTextWordInit(count, names, errorFlags, trainIndex, simFileName); };
  // The callee is handed the address of the numOfWords field, not the record, so record must point
  // to a real object.
  s.textWordSave = [](reditTextWordSave* record) { return rastTextWordSave(&record->numOfWords); };
  s.textTouchInit = [](char* cfgFileName, char* refFileName) { return rastTextTouchInit(cfgFileName, refFileName); };
  // The pick handlers call the select entries without a null test of their own;
  // reditShapePickReady and reditTextPickReady must have passed first.
  s.selectSpeckles = rastSelectSpeckles;
  s.selectObject = rastSelectObject;
  s.selectSegment = rastSelectSegment;
  s.selectObjectPolyLines = rastSelectObjectPolyLines;
  s.selectWindowObjects = rastSelectWindowObjects;
  s.selectLine = rastSelectLine;
  s.selectCircle = rastSelectCircle;
  s.selectArc = rastSelectArc;
  s.mapSnap = [](rastImage window, double x, double y, double tolerance, int modes, gPoint* result, int* kind) {
    return rastMapSnap(window, x, y, tolerance, modes, result, kind);
  };
  return s;
}

}  // namespace

ReditServices& reditServices() {
  // Initialised once, even when threads race to the first call. The reference is mutable, so a
  // replaced entry stays in force for later callers.
  static ReditServices services = Defaults();
  return services;
}
