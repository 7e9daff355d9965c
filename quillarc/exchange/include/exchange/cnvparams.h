// The vector-output settings and their conversion parameter files (".cnv"): profile
// files with the sections "CNVPARAM", "CNVSINGLE" and "CNVMULTI" (Quillarc) and
// "CNVBATCH" (the batch editor). One record serves both programs; each program's
// reader and writer touches only its own keys, so a file shared by both keeps the
// other's values.
#pragma once

#include <cstdint>

namespace quillarc {

inline constexpr int kWidthClassCount = 16;

// Lengths are pixels at the conversion resolution. Fields carry their keys' names.
struct CnvParams {
  // "CNVPARAM"
  std::uint8_t SEPLAYER = 0;
  std::int32_t CNVTYPE = 0;                      // layer mode: 0 one layer, 1 by drawing layer, 2 by type, 3 by width
  std::uint8_t ENABLELAYER = 0;                  // 1: layers are written by name
  std::uint8_t CNVUNIT = 0;                      // 0 mm, 1 inch
  double LAYERWIDTH[kWidthClassCount] = {};      // upper width of each width class
  std::int32_t LAYERCOL[kWidthClassCount] = {};  // colour index of each width class
  std::uint8_t SEPARC = 0;
  std::uint8_t SEPARROW = 0;
  std::int32_t POLYCUT = 0;
  std::int32_t POLYCUTNUM = 0;    // vertices per polyline piece, at least 2 once read
  std::int32_t OUTRASTIMAGE = 0;  // 1: the raster is referenced as an image
  std::int32_t OUTBLOCK = 0;      // 1: groups become blocks
  // "CNVSINGLE"
  std::uint8_t VECTONLY = 0;
  // "CNVMULTI"
  std::uint8_t USEFILLTER = 0;
  double FILLTERWIDTH = 0.0;
  double FILLTERHEIGHT = 0.0;
  std::uint8_t CNVMODE = 0;  // 0 CAD, 1 MAP
  std::int32_t CNVSMOOTH = 0;
  double MAXLINEWIDTH = 0.0;
  std::int32_t OUTTYPE = 0;  // 0 R14 DXF, 1 R14 DWG, 2 R12J DXF, 3 R12J DWG, 4 CAD format, 5 text
  // "CNVBATCH": the batch editor's keys, read and written by its own code.
  std::int32_t OUTRASTER = 0;
  std::int32_t CADHORIVERT = 0;
  double CADHORIVERTANG = 0.0;
  double CADHORIVERTLEN = 0.0;
  std::int32_t GAP = 0;
};

// Reads Quillarc's keys into the record. A missing key keeps the field's value for
// SEPLAYER, CNVTYPE, ENABLELAYER, CNVUNIT, SEPARC, SEPARROW, VECTONLY, USEFILLTER,
// CNVMODE and CNVSMOOTH, and gives POLYCUT 0, POLYCUTNUM 2, OUTRASTIMAGE 0, OUTBLOCK 0
// and OUTTYPE 0; widths, colours and sizes are read as text of at most 30 characters,
// a missing or unreadable one giving 0. 8-bit fields keep the low byte of what is read;
// a value outside its field's range (CNVTYPE 0..3, ENABLELAYER, CNVUNIT and CNVMODE
// 0..1, OUTTYPE 0..5, POLYCUTNUM 2 or more) is taken as missing, and a real that is
// negative or not finite reads as 0. LAYERCOL is kept as read.
void ReadCnvParamFile(const char* path, CnvParams* params);

// Writes Quillarc's 50 keys (integers "%d", reals with six decimals); every other
// section and key of an existing file stays as it was. False when the file could not
// be written (it is then left unchanged).
bool WriteCnvParamFile(const char* path, const CnvParams& params);

}  // namespace quillarc
