/*
 * Works out the program, user data, profile and temporary paths once and keeps them for the rest
 * of the program, along with the default paper settings and the DXF font name. InitProgramPaths
 * must run first, because the paper, font and profile readers build their file names from the
 * folders it stores. CleanTempFiles comes next, since it derives the temporary folder from the
 * user data folder and registers this instance. ReleaseTempFolder undoes that registration at the
 * end.
 */
#include "shell/paths.h"

#include <cstring>

#include "qbase/binio.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/instance_marker.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

std::string programFolder;
std::string userDataFolder;
std::string profilePath;
std::string tempFolder;
std::string rasterSnapshot;
std::string transformSnapshot;
char dxfFontName[64];
PaperSettings paper;
qbase::InstanceMarker instanceMarker;

// 4 bytes of signature, five 4-byte integers and four 8-byte doubles: 4 + 20 + 32 = 56.
constexpr std::size_t kPaperFileSize = 56;

}  // namespace

const std::string& ProgramFolder() { return programFolder; }
const std::string& UserDataFolder() { return userDataFolder; }
const std::string& ProfilePath() { return profilePath; }
const std::string& TempFolderPath() { return tempFolder; }
const std::string& RasterSnapshotPath() { return rasterSnapshot; }
const std::string& TransformSnapshotPath() { return transformSnapshot; }
PaperSettings& DefaultPaperSettings() { return paper; }
char* DxfFontName() { return dxfFontName; }

std::string GetModulePath() { return qbase::ProgramFolder(); }

std::string PrepareUserDataFolder() {
  std::string folder = qbase::UserDataFolder();
  for (const char* level : {"Tavin", "QLMaster"}) {
    folder += level;
    qbase::CreateFolderTree(folder);  // a failure shows later as missing files and built-in defaults
    folder += "/";
  }
  if (!qbase::PathExists(folder + "default.cnv")) {
    qbase::CopyFile(GetModulePath() + "default.cnv", folder + "default.cnv", true);
  }
  if (!qbase::IsFile(folder + kProfileFileName)) {
    qbase::CopyFile(qbase::WindowsFolder() + kProfileFileName, folder + kProfileFileName, true);
  }
  return folder;
}

void InitProgramPaths() {
  programFolder = GetModulePath();
  userDataFolder = PrepareUserDataFolder();
  profilePath = userDataFolder + kProfileFileName;
  // These three readers need the folders and profile path set above; run earlier, they would look
  // for their files under empty paths.
  ReadPaperSettings();
  ReadDxfFontName();
  ReadPointModeSettings();
}

// Returns 0 when the file cannot be read and 1 otherwise, even if its content was rejected, so 1
// does not mean that the settings changed.
int ReadPaperSettings() {
  std::optional<std::string> data = qbase::ReadWholeFile(userDataFolder + "paper.ini");
  if (!data) return 0;
  qbase::ByteReader r(data->data(), data->size());
  // A file of the wrong signature or too short for every field leaves the defaults.
  if (r.U32() != kPaperSignature || data->size() < kPaperFileSize) return 1;
  PaperSettings p;
  p.paperCode = r.I32();
  p.width = r.I32();
  p.height = r.I32();
  p.orientation = r.I32();
  p.viewSetting = r.I32();
  p.marginLeft = r.F64();
  p.marginTop = r.F64();
  p.marginRight = r.F64();
  p.marginBottom = r.F64();
  paper = p;
  return 1;
}

// The fields go out in the order in which ReadPaperSettings takes them in; a change to one side
// needs the same change to the other and to kPaperFileSize.
int WritePaperSettings() {
  qbase::ByteWriter w;
  w.U32(kPaperSignature);
  w.I32(paper.paperCode);
  w.I32(paper.width);
  w.I32(paper.height);
  w.I32(paper.orientation);
  w.I32(paper.viewSetting);
  w.F64(paper.marginLeft);
  w.F64(paper.marginTop);
  w.F64(paper.marginRight);
  w.F64(paper.marginBottom);
  std::string_view bytes(reinterpret_cast<const char*>(w.data().data()), w.size());
  return qbase::WriteFileSafely(userDataFolder + "paper.ini", bytes) ? 1 : 0;
}

int ReadDxfFontName() {
  std::optional<std::string> data = qbase::ReadWholeFile(programFolder + "vdxffnt.ini");
  if (!data) return 0;
  if (!data->empty()) {
    // The first 32 bytes up to a zero byte, nothing trimmed (a line end stays part of the name).
    std::string name = data->substr(0, 32);
    name = name.substr(0, name.find('\0'));
    // At most 32 bytes and the terminator are stored, which fits the 64-byte buffer. An empty file
    // skips this and keeps the earlier name.
    std::memcpy(dxfFontName, name.data(), name.size());
    dxfFontName[name.size()] = '\0';
  }
  return 1;
}

int GetRegisteredProgramFolder(std::string* out) {
  *out = programFolder.empty() ? GetModulePath() : programFolder;
  return static_cast<int>(out->size());
}

std::string MakeTempFilePath(const std::string& name) { return tempFolder + "/" + name; }

int EmptyFolder(const std::string& folder) {
  if (!qbase::IsFolder(folder)) return 0;
  std::string base = folder;
  if (qbase::FindLastSeparator(base) != base.size() - 1) base += "/";
  for (const std::string& name : qbase::ListFolder(folder)) {
    // Names that begin with a dot are passed over, which covers the "." and ".." entries.
    if (!name.empty() && name[0] != '.') qbase::RemoveFile(base + name);
  }
  return 1;
}

void CleanTempFiles() {
  tempFolder = userDataFolder + "Temp";
  // MakeTempFilePath reads tempFolder, so that must be assigned before the two snapshot paths are
  // built.
  rasterSnapshot = MakeTempFilePath("_C_U_T.$$$");
  transformSnapshot = MakeTempFilePath("_M_B_K.$$$");
  qbase::InstanceMarker::RemoveStale(kInstanceMarkerName);
  // EmptyFolder returns 0 just when the path is not a folder, and then the folder is created.
  if (!EmptyFolder(tempFolder)) qbase::CreateFolder(tempFolder);
  instanceMarker = qbase::InstanceMarker::Add(kInstanceMarkerName);
}

void ReleaseTempFolder() {
  // The own marker goes before the count is taken; otherwise this instance would count itself and
  // the folder would never be emptied.
  instanceMarker.Delete();
  if (qbase::InstanceMarker::Count(kInstanceMarkerName) == 0) EmptyFolder(tempFolder);
}

}  // namespace quillarc
