// The MAP parameter store.
//
// The store keeps lengths in the caller's unit and converts them to whole pixels at the
// image resolution on the first read after the computed flag was cleared; later changes
// of values, unit or resolution are not seen until the flag is cleared again (a MAP job
// clears it when it starts, so each job converts at its own resolution).
//
// Ids: lengths 0, 1, 3, 4, 5, 7; integers 2 and 6 (stored truncated); switches 2 to 5.
// An illegal id is a level-4 message with code 7, fatal to a job; where the fatal handler
// returns, a setter changes nothing, get_mapparam gives 1 and get_mapparam_bol 0.
#pragma once

#include <cstdint>

#include "jobs/recognition_parameters.h"

struct MapParamStore {
  VrLengthStore lengths;
  std::int32_t integer[8];  // by id
  std::int32_t switches[6];
};

void set_mapparam_val(int id, double value);
void set_mapparam_bol(int id, std::int32_t value);
void set_mapparam_widths(const double widths[8]);
void set_mapparam_units(char units);
void clear_mapparam_computed();

int get_mapparam(int id, double resolution);
std::int32_t get_mapparam_bol(int id, double resolution);
// The eight widths in whole pixels (selector 0).
const std::int32_t* get_mapparam_widths(int selector, double resolution);
