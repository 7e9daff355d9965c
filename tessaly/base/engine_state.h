// Engine-wide job state: one instance per loaded library, shared by every step.
//
// `jobBusy` is the only word both the caller's thread and the worker change;
// the rest is written either before a worker starts or by the worker while
// the caller waits for `finished`, so thread start and the finished word order
// the accesses.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"

namespace tessaly {

struct EngineState {
  std::atomic<bool> jobBusy{false};
  int versionCheckMode = 0;
  int logRequested = 0;
  int analysisBuilt = 0;
  // Slot 0 holds only the start of a file a version check read (no entities, no
  // repair): the built drawing may be queried, but neither converted nor written.
  int headerOnly = 0;
  int conversionBuilt = 0;
  int dwgInput = 0;
  int outputKind = OUTPUT_DXF;
  int viewerOutput = 0;
  int crlfOutput = 0;
  int firstConversion = 0;
  int convertedBlockCount = 0;
  int allBlockSeen = 0;
  int repairDifficult = 0;  // set through markRepairDifficult
  std::string programFolder;
  // For the status message of a job's end: the last error line of the job's log
  // ("！", "？", "???"), the last line logged, and what first made the drawing
  // too damaged to repair as its own version.
  std::string jobCause, lastLogLine, difficultyCause;
  // Why the drawing read is taken as a version other than its $ACADVER names (or
  // than AC1009, which a file without it is to every reader): the read job's end
  // message says so, as a plain write changes the version the file names.
  std::string versionNote;
  // The first loss the jobs since the last read made that the output alone does
  // not show (a text or a name cut to a version's limit, handles renumbered): a
  // caller reports the drawing as written after repairs.
  std::string lossNote;
  // The code page the drawing read last had its texts in when it was not 932: its
  // $DWGCODEPAGE value ("ANSI_1252"), or "UTF-8". Its output is written in it where
  // that holds every text.
  std::string sourceCodePage;
  // The kinds of entities the jobs since the last read deleted, with their counts, in
  // the order first met: a caller reports them as it reports a loss.
  std::vector<std::pair<std::string, int>> deletions;
  // Every change of the kinds a caller names one by one (ChangeKind), with its count
  // and the first one's words.
  struct ChangeNote {
    int count = 0;
    std::string first;
  };
  std::array<ChangeNote, 3> changes;

  SettingsBlocks settings;  // the blocks of the settings file read last
  CnvSettings* currentSettings = nullptr;
  CnvSettings savedSettings{};
  CarriedSettings carriedSettings{};
};

EngineState& engine();

// Marks the drawing read as too damaged to repair as its own version. The first
// mark keeps its cause: the text given, else the line just logged.
void markRepairDifficult(const char* cause = nullptr);
// The kinds of change counted for a caller besides versions and deletions: repairs (a
// value cut, mended or rebuilt), renames (a name changed to the version's rules) and
// colours (a true colour written as the nearest index of the standard colour table).
enum class ChangeKind { Repair = 0, Rename = 1, Colour = 2 };
// Notes count changes of a kind; the first note of each kind keeps its words.
void noteChange(ChangeKind kind, const std::string& what, int count = 1);
// Notes a loss the caller is to be told of (a repair); the first note stands.
void noteLoss(const std::string& what);
// Counts one entity of a kind (its DXF name) the jobs deleted.
void noteDeletion(const std::string& kind);
// The deletions noted as one text: "MULTILEADER 3, DIMENSION 1" (empty when none).
std::string deletionSummary();
// A status message: the head, then " ： " and the cause without its log mark
// (the head alone when there is no cause). What does not fit the status field
// is left out by whole sentences or clauses, never cut inside one.
std::string withCause(const char* head, const std::string& cause);

// The block the running step obeys (a block of defaults when no file was read).
CnvSettings& currentSettings();

}  // namespace tessaly
