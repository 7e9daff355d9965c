// Where Quillarc finds its installed files and keeps its per-user files: the program
// folder, the per-user data folder with the profile "QLMASTER.INI", the default page
// settings "paper.ini", the DXF font name of "vdxffnt.ini", and the per-user "Temp"
// folder, emptied at start and by the last instance to leave.
#pragma once

#include <string>

namespace quillarc {

// Paths are system paths (CP932); folders end with '/'. Set once by InitProgramPaths.
const std::string& ProgramFolder();
const std::string& UserDataFolder();
const std::string& ProfilePath();            // per-user data folder + "QLMASTER.INI"
const std::string& TempFolderPath();         // per-user data folder + "Temp" (no separator at the end)
const std::string& RasterSnapshotPath();     // temp folder + "_C_U_T.$$$"
const std::string& TransformSnapshotPath();  // temp folder + "_M_B_K.$$$"

inline constexpr const char* kProfileFileName = "QLMASTER.INI";
inline constexpr const char* kInstanceMarkerName = "ZOV_TAVNI_TRELLISMOOR199606";

// The start-up sequence: program folder, per-user data folder, profile path, then
// ReadPaperSettings, ReadDxfFontName and ReadPointModeSettings.
void InitProgramPaths();

// The folder of the installed program data, ending with '/'.
std::string GetModulePath();
// Prepares and returns the per-user data folder (the platform's per-user data location
// followed by "Tavin/QLMaster/"): creates it, copies "default.cnv" from the program
// folder and "QLMASTER.INI" from the Windows folder when they are missing.
std::string PrepareUserDataFolder();

// Default page settings, kept in memory and in the binary "paper.ini".
struct PaperSettings {
  int paperCode = 4;
  int width = 297;
  int height = 210;
  int orientation = 1;  // 0 portrait, 1 landscape
  int viewSetting = 1;  // taken by each new view as a display setting
  double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};
PaperSettings& DefaultPaperSettings();
inline constexpr unsigned kPaperSignature = 0x2003;
// 1 when "paper.ini" could be opened (whatever its signature), 0 otherwise.
int ReadPaperSettings();
// 1 when "paper.ini" was written whole, 0 otherwise (the old file then stays).
int WritePaperSettings();

// The DXF font name (at most 63 bytes): first from "vdxffnt.ini", then the Font setting.
char* DxfFontName();  // a 64-byte buffer
// 1 when "vdxffnt.ini" of the program folder could be opened.
int ReadDxfFontName();

// The folder of the installed program, for files needed by name; returns its length.
// It is always the folder of the running program: a user-writable value never decides
// which program runs or which library loads.
int GetRegisteredProgramFolder(std::string* out);

// Start-up: removes stale instance marks, empties (or creates) the temporary folder and
// marks this instance.
void CleanTempFiles();
// Exit: removes this instance's mark and empties the temporary folder when no other
// instance holds a mark.
void ReleaseTempFolder();
std::string MakeTempFilePath(const std::string& name);
// Removes every file of the folder whose name does not begin with '.' (sub-folders stay);
// 0 when the folder does not exist.
int EmptyFolder(const std::string& folder);

}  // namespace quillarc
