// DWG files through a converter program. A DWG input is turned into a temporary
// DXF file that the DXF reader reads; DWG output is a temporary DXF file turned
// into DWG. The converter is an outside program (LibreDWG's dwg2dxf and dxf2dwg,
// or any other) named with its arguments in the data file "adinit.dat" of the
// program folder:
//
//   read=dwg2dxf -y -o {out} {in}
//   write=dxf2dwg -y --as {version} -o {out} {in}
//
// {in} and {out} stand for the input and output paths, {version} for the DWG
// version in LibreDWG's words (r12, r14, r2000, ...), {acadver} for its $ACADVER
// code. Arguments are split at blanks (double quotes keep blanks) before the
// placeholders are put in, and the program is started without a shell. Without
// the file, LibreDWG's programs are used when they are on the search path.
#pragma once

#include <string>
#include <vector>

namespace tessaly {

// What turns DWG into DXF and back: argument patterns, empty when none is set up.
struct DwgConverter {
  std::vector<std::string> read;
  std::vector<std::string> write;
};

// The message of a DWG job that finds no converter.
inline constexpr const char* kNoDwgConverter = "DWG files need a DWG converter program; none is set up";

// 1 when the path's extension is ".dwg" in any case.
int isDwgFile(const char* path);

// The converter set up in "adinit.dat" of the program folder (or LibreDWG's
// programs found on the search path).
DwgConverter loadDwgConverter();

// Splits a pattern line into arguments: blanks separate, double quotes group.
std::vector<std::string> splitConverterPattern(const std::string& line);

// Makes a temporary DXF file from a DWG file: its path, or "" with the status
// message set and progress -1.
std::string dwgToTempDxf(const char* path);

// Writes a slot as DWG: 1, or 0 with the status message, output error and
// progress -1 set. Nothing is left at the output path on failure.
int dxfToDwg(int slot, const char* outputPath);

// The repairs a drawing from a DWG file needs before the reader sees it: an
// entity whose linetype (group 6) names no LTYPE record takes the default
// linetype, and TEXT values out of range are put right. Rewrites the DXF file
// when anything changed; false when it cannot be read or written.
bool repairDwgEntities(const std::string& dxfPath);

// Installs the bridge as the jobs' DWG steps.
void installDwgBridge();

}  // namespace tessaly
