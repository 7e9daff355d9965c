// The import job through the exchange engine and the readers of the converted drawing.
#include "exchange/dxfengine.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "dxfengine_db.h"
#include "qbase/files.h"
#include "qui/msgbox.h"

namespace quillarc {

namespace {

// A copy of the engine's root whose pointers lead into the engine's memory. It is empty between
// jobs and after FreeDxfDatabase, so the lookups find nothing then.
DbRoot root_{};
unsigned rootsTaken_ = 0;  // counts the root copies taken, so lookups kept aside know a new one
// Set just before the analysis job starts and cleared by FreeDxfDatabase. It stays set when a job
// fails, which tells the caller that there is still something to free.
bool held_ = false;

// Clearing the root counts as well, so a lookup kept aside is dropped even when the next drawing's
// lists happen to lie at the same addresses.
void SetRoot(const DbRoot& root) {
  root_ = root;
  ++rootsTaken_;
}

// An empty folder stays empty, so a name appended to it is relative instead of landing in the root
// directory.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Every line, the last included, is ended with CR LF, so blocks can be joined by plain appending.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

}  // namespace

namespace dxfdb {

DbRoot& Root() { return root_; }
void SetHeld(bool held) { held_ = held; }

// Null without a database or for a kind outside the list table. The entry found may still have no
// records, so callers check count and records themselves.
DbListEntry* List(int kind) {
  if (!root_.lists || kind < 0 || kind >= root_.listCount) return nullptr;
  return &root_.lists[kind];
}

// The drawing's entities are the data sets of the first ENTITIES record; entity indexes in the
// readers below count within it.
Cts* EntitiesRecord() {
  DbListEntry* list = List(LK_ENTITIES);
  return list && list->count > 0 && list->records ? &list->records[0] : nullptr;
}

// An empty name or an absent database is answered here, without asking the engine.
Cts* Block(const std::string& name) {
  if (name.empty() || !root_.lists) return nullptr;
  return dbSearchCtsByName(DB_CNV, LK_BLOCK, name.c_str());
}

// A negative id stands for no text and gives an empty string, as does an id the engine has no text
// for.
std::string Text(int id) {
  const char* text = id >= 0 ? dbStrRefer(DB_CNV, id) : nullptr;
  return text ? text : "";
}

// Does the same as Text but assigns into the caller's string, which keeps its buffer when one
// record is used for many reads.
void AssignText(int id, std::string* out) {
  const char* text = id >= 0 ? dbStrRefer(DB_CNV, id) : nullptr;
  if (text)
    out->assign(text);
  else
    out->clear();
}

namespace detail {

// Where each type keeps the group codes below kMappedCodes. A row is filled once, by FillFields,
// so that the engine need not be asked again for every field read.
TypeFields typeFields[DAT_TYPE_COUNT];

// Kept out of line so that the lookup itself stays a few instructions with nothing to save.
[[gnu::noinline]] const TypeFields& FillFields(int type) {
  static std::mutex filling;
  std::lock_guard<std::mutex> lock(filling);
  TypeFields& t = typeFields[type];
  // Tested again under the lock, as another thread may have filled the row while this one waited.
  // The lock already orders the two threads, so a relaxed load is enough.
  if (!t.ready.load(std::memory_order_relaxed)) {
    for (int code = 0; code < kMappedCodes; ++code) {
      int kind = 0;
      // A negative offset means that the type has no field for the code. Offsets are kept in 16
      // bits, so a component's fields must start below 32768.
      t.offsets[code] = static_cast<int16_t>(lgcComponentField(type, code, &kind));
      t.kinds[code] = static_cast<int8_t>(kind);
    }
    // Stored last and with release order, so that a thread which sees the flag through an acquire
    // load also sees the complete row.
    t.ready.store(true, std::memory_order_release);
  }
  return t;
}

// Asks the engine at each call instead of using the rows above. The offset counts in bytes from
// the start of the component; a negative one becomes null.
const char* SearchedField(const Dat* dat, int code, int* kind) {
  const int offset = lgcComponentField(dat->type, code, kind);
  return offset < 0 ? nullptr : static_cast<const char*>(dat->component) + offset;
}

}  // namespace detail

std::string String(const Dat* dat, int code, bool onlyPresent) {
  std::string text;
  AssignString(dat, code, onlyPresent, &text);
  return text;
}

// Clears the output when the type has no such field, when the field is no string, or when
// onlyPresent is set and the drawing did not give the value. Without onlyPresent the held value
// counts whatever its flag says.
void AssignString(const Dat* dat, int code, bool onlyPresent, std::string* out) {
  int kind = 0;
  const char* f = Field(dat, code, &kind);
  DxfIntVal v{};
  // Copied bytewise, since the field is known only as a byte offset into the component.
  if (f && kind == FIELD_STR) std::memcpy(&v, f, sizeof v);
  if (!f || kind != FIELD_STR || (onlyPresent && !(v.flags & DXFVAL_PRESENT)))
    out->clear();
  else
    AssignText(v.value, out);
}

}  // namespace dxfdb

// ------------------------------------------------------------------ import job --

std::string DxfLogFolder() {
  // The first usable variable decides. XDG_STATE_HOME counts only as an absolute path; a relative
  // one is passed over in favour of HOME. With none of them the answer is empty, and
  // ConvertDxfThroughEngine then hands the engine empty log names.
  std::string folder;
  if (const char* home = std::getenv("QUILLARCH_HOME"); home && *home) {
    folder = WithSlash(home) + "state/";
  } else if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    folder = WithSlash(state) + "Quillarch/";
  } else if (const char* user = std::getenv("HOME"); user && *user) {
    folder = WithSlash(user) + ".local/state/Quillarch/";
  } else {
    return "";
  }
  qbase::CreateFolderTree(folder);
  return folder;
}

// The commands for the analysis job. The drawing's version is not known yet, so ORG_VER is -1;
// this job is what reports it. A command is a keyword line followed by a value line that starts
// with a blank.
bool WriteDxfCommandFileInitial(const std::string& settingsPath) {
  return qbase::WriteFileSafely(settingsPath, Lines({"CMD_ALL", " ---------------", "ORG_VER", " -1", "NEWLINE_MODE",
                                                     " 0", "KANJI_MODE", " 0", "DECIMAL_NUM", " 6"}));
}

// The commands for the conversion, built from the version the analysis reported. From DXF_R13J on,
// that version is named together with the VER_DOWN and CNV_VER entries; older or undefined ones
// get ORG_VER -1 as in the first file.
bool WriteDxfCommandFile(const std::string& settingsPath, const std::string& programFolder, int versionIndex,
                         int textWidth) {
  std::string text = Lines({"CMD_ALL", " ---------------"});
  if (versionIndex >= DXF_R13J)
    text += Lines({"VER_DOWN", " 4", "VER_CNV", " 1", "ORG_VER", " " + std::to_string(versionIndex), "CNV_VER", " 3"});
  else
    text += Lines({"ORG_VER", " -1"});
  text += Lines({"NEWLINE_MODE", " 0", "KANJI_MODE", " 0"});
  if (textWidth) text += Lines({"ADJUST_TEXTLEN", " 1"});
  const std::string folder = WithSlash(programFolder);
  text += Lines({"DECIMAL_NUM", " 6", "RTH_PATH", folder});
  // An optional file of further commands beside the program. Without it the commands end at
  // RTH_PATH; with it, its lines are appended with their line ends made CR LF.
  if (auto fragment = qbase::ReadWholeFile(folder + "EXPLODE.CHG")) {
    std::size_t start = 0;
    while (start < fragment->size()) {
      std::size_t end = fragment->find('\n', start);
      std::string line = fragment->substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Drops the CR of a CR LF file, which would otherwise be doubled by the line end added next.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      text += line + "\r\n";
      // Reached by a last line without a newline. A file that does end in one leaves through the
      // loop's condition, so no extra blank line arises.
      if (end == std::string::npos) break;
      start = end + 1;
    }
    text += "\r\n";
  }
  return qbase::WriteFileSafely(settingsPath, text);
}

namespace {
// What the last job said. ConvertDxfThroughEngine clears three of them at its start;
// lastEndMessage_ needs no clearing because it is read only after a successful wait has set it.
std::string lastMessage_, lastEndMessage_, readNote_, changes_;

// What follows the head of a job's end message (" ： " and the cause), if anything.
std::string NoteOf(const std::string& message) {
  static const std::string joint = " ： ";
  // Cuts at the first joint: a message "A ： B" gives "B", and one without a joint gives an empty
  // note.
  const std::size_t at = message.find(joint);
  return at == std::string::npos ? std::string() : message.substr(at + joint.size());
}
}  // namespace

// Filled only by a job that ended short of 100 percent. It is empty after success, after a stop
// request and when the input was refused before any job.
std::string DxfEngineMessage() { return lastMessage_; }

// Belongs to the analysis job, so it can be set even though the conversion after it failed.
std::string DxfEngineReadNote() { return readNote_; }

std::string DxfEngineChanges() { return changes_; }

// Blocks the calling thread, asking for the state every 2 ms, until the engine reports the job
// finished. A job counts as successful only without a stop request and with a progress of 100. The
// version is handed out only when wantVersion is 1, which the analysis wait uses.
int WaitForEngine(int wantVersion, int* version) {
  EngineStat stat{};
  for (;;) {
    getEngineStat(&stat);
    if (stat.finished) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  lastMessage_.clear();
  // Tested before the progress, so a stopped job brings up a message box and leaves lastMessage_
  // empty instead of being reported as failed.
  if (stat.stopRequest) {
    qui::MessageBox("stopEngine() によるプロセス中止", "", qui::MB_OK);
    return 0;
  }
  if (stat.progress != 100) {
    // The length is bounded by the array, so a message that fills it without a terminating zero is
    // still read within it.
    lastMessage_.assign(stat.message, strnlen(stat.message, sizeof stat.message));
    return 0;
  }
  lastEndMessage_.assign(stat.message, strnlen(stat.message, sizeof stat.message));
  if (wantVersion == 1 && version) *version = stat.versionIndex;
  return 1;
}

void GetDxfDatabaseRoot() {
  void* address = nullptr;
  getDBAddress(&address);
  // The address leads to an array of roots, of which the element at index 1 is copied. Without an
  // address the copy is empty and the lookups find nothing.
  SetRoot(address ? static_cast<DbRoot*>(address)[1] : DbRoot{});
  // A reference's items are read one by one, each read finding its block by name.
  if (root_.lists) dbKeepNameIndex(DB_CNV, LK_BLOCK);
}

int FreeDxfDatabase() {
  // The copy is dropped before the engine frees its memory, so no later lookup can follow a
  // pointer into it. Records already read keep their own strings and stay usable.
  SetRoot(DbRoot{});
  held_ = false;
  return dbAllFree();
}

bool DxfDatabaseHeld() { return held_; }

namespace {

// Whether the engine can take the file. A ".dwg" name goes to the engine's DWG converter.
// Anything else must be DXF text: the engine reads any bytes as DXF and repairs what it
// finds (a TIFF image becomes an empty drawing), so DWG content under another name (the
// "AC10" signature), files with NUL bytes near the start (binary DXF, images, programs)
// and files whose first line is no group code are refused before any job.
bool IsEngineInput(const std::string& path) {
  std::string ext = qbase::ExtensionOf(path);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The extension was lowered above, so ".DWG" comes here too. For these names the content is not
  // looked at, only that the file exists.
  if (ext == ".dwg") return qbase::IsFile(path);
  std::FILE* f = std::fopen(qbase::NativePath(path).c_str(), "rb");
  if (!f) return false;
  // The tests below see no more than the first 4096 bytes.
  char buffer[4096];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  const std::string_view head(buffer, n);
  if (head.find('\0') != std::string_view::npos) return false;
  if (head.size() >= 6 && head.substr(0, 4) == "AC10" && head.find('\n') > 6) return false;
  // Blank lines before the first group code are tolerated; an empty or entirely blank file is
  // refused.
  std::size_t i = head.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return false;
  if (head[i] == '-' || head[i] == '+') ++i;
  // The first line must be a whole number with an optional sign and nothing but blanks around it:
  // "  0" passes, "0 SECTION" does not.
  const std::size_t digits = i;
  while (i < head.size() && std::isdigit(static_cast<unsigned char>(head[i]))) ++i;
  if (i == digits) return false;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r')) ++i;
  // The end of the bytes read is accepted in place of a line end.
  return i == head.size() || head[i] == '\n';
}

}  // namespace

// Runs two jobs in order: the analysis finds the drawing's version, and the conversion uses
// commands written for that version. Both command files go to the same path, so the second may be
// written only when the first job is over. Any failing step answers 0. From the point where held_
// is set, the caller has to call FreeDxfDatabase, after a failure as well as after success.
int ConvertDxfThroughEngine(const std::string& inputPath, const std::string& programFolder,
                            const std::string& tempFolder, int textWidth, int logFlag) {
  lastMessage_.clear();
  readNote_.clear();
  changes_.clear();
  // Comes before the root is cleared, so refused input leaves a drawing held from an earlier run
  // readable.
  if (tempFolder.empty() || !IsEngineInput(inputPath)) return 0;
  const std::string settings = WithSlash(tempFolder) + "dxfcv.chg";
  const std::string folder = WithSlash(programFolder);
  const std::string logs = logFlag == 1 ? DxfLogFolder() : "";
  const std::string analyzeLog = logs.empty() ? "" : logs + "analyze.log";
  const std::string readLog = logs.empty() ? "" : logs + "dxfread.log";
  // The analysis replaces the engine's data, so pointers into the earlier drawing must be gone
  // before it starts.
  SetRoot(DbRoot{});
  if (!WriteDxfCommandFileInitial(settings)) return 0;
  held_ = true;  // the analysis job replaces whatever the engine held
  if (analyzeDXF(analyzeLog.c_str(), inputPath.c_str(), settings.c_str()) != 0) return 0;
  int version = DXF_UNDEFINED;
  if (!WaitForEngine(1, &version)) return 0;
  // Taken now because the wait for the conversion overwrites the end message.
  readNote_ = NoteOf(lastEndMessage_);
  if (!WriteDxfCommandFile(settings, folder, version, textWidth)) return 0;
  // Nothing reads the drawing as it was read: the conversion may take it rather than copy it.
  if (convertDXFOnce(readLog.c_str(), inputPath.c_str(), settings.c_str()) != 0) return 0;
  if (!WaitForEngine(0, nullptr)) return 0;
  // The call without a buffer gives the length; one more byte leaves room for a terminating zero.
  // The second call fills the text, and its result cuts the string to the length written.
  changes_.resize(static_cast<std::size_t>(getEngineChanges(nullptr, 0)) + 1);
  changes_.resize(static_cast<std::size_t>(getEngineChanges(changes_.data(), static_cast<int>(changes_.size()))));
  while (!changes_.empty() && changes_.back() == '\n') changes_.pop_back();
  // The root is fetched only after the conversion has finished; until then the readers see an
  // empty drawing.
  GetDxfDatabaseRoot();
  return 1;
}

// ------------------------------------------------------------------- header --

namespace {

// One header variable and how to read it. The group of a point is that of its x; y and z follow at
// 10 and 20 more. Defaults not written out are 0. Type 'h' marks the handle seed.
struct HeaderVar {
  const char* name;
  int group;
  char type;  // 'i', 'r', 's', '2' (2-D point), '3' (3-D point)
  double def[3];
};

// The variables of the record, in field order, with their group and default.
constexpr HeaderVar kHeaderVars[] = {
    {"$ACADVER", 1, 's', {}},
    {"$ANGBASE", 50, 'r', {}},
    {"$ANGDIR", 70, 'i', {}},
    {"$ATTDIA", 70, 'i', {}},
    {"$ATTMODE", 70, 'i', {1}},
    {"$ATTREQ", 70, 'i', {1}},
    {"$AUNITS", 70, 'i', {}},
    {"$AUPREC", 70, 'i', {}},
    {"$BLIPMODE", 70, 'i', {1}},
    {"$CECOLOR", 62, 'i', {256}},
    {"$CELTYPE", 6, 's', {}},
    {"$CHAMFERA", 40, 'r', {}},
    {"$CHAMFERB", 40, 'r', {}},
    {"$CLAYER", 8, 's', {}},
    {"$COORDS", 70, 'i', {1}},
    {"$DIMALT", 70, 'i', {}},
    {"$DIMALTD", 70, 'i', {2}},
    {"$DIMALTF", 40, 'r', {25.4}},
    {"$DIMAPOST", 1, 's', {}},
    {"$DIMASO", 70, 'i', {1}},
    {"$DIMASZ", 40, 'r', {0.18}},
    {"$DIMBLK", 1, 's', {}},
    {"$DIMBLK1", 1, 's', {}},
    {"$DIMBLK2", 1, 's', {}},
    {"$DIMCEN", 40, 'r', {0.09}},
    {"$DIMCLRD", 70, 'i', {}},
    {"$DIMCLRE", 70, 'i', {}},
    {"$DIMCLRT", 70, 'i', {}},
    {"$DIMDEC", 70, 'i', {4}},
    {"$DIMDLE", 40, 'r', {}},
    {"$DIMDLI", 40, 'r', {0.38}},
    {"$DIMEXE", 40, 'r', {0.18}},
    {"$DIMEXO", 40, 'r', {0.0625}},
    {"$DIMGAP", 40, 'r', {0.09}},
    {"$DIMLFAC", 40, 'r', {1.0}},
    {"$DIMLIM", 70, 'i', {}},
    {"$DIMPOST", 1, 's', {}},
    {"$DIMRND", 40, 'r', {}},
    {"$DIMSAH", 70, 'i', {}},
    {"$DIMSCALE", 40, 'r', {1.0}},
    {"$DIMSE1", 70, 'i', {}},
    {"$DIMSE2", 70, 'i', {}},
    {"$DIMSHO", 70, 'i', {}},
    {"$DIMSOXD", 70, 'i', {}},
    {"$DIMSTYLE", 2, 's', {}},
    {"$DIMTAD", 70, 'i', {}},
    {"$DIMTFAC", 40, 'r', {1.0}},
    {"$DIMTIH", 70, 'i', {}},
    {"$DIMTIX", 70, 'i', {}},
    {"$DIMTM", 40, 'r', {}},
    {"$DIMTOFL", 70, 'i', {}},
    {"$DIMTOH", 70, 'i', {1}},
    {"$DIMTOL", 70, 'i', {}},
    {"$DIMTP", 40, 'r', {}},
    {"$DIMTSZ", 40, 'r', {}},
    {"$DIMTVP", 40, 'r', {}},
    {"$DIMTXT", 40, 'r', {0.18}},
    {"$DIMZIN", 70, 'i', {}},
    {"$DRAGMODE", 70, 'i', {2}},
    {"$DWGCODEPAGE", 3, 's', {}},
    {"$ELEVATION", 40, 'r', {}},
    {"$EXTMAX", 10, '3', {100, 100, 100}},
    {"$EXTMIN", 10, '3', {}},
    {"$FILLETRAD", 40, 'r', {}},
    {"$FILLMODE", 70, 'i', {1}},
    {"$HANDLING", 70, 'i', {}},
    {"$HANDSEED", 5, 'h', {}},
    {"$INSBASE", 10, '3', {}},
    {"$LIMCHECK", 70, 'i', {}},
    {"$LIMMAX", 10, '2', {12, 9}},
    {"$LIMMIN", 10, '2', {}},
    {"$LTSCALE", 40, 'r', {1.0}},
    {"$LUNITS", 70, 'i', {2}},
    {"$LUPREC", 70, 'i', {4}},
    {"$MAXACTVP", 70, 'i', {16}},
    {"$MENU", 1, 's', {}},
    {"$MIRRTEXT", 70, 'i', {1}},
    {"$ORTHOMODE", 70, 'i', {}},
    {"$OSMODE", 70, 'i', {}},
    {"$PDMODE", 70, 'i', {}},
    {"$PDSIZE", 40, 'r', {}},
    {"$PELEVATION", 40, 'r', {}},
    {"$PEXTMAX", 10, '3', {-1e20, -1e20, -1e20}},
    {"$PEXTMIN", 10, '3', {1e20, 1e20, 1e20}},
    {"$PINSBASE", 10, '3', {}},
    {"$PLIMCHECK", 70, 'i', {}},
    {"$PLIMMAX", 10, '2', {12, 9}},
    {"$PLIMMIN", 10, '2', {}},
    {"$PLINEGEN", 70, 'i', {}},
    {"$PLINEWID", 40, 'r', {}},
    {"$PSLTSCALE", 70, 'i', {1}},
    {"$PUCSNAME", 2, 's', {}},
    {"$PUCSORG", 10, '3', {}},
    {"$PUCSXDIR", 10, '3', {1, 0, 0}},
    {"$PUCSYDIR", 10, '3', {0, 1, 0}},
    {"$QTEXTMODE", 70, 'i', {}},
    {"$REGENMODE", 70, 'i', {1}},
    {"$SHADEDGE", 70, 'i', {3}},
    {"$SHADEDIF", 70, 'i', {70}},
    {"$SKETCHINC", 40, 'r', {0.1}},
    {"$SKPOLY", 70, 'i', {}},
    {"$SPLFRAME", 70, 'i', {}},
    {"$SPLINESEGS", 70, 'i', {8}},
    {"$SPLINETYPE", 70, 'i', {6}},
    {"$SURFTAB1", 70, 'i', {6}},
    {"$SURFTAB2", 70, 'i', {6}},
    {"$SURFTYPE", 70, 'i', {6}},
    {"$SURFU", 70, 'i', {6}},
    {"$SURFV", 70, 'i', {6}},
    {"$TDCREATE", 40, 'r', {}},
    {"$TDINDWG", 40, 'r', {}},
    {"$TDUPDATE", 40, 'r', {}},
    {"$TDUSRTIMER", 40, 'r', {}},
    {"$TEXTSIZE", 40, 'r', {0.2}},
    {"$TEXTSTYLE", 7, 's', {}},
    {"$THICKNESS", 40, 'r', {}},
    {"$TILEMODE", 70, 'i', {1}},
    {"$TRACEWID", 40, 'r', {0.05}},
    {"$TREEDEPTH", 70, 'i', {3020}},
    {"$UCSNAME", 2, 's', {}},
    {"$UCSORG", 10, '3', {}},
    {"$UCSXDIR", 10, '3', {1, 0, 0}},
    {"$UCSYDIR", 10, '3', {0, 1, 0}},
    {"$UNITMODE", 70, 'i', {}},
    {"$USERI1", 70, 'i', {}},
    {"$USERI2", 70, 'i', {}},
    {"$USERI3", 70, 'i', {}},
    {"$USERI4", 70, 'i', {}},
    {"$USERI5", 70, 'i', {}},
    {"$USERR1", 40, 'r', {}},
    {"$USERR2", 40, 'r', {}},
    {"$USERR3", 40, 'r', {}},
    {"$USERR4", 40, 'r', {}},
    {"$USERR5", 40, 'r', {}},
    {"$USRTIMER", 70, 'i', {1}},
    {"$VISRETAIN", 70, 'i', {}},
    {"$WORLDVIEW", 70, 'i', {1}},
};
constexpr int kHeaderVarCount = sizeof kHeaderVars / sizeof kHeaderVars[0];
// A variable's place in the table is also its place in the record's values, so adding or removing
// an entry must be matched here.
static_assert(kHeaderVarCount == 137, "137 header variables");

// Names are compared exactly, with the leading "$". An unknown name gives -1, which the accessors
// turn into zero or an empty text.
int HeaderIndex(const char* name) {
  for (int i = 0; i < kHeaderVarCount; ++i)
    if (std::strcmp(kHeaderVars[i].name, name) == 0) return i;
  return -1;
}

// A group held with the other numeric type gives its value converted, never its raw bits.
double GroupReal(const Grp* g) { return g->valueType == GVT_REAL ? g->value.d : g->value.i; }
// A real loses its fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int GroupInt(const Grp* g) { return g->valueType == GVT_REAL ? static_cast<int>(g->value.d) : g->value.i; }

}  // namespace

// Sized for the full table at once, so the accessors can index it before anything has been read.
DxfHeaderRec::DxfHeaderRec() : values_(kHeaderVarCount) {}

// The accessors don't convert between types. Each returns the member that variables of its own
// type are read into, so Int("$LTSCALE") does not give the scale; Real does.
int DxfHeaderRec::Int(const char* name) const {
  int i = HeaderIndex(name);
  return i < 0 ? 0 : values_[i].i;
}
double DxfHeaderRec::Real(const char* name) const {
  int i = HeaderIndex(name);
  return i < 0 ? 0.0 : values_[i].d[0];
}
const std::string& DxfHeaderRec::Text(const char* name) const {
  // Static, because the function returns a reference that must stay valid after the call.
  static const std::string empty;
  int i = HeaderIndex(name);
  return i < 0 ? empty : values_[i].s;
}
std::array<double, 3> DxfHeaderRec::Point(const char* name) const {
  int i = HeaderIndex(name);
  if (i < 0) return {0, 0, 0};
  return {values_[i].d[0], values_[i].d[1], values_[i].d[2]};
}

// Answers 1 in any case, also for a null header. Variables the drawing lacks get the table's
// default, and without a database that applies to every numeric one and every point.
int ReadDxfHeaderVariables(DxfHeaderRec* header) {
  if (!header) return 1;
  header->values_.resize(kHeaderVarCount);
  for (int i = 0; i < kHeaderVarCount; ++i) {
    const HeaderVar& v = kHeaderVars[i];
    DxfHeaderRec::Value& out = header->values_[i];
    const bool tables = root_.lists != nullptr;
    switch (v.type) {
      case 'i': {
        const Grp* g = tables ? dbGetHeaderVarValue(DB_CNV, v.name, v.group) : nullptr;
        out.i = g ? GroupInt(g) : static_cast<int>(v.def[0]);
        break;
      }
      case 'h': {  // the handle seed is held as text: its string id
        const Grp* g = tables ? dbGetHeaderVarValue(DB_CNV, v.name, v.group) : nullptr;
        // Int("$HANDSEED") therefore gives a string id, not a number to calculate with.
        out.i = g ? g->value.i : 0;
        break;
      }
      case 'r': {
        const Grp* g = tables ? dbGetHeaderVarValue(DB_CNV, v.name, v.group) : nullptr;
        out.d[0] = g ? GroupReal(g) : v.def[0];
        break;
      }
      case 's': {
        const Grp* g = tables ? dbGetHeaderVarValue(DB_CNV, v.name, v.group) : nullptr;
        if (g) out.s = dxfdb::Text(g->value.i);
        break;
      }
      default: {
        const int n = v.type == '2' ? 2 : 3;
        for (int c = 0; c < n; ++c) {
          // $EXTMAX, with group 10, is read from groups 10, 20 and 30. A missing coordinate takes
          // its own default without affecting the others.
          const Grp* g = tables ? dbGetHeaderVarValue(DB_CNV, v.name, v.group + 10 * c) : nullptr;
          out.d[c] = g ? GroupReal(g) : v.def[c];
        }
        break;
      }
    }
  }
  // The extents are made relative to the insertion base in x and y: a $EXTMIN x of 5 with a base x
  // of 2 becomes 3. This waits until the loop is over because $INSBASE comes after both extents in
  // the table.
  const int base = HeaderIndex("$INSBASE");
  for (const char* name : {"$EXTMIN", "$EXTMAX"}) {
    DxfHeaderRec::Value& e = header->values_[HeaderIndex(name)];
    e.d[0] -= header->values_[base].d[0];
    e.d[1] -= header->values_[base].d[1];
  }
  return 1;
}

// ------------------------------------------------------------------- tables --

namespace {

// A table entry keeps its fields in the first data set of its record. Null covers an empty name,
// an absent database, an unknown name and a record without data.
const Dat* TableRecord(int kind, const std::string& name) {
  if (name.empty() || !root_.lists) return nullptr;
  const Cts* cts = dbSearchCtsByName(DB_CNV, kind, name.c_str());
  return cts && cts->datCount > 0 && cts->dats ? &cts->dats[0] : nullptr;
}

}  // namespace

// Like the style, dimension style, UCS, view and viewport lookups below, this answers 0 and leaves
// the record alone when the name has no entry. The colour keeps its sign, and a negative one means
// the layer is switched off.
int GetDxfLayer(const std::string& name, DxfLayerRec* rec) {
  const Dat* d = TableRecord(LK_LAYER, name);
  if (!d || !rec) return 0;
  rec->name = name;
  rec->flags = dxfdb::Int(d, 70, 0);
  rec->colour = dxfdb::Int(d, 62, 7);
  rec->linetype = dxfdb::String(d, 6, false);
  return 1;
}

int GetDxfLinetype(const std::string& name, DxfLinetypeRec* rec) {
  if (!rec) return 0;
  // Cleared before the lookup, so a record used again shows no dashes of an earlier linetype when
  // the name is not found.
  rec->dashCount = 0;
  rec->dashes.clear();
  const Dat* d = TableRecord(LK_LTYPE, name);
  if (!d) return 0;
  rec->name = name;
  rec->flags = dxfdb::Int(d, 70, 0);
  rec->description = dxfdb::String(d, 3, false);
  rec->alignment = dxfdb::Int(d, 72, 65);
  rec->dashCount = dxfdb::Int(d, 73, 0);
  rec->totalLength = dxfdb::Real(d, 40, 0.0);
  // Only the dash lengths the pattern holds are taken, however many group 73 announces.
  if (rec->dashCount > 0 && d->component) {
    // The pattern's groups are not reached through a field lookup: their count and address are
    // copied bytewise from fixed offsets in the component.
    int32_t count = 0;
    const Grp* grps = nullptr;
    const char* c = static_cast<const char*>(d->component);
    std::memcpy(&count, c + LTYPE_GROUP_COUNT, sizeof count);
    std::memcpy(&grps, c + LTYPE_GROUPS, sizeof grps);
    // Stops at the announced number or at the end of the groups, whichever comes first. With 4
    // announced and three groups 49 present, dashes holds three, so loops must go by its size and
    // not by dashCount.
    for (int i = 0; grps && i < count && static_cast<int>(rec->dashes.size()) < rec->dashCount; ++i)
      if (grps[i].code == 49) rec->dashes.push_back(GroupReal(&grps[i]));
  }
  return 1;
}

int GetDxfStyle(const std::string& name, DxfStyleRec* rec) {
  const Dat* d = TableRecord(LK_STYLE, name);
  if (!d || !rec) return 0;
  rec->name = name;
  rec->flags = dxfdb::Int(d, 70, 0);
  rec->height = dxfdb::Real(d, 40, 0.0);
  rec->widthFactor = dxfdb::Real(d, 41, 1.0);
  rec->oblique = dxfdb::Real(d, 50, 0.0);
  rec->generation = dxfdb::Int(d, 71, 0);
  rec->font = dxfdb::String(d, 3, false);
  rec->bigFont = dxfdb::String(d, 4, false);
  return 1;
}

namespace {
// The position in these lists is the position in the record's arrays: reals[0] is group 40 and
// reals[9] is group 140; ints[8] is group 170.
constexpr int kDimReals[17] = {40, 41, 42, 43, 44, 45, 46, 47, 48, 140, 141, 142, 143, 144, 145, 146, 147};
constexpr int kDimInts[17] = {71, 72, 73, 74, 75, 76, 77, 78, 170, 171, 172, 173, 174, 175, 176, 177, 178};
}  // namespace

int GetDxfDimstyle(const std::string& name, DxfDimstyleRec* rec) {
  const Dat* d = TableRecord(LK_DIMSTYLE, name);
  if (!d || !rec) return 0;
  rec->name = name;
  rec->flags = dxfdb::Int(d, 70, 0);
  // Groups 3 to 7 in that order.
  for (int i = 0; i < 5; ++i) rec->texts[i] = dxfdb::String(d, 3 + i, false);
  for (int i = 0; i < 17; ++i) rec->reals[i] = dxfdb::Real(d, kDimReals[i], 0.0);
  for (int i = 0; i < 17; ++i) rec->ints[i] = dxfdb::Int(d, kDimInts[i], 0);
  return 1;
}

namespace {
// The y of a DXF point lies 10 group codes above its x: code 12 reads groups 12 and 22.
std::array<double, 2> Point2(const Dat* d, int code) {
  return {dxfdb::Real(d, code, 0.0), dxfdb::Real(d, code + 10, 0.0)};
}
std::array<double, 3> Point3(const Dat* d, int code) {
  const DxfPoint3 p = dxfdb::Point(d, code);
  return {p.x, p.y, p.z};
}
}  // namespace

int GetDxfUcs(const std::string& name, DxfUcsRec* rec) {
  const Dat* d = TableRecord(LK_UCS, name);
  if (!d || !rec) return 0;
  rec->name = name;
  rec->flags = dxfdb::Int(d, 70, 0);
  rec->origin = Point3(d, 10);
  rec->xAxis = Point3(d, 11);
  rec->yAxis = Point3(d, 12);
  return 1;
}

int GetDxfView(const std::string& name, DxfViewRec* rec) {
  const Dat* d = TableRecord(LK_VIEW, name);
  if (!d || !rec) return 0;
  rec->name = name;
  rec->flags = dxfdb::Int(d, 70, 0);
  rec->height = dxfdb::Real(d, 40, 0.0);
  rec->centre = Point2(d, 10);
  rec->width = dxfdb::Real(d, 41, 0.0);
  rec->direction = Point3(d, 11);
  rec->target = Point3(d, 12);
  rec->lens = dxfdb::Real(d, 42, 0.0);
  rec->front = dxfdb::Real(d, 43, 0.0);
  rec->back = dxfdb::Real(d, 44, 0.0);
  rec->twist = dxfdb::Real(d, 50, 0.0);
  rec->mode = dxfdb::Int(d, 71, 0);
  return 1;
}

int GetDxfVport(const std::string& name, DxfVportRec* rec) {
  const Dat* d = TableRecord(LK_VPORT, name);
  if (!d || !rec) return 0;
  rec->name = name;
  rec->flags = dxfdb::Int(d, 70, 0);
  rec->lowerLeft = Point2(d, 10);
  rec->upperRight = Point2(d, 11);
  rec->centre = Point2(d, 12);
  rec->snapBase = Point2(d, 13);
  rec->snapSpacing = Point2(d, 14);
  rec->gridSpacing = Point2(d, 15);
  rec->direction = Point3(d, 16);
  rec->target = Point3(d, 17);
  rec->height = dxfdb::Real(d, 40, 0.0);
  rec->aspect = dxfdb::Real(d, 41, 0.0);
  rec->lens = dxfdb::Real(d, 42, 0.0);
  rec->front = dxfdb::Real(d, 43, 0.0);
  rec->back = dxfdb::Real(d, 44, 0.0);
  rec->snapRotation = dxfdb::Real(d, 50, 0.0);
  rec->twist = dxfdb::Real(d, 51, 0.0);
  // Groups 71 to 78 in that order.
  for (int i = 0; i < 8; ++i) rec->ints[i] = dxfdb::Int(d, 71 + i, 0);
  return 1;
}

// The answer is 1 whether or not anything was found, so it says nothing about the flags. They are
// set from the first APPID record, and only when that record has data and a name; otherwise they
// keep the caller's value.
int GetDxfAppidFlags(DxfAppidRec* rec) {
  const DbListEntry* list = dxfdb::List(LK_APPID);
  if (!rec || !list || list->count < 1 || !list->records) return 1;
  const Cts& first = list->records[0];
  if (first.datCount < 1 || !first.dats || dxfdb::Text(first.nameId).empty()) return 1;
  rec->flags = dxfdb::Int(&first.dats[0], 70, 0);
  return 1;
}

int GetDxfLayerCount() {
  const DbListEntry* list = dxfdb::List(LK_LAYER);
  return list && list->count > 0 ? list->count : 0;
}

// Names come in table order, and a record without a text still adds an empty string, so positions
// match those of the records.
std::vector<std::string> GetDxfLayerNames() {
  std::vector<std::string> names;
  const DbListEntry* list = dxfdb::List(LK_LAYER);
  for (int i = 0; list && list->records && i < list->count; ++i) names.push_back(dxfdb::Text(list->records[i].nameId));
  return names;
}

// ----------------------------------------------------------------- entities --

namespace {

// Whether the layer of the name (pooled as nameId) has a record whose colour is negative
// (switched off); an entity whose layer has no record counts as on. Entities come in runs
// on one layer, so the record found last is kept for the next entity of the same name, as
// long as the root copy and the LAYER list stay the same.
bool LayerSwitchedOff(int nameId, const std::string& name) {
  static struct {
    unsigned roots = 0;
    const Cts* records = nullptr;
    int count = -1, nameId = -1;
    const Dat* record = nullptr;
  } last;
  const DbListEntry* list = dxfdb::List(LK_LAYER);
  const Cts* records = list ? list->records : nullptr;
  const int count = list ? list->count : -1;
  if (last.roots != rootsTaken_ || last.records != records || last.count != count || last.nameId != nameId) {
    // A layer without a record is remembered as null too, so a run of entities on it costs a
    // single search.
    last = {rootsTaken_, records, count, nameId, TableRecord(LK_LAYER, name)};
  }
  // A record without a colour reads as 7 and so counts as on.
  return last.record && dxfdb::Int(last.record, 62, 7) < 0;
}

// For kinds that check the layer, its name is taken whether or not the entity gave one. For the
// others an absent layer leaves rec->layer untouched, which is why a record used again must have
// it cleared first. The linetype is cleared here.
void ReadHead(const Dat* d, DxfEntityHead* rec, bool checkedLayer) {
  rec->space = d->attr.space.value;
  rec->colour = d->attr.color.value;
  if (checkedLayer || (d->attr.layer.flags & DXFVAL_PRESENT)) dxfdb::AssignText(d->attr.layer.value, &rec->layer);
  if (d->attr.linetype.flags & DXFVAL_PRESENT)
    dxfdb::AssignText(d->attr.linetype.value, &rec->linetype);
  else
    rec->linetype.clear();
}

// Steps 1 to 4 of every reader: the kind, the head and, for the kinds that check it, the
// layer's on/off state. False when the entity is not to be read.
bool Head(const Dat* d, int kind, DxfEntityHead* rec, bool checkLayer) {
  // The readers rely on this test for null and for the type; they touch the data only after Head
  // has said yes.
  if (!d || !rec || d->type != kind) return false;
  // Must come before the layer test, which needs the name it fills in. A record refused for its
  // layer has therefore already been changed.
  ReadHead(d, rec, checkLayer);
  if (checkLayer && LayerSwitchedOff(d->attr.layer.value, rec->layer)) return false;
  rec->extrusion = dxfdb::Fields(d).Point(210);
  return true;
}

int LineData(const Dat* d, DxfLineRec* r) {
  if (!Head(d, DT_LINE, r, true)) return 0;
  const dxfdb::Fields f(d);
  r->thickness = f.Real(39, 0);
  r->start = f.Point(10);
  r->end = f.Point(11);
  return 1;
}

// Shared by CIRCLE and ARC, whose record extends the circle's. The caller must have passed Head
// first.
int CircleBody(const Dat* d, DxfCircleRec* r) {
  const dxfdb::Fields f(d);
  r->thickness = f.Real(39, 0);
  r->centre = f.Point(10);
  r->radius = f.Real(40, 0);
  return 1;
}
int CircleData(const Dat* d, DxfCircleRec* r) { return Head(d, DT_CIRCLE, r, true) ? CircleBody(d, r) : 0; }
int ArcData(const Dat* d, DxfArcRec* r) {
  if (!Head(d, DT_ARC, r, true)) return 0;
  CircleBody(d, r);
  r->startAngle = dxfdb::Real(d, 50, 0);
  r->endAngle = dxfdb::Real(d, 51, 0);
  return 1;
}

int PointData(const Dat* d, DxfPointRec* r) {
  // Points are read even when their layer is switched off, as are solids, traces, inserts, shapes,
  // attributes and dimensions. Lines, circles, arcs, texts and polylines are not.
  if (!Head(d, DT_POINT, r, false)) return 0;
  r->thickness = dxfdb::Real(d, 39, 0);
  r->location = dxfdb::Point(d, 10);
  r->angle = dxfdb::Real(d, 50, 0);
  return 1;
}

int SolidData(const Dat* d, int kind, DxfSolidRec* r) {
  if (!Head(d, kind, r, false)) return 0;
  // Corners 0 to 3 have their x in groups 10 to 13.
  for (int i = 0; i < 4; ++i) r->corners[i] = dxfdb::Point(d, 10 + i);
  r->thickness = dxfdb::Real(d, 39, 0);
  return 1;
}

// The fields of TEXT, ATTDEF and ATTRIB up to the alignment point.
void TextFields(const Dat* d, DxfTextRec* r) {
  const dxfdb::Fields f(d);
  r->thickness = f.Real(39, 0);
  r->insertion = f.Point(10);
  r->height = f.Real(40, 0);
  // Texts are taken only when the entity gave them, while the numbers fall back to the defaults
  // written here, 1 for the width factor.
  dxfdb::AssignString(d, 1, true, &r->text);
  r->rotation = f.Real(50, 0);
  r->widthFactor = f.Real(41, 1);
  r->oblique = f.Real(51, 0);
  dxfdb::AssignString(d, 7, true, &r->style);
  r->generation = f.Int(71, 0);
  r->hJustify = f.Int(72, 0);
  r->alignment = f.Point(11);
}

int TextData(const Dat* d, DxfTextRec* r) {
  if (!Head(d, DT_TEXT, r, true)) return 0;
  TextFields(d, r);
  // TEXT has its vertical justification in group 73. ATTDEF and ATTRIB have it in 74, because 73
  // is the field length there, so it can't be read in TextFields.
  r->vJustify = dxfdb::Int(d, 73, 0);
  return 1;
}

int InsertData(const Dat* d, DxfInsertRec* r) {
  if (!Head(d, DT_INSERT, r, false)) return 0;
  r->block = dxfdb::String(d, 2, true);
  // Set only when the block has a record, so for an unknown block the count stays what the
  // caller's record held. It includes the block's own head, item 0.
  if (const Cts* b = dxfdb::Block(r->block)) r->blockItems = b->datCount;
  r->insertion = dxfdb::Point(d, 10);
  r->xScale = dxfdb::Real(d, 41, 1);
  r->yScale = dxfdb::Real(d, 42, 1);
  r->zScale = dxfdb::Real(d, 43, 1);
  r->rotation = dxfdb::Real(d, 50, 0);
  // An insert without these groups is a single copy, hence 1 and not 0.
  r->columns = dxfdb::Int(d, 70, 1);
  r->rows = dxfdb::Int(d, 71, 1);
  r->columnSpacing = dxfdb::Real(d, 44, 0);
  r->rowSpacing = dxfdb::Real(d, 45, 0);
  return 1;
}

int VertexData(const Dat* d, DxfVertexRec* r) {
  if (!d || !r || d->type != DT_VERTEX) return 0;
  // No layer test here: a vertex is read along with its polyline, whose layer has already been
  // checked.
  ReadHead(d, r, false);
  const dxfdb::Fields f(d);
  r->location = f.Point(10);
  r->startWidth = f.Real(40, 0);
  r->endWidth = f.Real(41, 0);
  r->bulge = f.Real(42, 0);
  r->flags = f.Int(70, 0);
  r->tangent = f.Real(50, 0);
  for (int i = 0; i < 4; ++i) r->indexes[i] = f.Int(71 + i, 0);
  return 1;
}

// A POLYLINE and the VERTEX data sets that follow it in its record.
int PolylineData(const Cts* cts, int index, DxfPolylineRec* r) {
  const Dat* d = &cts->dats[index];
  if (!Head(d, DT_POLYLINE, r, true)) return 0;
  const dxfdb::Fields f(d);
  r->verticesFollow = f.Int(66, 0);
  r->elevation = f.Point(10);
  r->thickness = f.Real(39, 0);
  r->flags = f.Int(70, 0);
  r->startWidth = f.Real(40, 0);
  r->endWidth = f.Real(41, 0);
  r->meshM = f.Int(71, 0);
  r->meshN = f.Int(72, 0);
  r->smoothM = f.Int(73, 0);
  r->smoothN = f.Int(74, 0);
  r->curveType = f.Int(75, 0);
  // The vertices are the unbroken run of VERTEX data sets after the polyline; the first other type
  // or the end of the record stops the count. Group 66 is stored but has no say in this.
  int n = 0;
  while (index + 1 + n < cts->datCount && cts->dats[index + 1 + n].type == DT_VERTEX) ++n;
  // The records of an earlier read are kept with their strings' buffers. VertexData sets
  // every field but these two, which a fresh record holds empty.
  r->vertices.resize(n);
  int ok = 1;
  for (int i = 0; i < n; ++i) {
    DxfVertexRec& v = r->vertices[i];
    v.layer.clear();
    v.extrusion = {};
    if (!VertexData(&cts->dats[index + 1 + i], &v)) ok = 0;
  }
  return ok;
}

int Face3dData(const Dat* d, Dxf3dFaceRec* r) {
  if (!d || !r || d->type != DT_3DFACE) return 0;
  // Read without Head, which would fill in the extrusion.
  ReadHead(d, r, false);  // extrusion and thickness stay unset
  for (int i = 0; i < 4; ++i) r->corners[i] = dxfdb::Point(d, 10 + i);
  r->flags = dxfdb::Int(d, 70, 0);
  return 1;
}

int ShapeData(const Dat* d, DxfShapeRec* r) {
  if (!Head(d, DT_SHAPE, r, false)) return 0;
  r->thickness = dxfdb::Real(d, 39, 0);
  r->insertion = dxfdb::Point(d, 10);
  r->size = dxfdb::Real(d, 40, 0);
  r->name = dxfdb::String(d, 2, true);
  r->rotation = dxfdb::Real(d, 50, 0);
  r->xScale = dxfdb::Real(d, 41, 1);
  r->oblique = dxfdb::Real(d, 51, 0);
  return 1;
}

int AttdefData(const Dat* d, DxfAttdefRec* r) {
  if (!Head(d, DT_ATTDEF, r, false)) return 0;
  TextFields(d, r);
  r->prompt = dxfdb::String(d, 3, true);
  r->tag = dxfdb::String(d, 2, true);
  r->flags = dxfdb::Int(d, 70, 0);
  r->fieldLength = dxfdb::Int(d, 73, 0);
  r->vJustify = dxfdb::Int(d, 74, 0);
  return 1;
}

int AttribData(const Dat* d, DxfAttribRec* r) {
  if (!Head(d, DT_ATTRIB, r, false)) return 0;
  TextFields(d, r);
  r->tag = dxfdb::String(d, 2, true);
  r->flags = dxfdb::Int(d, 70, 0);
  r->vJustify = dxfdb::Int(d, 74, 0);
  return 1;
}

int DimensionData(const Dat* d, DxfDimensionRec* r) {
  if (!Head(d, DT_DIMENSION, r, false)) return 0;
  r->block = dxfdb::String(d, 2, true);
  r->definition = dxfdb::Point(d, 10);
  r->textMiddle = dxfdb::Point(d, 11);
  r->clone = dxfdb::Point(d, 12);
  r->type = dxfdb::Int(d, 70, 0);
  r->text = dxfdb::String(d, 1, true);
  r->oblique = dxfdb::Real(d, 52, 0);
  r->textRotation = dxfdb::Real(d, 53, 0);
  r->style = dxfdb::String(d, 3, true);
  // Groups 13 to 16 in that order.
  for (int i = 0; i < 4; ++i) r->points[i] = dxfdb::Point(d, 13 + i);
  r->leaderLength = dxfdb::Real(d, 40, 0);
  r->angle = dxfdb::Real(d, 50, 0);
  r->horizontal = dxfdb::Real(d, 51, 0);
  return 1;
}

// Null outside the record's range. The vertices of a polyline have indexes of their own, so a loop
// over all indexes meets them after their polyline. The owner is set only when an item is found.
const Dat* EntityAt(int index, const Cts** owner = nullptr) {
  const Cts* cts = dxfdb::EntitiesRecord();
  if (!cts || !cts->dats || index < 0 || index >= cts->datCount) return nullptr;
  if (owner) *owner = cts;
  return &cts->dats[index];
}

// Finds the block by name at every call, which is why GetDxfDatabaseRoot has the engine keep a
// name index. Item 0 is the place where ReadDxfBlockHead expects the block's own head.
const Dat* BlockItemAt(int index, const std::string& block, const Cts** owner = nullptr) {
  const Cts* cts = dxfdb::Block(block);
  if (!cts || !cts->dats || index < 0 || index >= cts->datCount) return nullptr;
  if (owner) *owner = cts;
  return &cts->dats[index];
}

}  // namespace

// Counts data sets, so the vertices of polylines are included.
int GetDxfEntityCount() {
  const Cts* cts = dxfdb::EntitiesRecord();
  return cts ? cts->datCount : 0;
}

// The engine's type number is handed on unchanged, so the kDxf constants have to match the DT_
// ones. An index out of range gives -1.
int GetDxfEntityKind(int index) {
  const Dat* d = EntityAt(index);
  return d ? d->type : -1;
}

// An index out of range reaches the data readers as null, which they answer with 0, so these
// wrappers need no check of their own.
int ReadDxfLine(int index, DxfLineRec* rec) { return LineData(EntityAt(index), rec); }
int ReadDxfCircle(int index, DxfCircleRec* rec) { return CircleData(EntityAt(index), rec); }
int ReadDxfArc(int index, DxfArcRec* rec) { return ArcData(EntityAt(index), rec); }
int ReadDxfPoint(int index, DxfPointRec* rec) { return PointData(EntityAt(index), rec); }
int ReadDxfSolid(int index, DxfSolidRec* rec) { return SolidData(EntityAt(index), DT_SOLID, rec); }
int ReadDxfTrace(int index, DxfSolidRec* rec) { return SolidData(EntityAt(index), DT_TRACE, rec); }
int ReadDxfText(int index, DxfTextRec* rec) { return TextData(EntityAt(index), rec); }
int ReadDxfInsert(int index, DxfInsertRec* rec) { return InsertData(EntityAt(index), rec); }
int ReadDxfVertex(int index, DxfVertexRec* rec) { return VertexData(EntityAt(index), rec); }
int ReadDxfPolyline(int index, DxfPolylineRec* rec) {
  // A polyline needs the whole record and not just its own data set, since its vertices are the
  // entries after it.
  const Cts* cts = nullptr;
  return EntityAt(index, &cts) ? PolylineData(cts, index, rec) : 0;
}

int ReadDxf3dFace(int index, Dxf3dFaceRec* rec) { return Face3dData(EntityAt(index), rec); }
int ReadDxfShape(int index, DxfShapeRec* rec) { return ShapeData(EntityAt(index), rec); }
int ReadDxfAttdef(int index, DxfAttdefRec* rec) { return AttdefData(EntityAt(index), rec); }
int ReadDxfAttrib(int index, DxfAttribRec* rec) { return AttribData(EntityAt(index), rec); }
int ReadDxfDimension(int index, DxfDimensionRec* rec) { return DimensionData(EntityAt(index), rec); }

// Reads each entity into a record that is thrown away and returns how many reads succeeded.
// Vertices are read with their polyline and are not counted themselves. Entities refused for a
// switched-off layer don't count either.
int WalkDxfEntities() {
  int read = 0;
  const int n = GetDxfEntityCount();
  for (int i = 0; i < n; ++i) {
    switch (GetDxfEntityKind(i)) {
      // The temporary record lives until the end of the statement, long enough for the read, and
      // is freed at once.
      case kDxfLine: read += ReadDxfLine(i, std::make_unique<DxfLineRec>().get()); break;
      case kDxfPolyline: read += ReadDxfPolyline(i, std::make_unique<DxfPolylineRec>().get()); break;
      case kDxfArc: read += ReadDxfArc(i, std::make_unique<DxfArcRec>().get()); break;
      case kDxfCircle: read += ReadDxfCircle(i, std::make_unique<DxfCircleRec>().get()); break;
      case kDxfText: read += ReadDxfText(i, std::make_unique<DxfTextRec>().get()); break;
      case kDxfPoint: read += ReadDxfPoint(i, std::make_unique<DxfPointRec>().get()); break;
      case kDxfTrace: read += ReadDxfTrace(i, std::make_unique<DxfSolidRec>().get()); break;
      case kDxfSolid: read += ReadDxfSolid(i, std::make_unique<DxfSolidRec>().get()); break;
      case kDxfShape: read += ReadDxfShape(i, std::make_unique<DxfShapeRec>().get()); break;
      case kDxfAttdef: read += ReadDxfAttdef(i, std::make_unique<DxfAttdefRec>().get()); break;
      case kDxfAttrib: read += ReadDxfAttrib(i, std::make_unique<DxfAttribRec>().get()); break;
      case kDxf3dFace: read += ReadDxf3dFace(i, std::make_unique<Dxf3dFaceRec>().get()); break;
      case kDxfDimension: {
        DxfDimensionRec dim;
        if (!ReadDxfDimension(i, &dim)) break;
        ++read;
        DxfDimstyleRec style;
        // The style and the block are looked up for the sake of the reading alone; whether they
        // exist does not change the count.
        if (!dim.style.empty()) GetDxfDimstyle(dim.style, &style);
        if (!dim.block.empty()) GetDxfBlockItemCount(dim.block);
        break;
      }
      case kDxfInsert: {
        DxfInsertRec insert;
        if (!ReadDxfInsert(i, &insert)) break;
        ++read;
        // Of the block's items only the lines are read, one level deep, and they are not added to
        // the count. The limit is the item count InsertData took from the same block.
        for (int k = 0; !insert.block.empty() && k < insert.blockItems; ++k)
          if (GetDxfBlockItemKind(k, insert.block) == kDxfLine) {
            DxfLineRec line;
            ReadDxfBlockLine(k, insert.block, &line);
          }
        break;
      }
      default: break;
    }
  }
  return read;
}

int GetDxfBlockItemCount(const std::string& block) {
  const Cts* cts = dxfdb::Block(block);
  return cts ? cts->datCount : 0;
}

int GetDxfBlockItemKind(int index, const std::string& block) {
  const Dat* d = BlockItemAt(index, block);
  return d ? d->type : -1;
}

int ReadDxfBlockHead(const std::string& block, DxfBlockRec* rec) {
  const Dat* d = BlockItemAt(0, block);
  // Refuses a block whose first item is not a BLOCK head.
  if (!d || !rec || d->type != DT_BLOCK) return 0;
  rec->layer = (d->attr.layer.flags & DXFVAL_PRESENT) ? dxfdb::Text(d->attr.layer.value) : "";
  rec->name = block;
  rec->flags = dxfdb::Int(d, 70, 0);
  rec->base = dxfdb::Point(d, 10);
  return 1;
}

// The readers of block items use the same data functions as those of the drawing, so the same
// kinds are refused on a switched-off layer. An unknown block gives 0, just as a bad index does.
int ReadDxfBlockLine(int index, const std::string& block, DxfLineRec* rec) {
  return LineData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockCircle(int index, const std::string& block, DxfCircleRec* rec) {
  return CircleData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockArc(int index, const std::string& block, DxfArcRec* rec) {
  return ArcData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockText(int index, const std::string& block, DxfTextRec* rec) {
  return TextData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockPolyline(int index, const std::string& block, DxfPolylineRec* rec) {
  const Cts* cts = nullptr;
  // The owner is the block's record here, so the vertices are looked for among the block's items.
  return BlockItemAt(index, block, &cts) ? PolylineData(cts, index, rec) : 0;
}

int ReadDxfBlockPoint(int index, const std::string& block, DxfPointRec* rec) {
  return PointData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockSolid(int index, const std::string& block, DxfSolidRec* rec) {
  return SolidData(BlockItemAt(index, block), DT_SOLID, rec);
}
int ReadDxfBlockTrace(int index, const std::string& block, DxfSolidRec* rec) {
  return SolidData(BlockItemAt(index, block), DT_TRACE, rec);
}
int ReadDxfBlock3dFace(int index, const std::string& block, Dxf3dFaceRec* rec) {
  return Face3dData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockShape(int index, const std::string& block, DxfShapeRec* rec) {
  return ShapeData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockAttdef(int index, const std::string& block, DxfAttdefRec* rec) {
  return AttdefData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockAttrib(int index, const std::string& block, DxfAttribRec* rec) {
  return AttribData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockDimension(int index, const std::string& block, DxfDimensionRec* rec) {
  return DimensionData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockInsert(int index, const std::string& block, DxfInsertRec* rec) {
  // An insert inside a block is returned as it stands; following it into its own block is up to
  // the caller.
  return InsertData(BlockItemAt(index, block), rec);
}
int ReadDxfBlockVertex(int index, const std::string& block, DxfVertexRec* rec) {
  return VertexData(BlockItemAt(index, block), rec);
}

}  // namespace quillarc
