// The hatch patterns of the fill figures in DXF: pattern names and the pattern data
// that follows a HATCH's boundary loops (its definition lines and seed point).
#pragma once

#include <string>

namespace quillarc::dxf {

// Pattern 0 and every number without a pattern of its own: "SOLID".
const std::string& HatchPatternName(int pattern);
// From group 75 up to the seed point (groups 98, 10, 20), lines ending with LF.
const std::string& HatchPatternData(int pattern);

}  // namespace quillarc::dxf
