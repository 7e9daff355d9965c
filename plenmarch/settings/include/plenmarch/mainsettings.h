// The main dialog's values and the settings file "Plenmarch.ini" of the per-user
// folder that keeps them from one program start to the next (section "RAST_EDIT").
#pragma once

#include <cstdint>
#include <string>

#include "plenmarch/batchsettings.h"

namespace plenmarch {

inline constexpr const char* kSettingsFileName = "Plenmarch.ini";

struct MainDialogValues {
  std::string outputFolder;      // "OUTPUTPATH"
  std::int32_t filter = 0;       // "FILTER"
  double filterWidth = 0.0;      // "FILTERW", mm
  double filterHeight = 0.0;     // "FILTERH", mm
  std::int32_t rotate = 0;       // "ROTATE"
  std::int32_t rotateIndex = 0;  // "ROTATEANG": 0 90°, 1 180°, 2 270°
  std::int32_t dpi = 0;          // "DPI"
  double dpiValue = 0.0;         // "DPIVAL"
  std::int32_t skew = 0;         // "HORIVERT"
  std::int32_t vectorise = 0;    // "VECT"
};

// Reads the settings file over the values: a missing file or key keeps the value, and
// a rotation index outside 0 to 2 is not taken.
void ReadSettingsFile(const std::string& path, MainDialogValues* values);
// False when the file could not be written; it is then unchanged.
bool WriteSettingsFile(const std::string& path, const MainDialogValues& values);

// The dialog's raster fields to the record and back; the rotation index i stands for
// (i + 1) x 90 degrees.
void ValuesToRecord(const MainDialogValues& values, CBatchSettings* record);
void RecordToValues(const CBatchSettings& record, MainDialogValues* values);

}  // namespace plenmarch
