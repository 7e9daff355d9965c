// Recognition parameters: the per-job record vrRecogParam with its CAD (type 1) and MAP
// (type 2) defaults, the upload-parameter and environment records, and the conversion of
// lengths in a caller's unit to whole pixels that both parameter stores share.
#pragma once

#include <cstdint>

struct vrRecogParam {
  std::uint8_t Type;  // 1 CAD, 2 MAP
  std::int16_t Resolution;
  std::int16_t NoiseMin;
  std::int16_t NoiseMax;
  std::int16_t Spare1;
  std::int16_t MaxLineWidth;
  std::int16_t SpatialGap;
  std::int16_t LineWidths[9];  // ascending, ended by -1
  std::int16_t TextMin;
  std::int16_t TextMax;
  std::int16_t Spare2;
  std::int16_t TextOption;
  std::int32_t Spare3;
  std::int16_t Smoothing;
  std::int32_t Spare4;
  std::int32_t DesegVec;
  std::int32_t DesegArc;
  std::int32_t BlobJunctions;
};

struct vrUploadParam {
  std::uint8_t Type;
  std::int32_t Switch[6];
};

struct vrEnvironmentEntry {
  std::int16_t Value[4];
  vrUploadParam* Upload;
  vrRecogParam* Recog;  // type 1
};

struct vrEnvironment {
  vrEnvironmentEntry* Entries;
  std::int16_t Count;
};

// A zeroed record with the CAD defaults for mode 1 and the MAP defaults otherwise.
// Out of memory is fatal to the job; where the fatal handler returns, null.
vrRecogParam* vrCreateVrRecogParam(int mode);
void vrFreeVrRecogParam(vrRecogParam* param);
void vrSetLineWidths(vrRecogParam* param, const std::int16_t widths[9]);

vrUploadParam* vCreateVrUploadParam();
void vrFreeVrUploadParam(vrUploadParam* param);

vrEnvironment* vrEnvironmentHandle(int count);
void vrFreeEnvironmentHandle(vrEnvironment* env);

// The recognition library's default records of the CAD and MAP parameters, in the field
// order of the library. Only the unit characters and the eight line width classes (in the
// unit) have a settled meaning; the other fields are kept with their defaults for callers
// that hand the records on. Both records end alike.
struct VrDefaultParamsTail {
  double Value5;
  double LineWidths[8];
  std::int32_t Int1;
  double Value6;
  double Value7;
  double Value8;
  std::int32_t Int2;
  std::int32_t Int3;
  std::int32_t Range[2];
  std::int32_t Int4;
  double Value9;
  std::int32_t Int5;
  char OutputUnits;  // 'I'
  char Name[12];     // "cad"
  std::int32_t Reserved[4];
  std::int32_t Int6;
  std::int32_t Int7;
};

struct R2VPARAMS {
  char Units;  // 'I'
  double Value1;
  double Value2;
  std::int32_t Switch[3];
  double Value3;
  double Value4;
  VrDefaultParamsTail Tail;
};

struct MAPPARAMS {
  char Units;  // 'I'
  double Value1;
  double Value2;
  std::int32_t Int0;
  std::int32_t Switch1;
  std::int32_t Switch2;
  VrDefaultParamsTail Tail;
};

// Zeroed records with their defaults. Out of memory is fatal to a job; where the fatal
// handler returns, null.
R2VPARAMS* CreateR2VPARAMS();
void FreeR2VPARAMS(R2VPARAMS* params);
MAPPARAMS* CreateMAPPARAMS();
void FreeMAPPARAMS(MAPPARAMS* params);

// The lengths of a parameter store, in the store's unit, and their values in whole pixels
// at the resolution of the last computation.
struct VrLengthStore {
  double resolution;
  char units;        // 'I' inches, 'M' millimetres, 'P' pixels
  double length[8];  // by parameter id
  double widths[8];  // line width classes
  bool computed;
  std::int32_t length_px[8];
  std::int32_t widths_px[8];
};

// Unless the store is computed already: converts its lengths and widths to whole pixels
// at the resolution, rounded half away from zero, and marks it computed. Any other unit
// is logged as "get_param - invalid Units" (level 4, code 7, fatal to a job); where the
// fatal handler returns, every value becomes 1.
void VrComputeLengths(const char* source, VrLengthStore* store, double resolution);
