// Support files of the drawing layer: fonts, the font map and help files found by name,
// and the font map itself.
#pragma once

#include <map>
#include <string>

namespace pravlet {

// The font map's file name, looked for with FindSupportFile.
inline constexpr const char* kFontMapFile = "pravlet.fmp";

// The full path of a support file by name, "\" taken as a folder separator and "|" as a
// blank: the name as given when it names an existing file; else the file part of it in
// the search folder (the drawing's, or none), then in the program's data folder: "Font/"
// for .shx, .shp, .ttf and .fmp files, "Help/" for .hlp files, the folder itself for any
// other. Within a folder, names match without regard to case (drawings name their fonts
// in capitals). Empty when not found.
std::string FindSupportFile(const std::string& searchFolder, const std::string& name);

// The font map found beside the drawing (or in the data folder): the font file names of
// text styles (without folder and extension, lower case) and the font families that draw
// them, from lines "font;family" ("#" begins a comment). Empty without a map.
using FontMap = std::map<std::string, std::string>;
FontMap LoadFontMap(const std::string& drawingFolder);
// The family of a style's font file through the map; empty when the map lacks it.
std::string MappedFamily(const FontMap& map, const std::string& fontFile);

}  // namespace pravlet
