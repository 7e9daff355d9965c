/*
 * Decides which paths may enter the input list, by the extension of the name and by whether a file
 * is there. AcceptInputFiles puts each path through IsKnownRasterName and keeps those that pass,
 * in the order given. The filter string for the file dialog is a separate list, so a new extension
 * has to go into both.
 */
#include "plenmarch/inputfiles.h"

#include <strings.h>

#include "qbase/files.h"

namespace plenmarch {
namespace {

constexpr const char* kRasterExtensions[] = {".tif", ".tiff", ".cg4", ".g3",  ".g4",  ".b4",  ".rnl",
                                             ".dsi", ".c4",   ".img", ".pcx", ".rlc", ".mmr", ".cit"};

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

}  // namespace

const char* const kInputFileFilter =
    "TIFF ﾌｧｲﾙ(*.tif)|*.tif|TIFF ﾌｧｲﾙ(*.tiff)|*.tiff|CALS G4 ﾌｧｲﾙ (*.cg4)|*.cg4|G3 ﾌｧｲﾙ(*.g3)|*.g3|"
    "G4 ﾌｧｲﾙ (*.g4)|*.g4|BoeingBedmics ﾌｧｲﾙ (*.B4)|*.B4|RunLenght G4 ﾌｧｲﾙ (*.rnl)|*.rnl|"
    "CImageCorp ﾌｧｲﾙ(*.dsi)|*.dsi|JEDMICS Tiled G4 ﾌｧｲﾙ (*.c4)|*.c4|FileET ﾌｧｲﾙ (*.img)|*.img|"
    "PC Paint ﾌｧｲﾙ(*.pcx)|*.pcx|Image Systems RunLenght ﾌｧｲﾙ (*.rlc)|*.rlc|"
    "Fuji/Xerox MMR ﾌｧｲﾙ (*.mmr)|*.mmr|InterGraph ﾌｧｲﾙ(*.cit)|*.cit|すべてのﾌｧｲﾙ(*.*)|*.*||";

bool IsKnownRasterName(const std::string& path) {
  const std::string name = qbase::FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  // Counted from the dot, "a.tif" gives 4 and passes, while "a.jpeg" gives 5 and is turned away
  // before the table is searched. ".tiff" also gives 5, hence its own test.
  const bool shortExtension = EndsWithNoCase(name, ".tiff") || name.size() - dot <= 4;
  if (!shortExtension) return false;
  for (const char* ext : kRasterExtensions)
    if (EndsWithNoCase(name, ext)) return true;
  return false;
}

std::vector<std::string> AcceptInputFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> accepted;
  for (const std::string& path : paths)
    if (IsKnownRasterName(path) && qbase::IsFile(path)) accepted.push_back(path);
  return accepted;
}

}  // namespace plenmarch
