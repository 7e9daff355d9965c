// The batch editor's settings: one record of raster edits and vectorisation switches,
// passed by value to every file conversion, with its batch parameter file (an ini file
// of the sections "RAST_EDIT", "VECT_EDIT" and "LAYER_LINE_WIDTH", switches written as
// ON/OFF), its validation, and the moves to and from the .cnv conversion parameters.
//
// Lengths in the record (FILTERW and FILTERH in millimetres; CADHORIVERTLEN,
// MAXLINEWIDTH and LAYERWIDTH in the unit CNVUNIT names) are the user's units; the .cnv
// files and the conversion parameters keep pixels, converted at DPIVAL on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/cnvparams.h"

namespace plenmarch {

inline constexpr int kWidthClassCount = quillarc::kWidthClassCount;

// OUTTYPE values.
enum OutputType : int {
  kOutR14Dxf = 0,
  kOutR14Dwg = 1,
  kOutR12jDxf = 2,
  kOutR12jDwg = 3,
  kOutCadFormat = 4,
};

// The length range of one unit: 1 to 1000000 pixels at 200 dpi, in that unit, each
// rounded to six decimals (mm 0.127 to 126999.995, inch 0.005 to 5000).
struct UnitRange {
  double min;
  double max;
};
UnitRange GetUnitRange(int unitKind, double resolution = 200.0);

// A remark on a settings file found while reading it: the file, its line (0 for the file
// as a whole) and what is wrong with it. What it names is not read.
struct SettingsNote {
  std::string file;
  int line = 0;
  std::string text;
};

// Whether a run can write a vector output type.
using OutputTypeFilter = std::function<bool(int outputType)>;

class CBatchSettings {
 public:
  CBatchSettings();

  std::string path = "default.cnv";  // the .cnv or parameter file last read or written

  std::int32_t FILTER = 0;  // speckle removal
  // Speckle size limits in mm: objects no wider and no higher are erased. Half a
  // millimetre takes dust and keeps the smallest drawn marks (1 mm and more).
  double FILTERW = 0.5;
  double FILTERH = 0.5;
  std::int32_t HORIVERT = 0;  // skew correction
  std::int32_t ROTATE = 0;
  double ROTATEANG = 0.0;  // degrees
  std::int32_t DPI = 0;    // resolution change
  double DPIVAL = 200.0;   // target resolution, dpi
  std::int32_t VECT = 0;   // vectorisation
  std::int32_t OUTTYPE = kOutR14Dxf;
  std::uint8_t CNVUNIT = 0;      // 0 mm, 1 inch
  std::int32_t CNVTYPE = 0;      // layer split: 0 one layer, 1 by layer, 2 by element, 3 by line width
  std::int32_t OUTRASTER = 0;    // carried only; it changes nothing
  std::uint8_t CNVMODE = 0;      // 0 CAD, 1 MAP; CAD as a parameter file without the key reads
  std::int32_t CADHORIVERT = 0;  // horizontal/vertical correction of CAD lines
  double CADHORIVERTANG = 0.0;   // degrees
  double CADHORIVERTLEN = 100.0;
  std::int32_t GAP = 0;
  std::int32_t CNVSMOOTH = 5;           // precision 1 (low) to 9 (high), MAP mode
  double MAXLINEWIDTH = 5.0;            // MAP mode
  double LAYERWIDTH[kWidthClassCount];  // ascending upper limits of the width classes
  std::int32_t LAYERCOL[kWidthClassCount];
  std::int32_t ENABLELAYER = 0;
  std::int32_t POLYCUT = 0;
  std::int32_t POLYCUTNUM = 2;
  std::int32_t OUTBLOCK = 1;

  // Reads a batch parameter file (an empty path reads the record's own path) and stores
  // the path. The file is read once; a UTF-8 byte order mark at its start is skipped. Every missing key, and a missing
  // file, gives the key's read default, which is not always the start value above. A comment after a value (";" after a
  // blank) is no part of it; values are cut to 29 characters and numbers read from the start of the value (none gives
  // 0).
  void ReadParamFile(const std::string& file = {});
  // What the last ReadParamFile did not read: unknown sections and keys, keys outside
  // any section, lines that are no KEY=VALUE.
  const std::vector<SettingsNote>& GetNotes() const { return notes_; }
  // How many sections of the parameter file's three the last ReadParamFile found.
  int KnownSectionCount() const { return knownSections_; }
  // Stores the path (an empty one writes the record's own path) and writes the record:
  // the "RAST_EDIT" keys, and unless onlyNeeded stops earlier, "VECT_EDIT" (only when
  // VECT is on) and the width classes (only when CNVTYPE is 3). Other keys of the file
  // stay. False when the file could not be written; it is then unchanged.
  bool WriteParamFile(const std::string& file, bool onlyNeeded);

  // Checks the record; at the first fault sets message and detail (the file section and
  // key with the value) and returns false. A valid record leaves "No Error." and "".
  // A switch the last ReadParamFile found with a value other than ON or OFF (any case)
  // is the first fault. With writable, only the output types it accepts pass, and the
  // OUTTYPE message lists those.
  bool Validate(OutputTypeFilter writable = nullptr);
  const std::string& GetMessage() const { return message_; }
  const std::string& GetDetail() const { return detail_; }

  // The vectorisation fields to and from conversion parameters; lengths become pixels
  // at dpi (DPIVAL unless given) and back. SEPLAYER becomes 0; the raster fields and the
  // path stay out.
  void ToCnvParams(quillarc::CnvParams* target) const { ToCnvParams(target, DPIVAL); }
  void ToCnvParams(quillarc::CnvParams* target, double dpi) const;
  void FromCnvParams(const quillarc::CnvParams& source);
  // Writes the vectorisation fields into a .cnv file; every key the batch editor does
  // not write stays as it was. False when the file could not be written.
  bool SaveCnvFile(const std::string& file) const;
  // Reads the vectorisation fields from a .cnv file; false, and nothing changed, when
  // the file does not exist. The raster fields and the path stay.
  bool LoadCnvFile(const std::string& file);

 private:
  std::string message_ = "No Error.";
  std::string detail_;
  std::string unknownSwitch_;  // "[section]\nKEY=value" of the first unknown switch value read
  // The message and "[section]\nKEY=value" of the first number key whose value is no number
  // of its kind (a word, an empty value, a fraction for a whole number).
  std::string badNumberMessage_, badNumber_;
  std::vector<SettingsNote> notes_;
  int knownSections_ = 0;
  std::unordered_map<std::string, std::string> written_;  // "SECTION\nKEY" -> the value as the file writes it
};

// The input list of a list file: section "INPUTFILES" with "FILE0", "FILE1", ... and
// "OUTPUTPATH" with "OUTPATH". Every FILEn is read, whatever its number, in the order of
// the file; a gap in the numbering and an empty entry are noted, not an end.
class CInputListFile {
 public:
  // Clears the list and reads the file; the entry count. The file may be CP932 or UTF-8:
  // each path is read the way that names something on disk, UTF-8 when neither does.
  int Read(const std::string& file);
  void Clear();
  // What the last Read noted: gaps in the numbering, empty entries, unknown sections and
  // keys, lines that are no KEY=VALUE.
  const std::vector<SettingsNote>& GetNotes() const { return notes_; }
  // Whether the last Read found "INPUTFILES" or "OUTPUTPATH".
  bool HasKnownSection() const { return knownSection_; }
  int GetCount() const { return static_cast<int>(items_.size()); }
  // Null for an index outside the list.
  const char* GetItem(int index) const;
  // True when the entry was UTF-8 with a character that code page 932 cannot write: its
  // item then holds "?" in that place and names no file.
  bool IsOutsideCp932(int index) const;
  const std::string& GetOutputFolder() const { return outputFolder_; }
  // True when OUTPATH was UTF-8 with a character that code page 932 cannot write.
  bool IsOutputFolderOutsideCp932() const { return outputOutsideCp932_; }

  // Writes a list file: the section "INPUTFILES" is replaced by the entries, then
  // "OUTPATH" is set; every other section stays. False when it could not be written.
  static bool Write(const std::string& file, const std::vector<std::string>& items, const std::string& outputFolder);

 private:
  std::vector<std::string> items_;
  std::vector<int> outsideCp932_;  // indexes of the entries IsOutsideCp932 names
  std::string outputFolder_;
  bool outputOutsideCp932_ = false;
  std::vector<SettingsNote> notes_;
  bool knownSection_ = false;
};

// The batch editor's reading and writing of a .cnv file: its own key set (see
// SaveCnvFile); lengths are pixels.
void ReadBatchCnvFile(const char* path, quillarc::CnvParams* params);
bool WriteBatchCnvFile(const char* path, const quillarc::CnvParams& params);

}  // namespace plenmarch
