// The outside entries in force. An entry stays empty until the work that supplies it lands;
// its commands then answer 24.
#include "raster/reditservices.h"

#include "r2v/rastr2v.h"

namespace {

ReditServices Defaults() {
  ReditServices s;
  s.cadConvert = rastCadConvert;
  s.mapConvert = rastMapConvert;
  s.setProgressCallback = rastSetProgressCallback;
  s.edgeExtract = rastEdgeExtract;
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
  static ReditServices services = Defaults();
  return services;
}
