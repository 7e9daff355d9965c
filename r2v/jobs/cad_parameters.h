// The CAD parameter store.
//
// The store keeps lengths (ids 0, 1, 2, 3, 4, 6, 7), one integer (id 5), seven integers of
// the integer getter (ids 0 to 6) and eight widths, in the unit of the store, and converts
// lengths and widths to whole pixels at the first read after the computed flag was cleared.
// The store is filled by the application (its fields are public); an illegal id is a
// level-4 message with code 7, fatal to a job.
#pragma once

#include <cstdint>

#include "jobs/recognition_parameters.h"

struct CadParamStore {
  VrLengthStore lengths;  // by id; id 5 is the integer below
  std::int32_t integer5;
  std::int32_t integers[7];
};

// What each id of the store holds, as a CAD job reads it into its recognition parameters.
enum CadParamId : int {
  kCadParamNoiseMin = 0,      // length: smallest noise speck
  kCadParamNoiseMax = 1,      // length: largest noise speck
  kCadParamTextMin = 2,       // length: smallest text height
  kCadParamTextMax = 3,       // length: largest text height
  kCadParamSpare2 = 4,        // length: kept in the parameters' Spare2
  kCadParamTextOption = 5,    // the one integer
  kCadParamMaxLineWidth = 6,  // length: widest line
  kCadParamSpatialGap = 7,    // length: the gap spatial grouping bridges
};
// Ids of the integer getter that a CAD job reads.
enum CadParamIntId : int {
  kCadParamBlobJunctions = 1,
  kCadParamSpare3 = 6,
};

int get_param(int id, double resolution);
int get_param_int(int id, double resolution);
const std::int32_t* get_param_widths(int selector, double resolution);
void clear_param_computed();
