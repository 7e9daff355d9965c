// The CAD parameter store and the default CAD parameter record.
//
// The store keeps lengths (ids 0, 1, 2, 3, 4, 6, 7), one integer (id 5), seven integers of
// the integer getter (ids 0 to 6) and eight widths, in the unit of the store, and converts
// lengths and widths to whole pixels at the first read after the computed flag was cleared.
// The store is filled by the application (its fields are public); an illegal id is a
// level-4 message with code 7, fatal to a job.
#pragma once

#include <cstdint>

#include "vrparam.h"

struct CadParamStore {
  VrLengthStore lengths;  // by id; id 5 is the integer below
  std::int32_t integer5;
  std::int32_t integers[7];
};

struct R2VPARAMS {
  char Units;
  double Real1, Real2;
  std::int32_t Int1[3];
  double Real3, Real4, Real5;
  double LineWidths[8];
  std::int32_t Int2;
  double Real6, Real7, Real8;
  std::int32_t Int3, Int4;
  std::int32_t Int5[2];
  std::int32_t Int6;
  double Real9;
  std::int32_t Int7;
  char Units2;
  char Name[12];
  std::int32_t Int8[4];
  std::int32_t Int9, Int10;
};

int get_param(int id, double resolution);
int get_param_int(int id, double resolution);
const std::int32_t* get_param_widths(int selector, double resolution);
void clear_param_computed();

R2VPARAMS* CreateR2VPARAMS();
void FreeR2VPARAMS(R2VPARAMS* params);
