#include "engine/jobs.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "base/engine_state.h"
#include "base/guard.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/textformat.h"
#include "convert/builders.h"
#include "convert/downgrade.h"
#include "convert/explode_support.h"
#include "convert/insert_explode.h"
#include "convert/single_figures.h"
#include "db/components.h"
#include "db/model.h"
#include "db/name_scope.h"
#include "dxf/text.h"
#include "qbase/cp932.h"
#include "repair/names.h"
#include "qbase/files.h"

namespace tessaly {
namespace {

thread_local bool tOnJobThread = false;
// The explosion limits of the jobs this thread starts (setExplodeLimits).
thread_local ExplodeLimits tJobExplodeLimits;

// The worker of the last job. Joined before a new job starts and when the
// library's statics are destroyed (a host that returns from main while a job
// runs or after one ended must not find a joinable thread there).
struct Worker {
  std::thread thread;
  ~Worker() {
    if (thread.joinable()) thread.join();
  }
};
Worker gWorker;

constexpr std::size_t kPathLimit = ENGINE_PATH_SIZE - 1;

enum class JobEnd { Success, Error, Final };

// A path longer than the status record's fields refuses the job rather than
// being cut or overrunning them.
bool pathTooLong(const char* path) { return path && std::strlen(path) > kPathLimit; }
bool anyPathTooLong(const char* a, const char* b, const char* c) {
  return pathTooLong(a) || pathTooLong(b) || pathTooLong(c);
}

// The words every job start sets: its kind, not started, not finished, no stop, no log error.
void resetJobWords(int kind) {
  engine().jobCause.clear();
  engine().lastLogLine.clear();
  status().setJobKind(kind);
  status().setProgress(-1);
  status().setFinished(0);
  status().setStopRequest(0);
  status().setLogError(0);
}

template <class F>
F& step(F& hook, const char* name) {
  return requireStep(hook, name);
}

// Ensures at least one settings block exists (a block of defaults) and returns the first.
CnvSettings& firstSettingsBlock() {
  SettingsBlocks& list = engine().settings;
  if (list.count == 0) {
    list.blocks = memAllocArray<CnvSettings>(1);
    resetSettingsBlock(list.blocks[0]);
    list.count = 1;
  }
  return list.blocks[0];
}

void useSettings(CnvSettings& block) { engine().currentSettings = &block; }

// Loads the text-width files; their notes ("！" for files that are missing) end no job.
void loadRthFiles() {
  step(jobSteps().loadRthFiles, "loadRthFiles")();
  engine().jobCause.clear();
}

// Whether a step has set a message of its own ("？ ...", "！ ..."), which names the cause.
bool stepMessage() {
  EngineStat s;
  status().snapshot(&s);
  return std::strncmp(s.message, "？", std::strlen("？")) == 0 || std::strncmp(s.message, "！", std::strlen("！")) == 0;
}

// Claims the engine for a new job; false while one runs. Every job start is
// refused then, not only the version check: two jobs would change one database.
bool claimEngine() {
  bool expected = false;
  if (!engine().jobBusy.compare_exchange_strong(expected, true)) {
    status().setMessage("？ 解析エンジン多重起動不可");
    return false;
  }
  joinJobThread();
  dropKeptNameIndex();  // the job changes the lists the caller's index follows
  // The numbers of made-up names start afresh with every job, so that a drawing
  // gets the same names whatever jobs ran before it in this process (not only
  // when a down-conversion restarts them).
  resetSolidTraceCounters();
  blockNameCounters() = BlockNameCounters{};
  nullNameCounter() = 0;
  explodeLimits() = tJobExplodeLimits;
  return true;
}

int refuse(const char* message);

// Claims the engine and runs a job start; anything thrown refuses the job.
template <class F>
int startJob(const char* failure, F&& body) {
  if (!claimEngine()) return 1;
  try {
    return body();
  } catch (...) {
    return refuse(failure);
  }
}

int refuse(const char* message) {
  if (message) status().setMessage(message);
  deleteLogParts();
  engine().jobBusy.store(false);
  return 1;
}

// The common end of every job: the caller may start the next job as soon as it
// sees finished, so the engine is released first.
// Builds what the conversion left for the writer to explode.
void settleDeferredExplosions() {
  if (const auto& settle = jobSteps().settleDeferredExplosions) settle();
}

void finishJob() {
  // The arenas' spare chunks wait only for the job's own next blocks.
  for (ArenaKind kind : {kTextArena, kGroupArena, kComponentArena}) trimArena(kind);
  getEngineStat(nullptr);
  engine().jobBusy.store(false);
  status().setFinished(1);
  tOnJobThread = false;
}

// Starts the worker; the start message is set first, so the job's own end
// message can never be overwritten by it. Every worker runs at the caller's
// priority: an unprivileged process cannot raise a thread above it here.
template <class Body>
bool startWorker(const char* startMessage, Body body) {
  status().setMessage(startMessage);
  try {
    gWorker.thread = std::thread([body] {
      tOnJobThread = true;
      body();
    });
    return true;
  } catch (...) {
    return false;
  }
}

void logFatalEnd(const char* user, const char* fault, const char* userMessage, const char* faultMessage) {
  discardSavedWorkDats();  // an interrupted nested conversion leaves its save behind
  bool stopped = status().stopRequested();
  std::string cause = engine().jobCause;
  appendLog(stopped ? user : fault);
  status().setMessage(stopped ? std::string(userMessage) : withCause(faultMessage, cause));
}

// ---------------------------------------------------------------- read job

JobEnd readBody(const std::string& versionCheckPath) {
  EngineState& e = engine();
  settleSharedGroups();  // the read and its repair write into slot 0's groups in place
  if (e.versionCheckMode == 1) {
    if (!initialiseEngine()) {
      status().setMessage("？ 解析エンジンの初期化ができません。");
      return JobEnd::Error;
    }
    e.analysisBuilt = 0;
    e.conversionBuilt = 0;
    status().setPath(StatusPath::Input, versionCheckPath);
    status().setPath(StatusPath::Output, "");
    status().setPath(StatusPath::Log, "");
    status().setPath(StatusPath::Settings, "");
    resetJobWords(JOB_VERSION_CHECK);
    freeSettings();
    CnvSettings& block = *(e.settings.blocks = memAllocArray<CnvSettings>(1));
    e.settings.count = 1;
    block.kind = CMD_ALL;
    block.ORG_VER = -1;
    block.CNV_VER = -1;
    block.ATR_CHG_COL = 9999;
  }
  firstSettingsBlock();
  CnvSettings* current = &e.settings.blocks[0];
  for (int i = 0; i < e.settings.count; ++i)
    if (e.settings.blocks[i].kind == CMD_ALL) {
      current = &e.settings.blocks[i];
      break;
    }
  useSettings(*current);
  e.allBlockSeen = 0;

  EngineStat snap;
  status().snapshot(&snap);
  std::string input = e.versionCheckMode == 1 ? versionCheckPath : std::string(snap.inputPath);
  if (input.empty()) {
    current->ORG_VER = -1;
    current->CNV_VER = -1;
    if (e.versionCheckMode != 1) loadRthFiles();
    dbRestore(DB_ORG, DB_CNV);
    settleSharedGroups();
  } else {
    appendLog("\n＝＝　読み込みのメッセージ　＝＝\n");
    if (e.versionCheckMode != 1) loadRthFiles();
    JobSteps& steps = jobSteps();
    if (steps.isDwgFile && steps.isDwgFile(input.c_str()) == 1) {
      e.dwgInput = 1;
      std::string temp;
      if (step(steps.dwgToDxf, "dwgToDxf")(input.c_str(), temp) != 1) {
        appendLog("\n＝＝　読み込み中止　＝＝");
        e.analysisBuilt = 0;
        status().setProgress(-1);
        return JobEnd::Final;
      }
      // The temporary copy goes however the read ends, a fatal exit included.
      struct RemoveTemp {
        const std::string& path;
        ~RemoveTemp() { qbase::RemoveFile(path); }
      } removeTemp{temp};
      step(steps.dxfRead, "dxfRead")(temp.c_str(), 1);
    } else {
      e.dwgInput = 0;
      if (step(steps.dxfRead, "dxfRead")(input.c_str(), 0) == 0) {
        appendLog("\n＝＝　読み込み中止　＝＝");
        return JobEnd::Error;
      }
    }
    appendLog("\n＝＝　読み込みを完了しました　＝＝");
    if (e.versionCheckMode == 1) return JobEnd::Success;
  }
  appendLog("\n＝＝　修復のメッセージ　＝＝");
  if (step(jobSteps().repairPass1, "repairPass1")() != 0) {
    appendLog("\n＝＝　修復中止　＝＝");
    return JobEnd::Error;
  }
  appendLog("\n＝＝　変換前出力のための修復のメッセージ　＝＝");
  // Slot 1 shares slot 0's drawing until anything may change it: a drawing
  // that converts at once needs its own copy now.
  shareOrgWithCnv();
  if (e.repairDifficult == 1) {
    dbRestore(DB_CNV, DB_ORG);
    CnvSettings& s = currentSettings();
    int v = s.ORG_VER;
    int d = s.VER_DOWN;
    int target = (v == DXF_R14 || v == DXF_ACAD2000) ? (isOlderVersion(d, DXF_R14) ? d : DXF_R13J)
                                                     : (isOlderVersion(d, v) ? d : DXF_R12J);
    s.CNV_VER = target;
    auto name = [](int version) { return version >= 0 && version <= 8 ? VersionNames[version] : ""; };
    appendLog(LogText("＊ DXFバージョン %s としての修復が困難なため、%s に変換して出力します。", name(v), name(target))
                  .c_str());
    s.VER_CNV = 1;
    e.difficultyCause =
        withCause(LogText("%s の修復困難により %s に変換", name(v), name(target)).c_str(), e.difficultyCause);
    if (e.versionCheckMode != 1) loadRthFiles();
    if (step(jobSteps().convertDatabase, "convertDatabase")() != 0) {
      appendLog("\n＝＝　修復中止　＝＝");
      return JobEnd::Error;
    }
  }
  analyzeDB(0);
  return JobEnd::Success;
}

void readJob(std::string versionCheckPath) {
  EngineState& e = engine();
  JobEnd end;
  bool fatal = false;
  e.difficultyCause.clear();
  e.versionNote.clear();
  e.lossNote.clear();
  e.deletions.clear();
  e.changes = {};
  try {
    end = readBody(versionCheckPath);
  } catch (...) {
    fatal = true;
    logFatalEnd("\n＝＝　読み込み・修復の中止 ： ユーザー命令　＝＝", "\n＝＝　読み込み・修復の中止 ： 続行不能　＝＝",
                "読み込み・修復の中止 ： ユーザー命令", "読み込み・修復の中止 ： 続行不能");
    end = JobEnd::Error;
  }
  try {
    if (end == JobEnd::Success) {
      appendLog("\n＝＝　修復を完了しました　＝＝");
      // A drawing converted to another version at once says so, and why; so does
      // one taken as another version than its file names.
      status().setMessage(
          withCause("解析エンジン正常終了", e.repairDifficult == 1 ? e.difficultyCause : e.versionNote));
      e.analysisBuilt = 1;
      e.headerOnly = e.versionCheckMode == 1 ? 1 : 0;
      status().setProgress(100);
    } else if (end == JobEnd::Error) {
      if (!fatal && !stepMessage()) status().setMessage(withCause("読み込み・修復の中止 ： 続行不能", e.jobCause));
      freeAllDatabases();
      e.analysisBuilt = 0;
      status().setProgress(-1);
    }
    logTimeStamp(1);
    mergeLogParts();
  } catch (...) {
  }
  e.firstConversion = 1;
  e.convertedBlockCount = 0;
  finishJob();
}

// ---------------------------------------------------------- conversion job

// Resets slot 1 from slot 0 at the start of a CMD_ALL block or an undo.
void freshCopyForBlock() {
  status().setCaption("データベース整理中 ...");
  status().setMessage("");
  status().setProgress(0);
  dbRestore(DB_CNV, DB_ORG);
}

// Whether the first conversion after a read may take the read drawing into slot
// 1 instead of copying it: with at most one block of settings (a later block
// starts again from slot 0) and no step that reads slot 0 (text widths by each
// original font).
bool mayTakeReadDrawing(const SettingsBlocks& list) {
  if (list.count > 1) return false;
  return list.count == 0 || !(list.blocks[0].ADJUST_TEXTLEN && list.blocks[0].ADJ_EACH_FONT == 2);
}

// `takeRead`: the caller reads the converted drawing and converts it no more
// (convertDXFOnce), so the read drawing need not be kept beside it.
bool convertBody(bool& tookRead) {
  EngineState& e = engine();
  appendLog("\n＝＝　変換のメッセージ　＝＝");
  SettingsBlocks& list = e.settings;
  settleDeferredExplosions();  // slot 1 may be converted further
  // A drawing converted by one block of settings and not handed to a reader
  // may keep explosions for the writer.
  allowExplosionsForWriter(!tookRead && list.count == 1 && list.blocks[0].kind == CMD_ALL);
  if (e.firstConversion == 1) {
    if (tookRead && mayTakeReadDrawing(list)) {
      status().setCaption("データベース整理中 ...");
      status().setMessage("");
      status().setProgress(0);
      takeOrgIntoCnv();
    } else {
      tookRead = false;
      freshCopyForBlock();
    }
  } else {
    tookRead = false;
  }
  settleSharedSlot();
  for (int i = 0; i < list.count; ++i) {
    CnvSettings& block = list.blocks[i];
    bool firstOfFresh = e.firstConversion == 1 && i == 0;
    if (block.kind == CMD_UNDO) {
      appendLog(LogText("\n＝＝　変換 (%d) ：UNDO　＝＝", i + 1).c_str());
      useSettings(e.savedSettings);
      if (!firstOfFresh) dbRestore(DB_CNV, DB_ORG);
      if (e.convertedBlockCount > 0 && --e.convertedBlockCount == 0 &&
          step(jobSteps().repairPass2, "repairPass2")(1) != 0)
        return false;
      continue;
    }
    appendLog(
        LogText(block.kind == CMD_ALL ? "\n＝＝　変換 (%d) ：一括　＝＝" : "\n＝＝　変換 (%d) ：特性　＝＝", i + 1)
            .c_str());
    useSettings(block);
    if (block.kind == CMD_ALL) {
      carrySettings(block, e.carriedSettings, 1);
      e.allBlockSeen = 1;
      if (!firstOfFresh) freshCopyForBlock();  // else the job's start has just made it
      loadRthFiles();
    } else if (e.allBlockSeen == 1) {
      carrySettings(block, e.carriedSettings, 0);
    }
    // Slot 0 keeps the state before the block; a CMD_ALL block's slot 1 was just
    // made from slot 0, so there is nothing to keep.
    if (!firstOfFresh && block.kind != CMD_ALL) dbRestore(DB_ORG, DB_CNV);
    ++e.convertedBlockCount;
    if (step(jobSteps().convertDatabase, "convertDatabase")() != 0) return false;
    if (step(jobSteps().repairPass2, "repairPass2")(1) != 0) return false;
    copySettingsBlock(e.savedSettings, block);
  }
  if (list.count == 0 && step(jobSteps().repairPass2, "repairPass2")(1) != 0) return false;
  analyzeDB(1);
  return true;
}

void convertJob(bool takeRead) {
  EngineState& e = engine();
  bool ok = false;
  bool fatal = false;
  bool tookRead = takeRead;
  try {
    ok = convertBody(tookRead);
  } catch (...) {
    logFatalEnd("\n＝＝　変換の中止 ： ユーザー命令　＝＝", "\n＝＝　変換の中止 ： 続行不能　＝＝",
                "変換の中止 ： ユーザー命令", "変換の中止 ： 続行不能");
    fatal = true;
  }
  allowExplosionsForWriter(false);  // no other job leaves explosions for the writer
  try {
    if (ok) {
      appendLog("\n＝＝　変換を完了しました　＝＝");
      status().setMessage("変換エンジン正常終了");
      e.conversionBuilt = 1;
      status().setProgress(100);
      e.firstConversion = 0;
    } else {
      if (!fatal) {
        std::string cause = e.jobCause;
        appendLog("\n＝＝　変換中止　＝＝");
        if (!stepMessage()) status().setMessage(withCause("変換の中止 ： 続行不能", cause));
      }
      dbRestore(DB_CNV, DB_ORG);
      e.conversionBuilt = 0;
      status().setProgress(-1);
    }
    // Without the read drawing nothing can be converted again until the next read.
    if (tookRead) e.analysisBuilt = 0;
    logTimeStamp(1);
    mergeLogParts();
  } catch (...) {
  }
  finishJob();
}

// -------------------------------------------------------------- output job

// The settings kept aside while the viewer settings are in force.
struct KeptSettings {
  SettingsBlocks list;
  CnvSettings* current = nullptr;
  bool active = false;
};

void restoreKeptSettings(KeptSettings& kept, bool restoreSlot) {
  if (!kept.active) return;
  EngineState& e = engine();
  freeSettings(e.settings);
  e.settings = kept.list;
  e.currentSettings = kept.current;
  kept.active = false;
  if (restoreSlot) dbRestore(DB_CNV, DB_ORG);
}

// Slot 1 still sharing the drawing read gets its own copy of what writing it
// as DXF changes: $HANDSEED in the header and, before AutoCAD2000, the
// VIEWPORTs' extended data. The rest stays shared, so that writing a drawing
// as read needs no second copy of it.
void settleForDxfOutput() {
  settleSharedList(LK_HEADER);
  const int version = currentSettings().CNV_VER;
  if (version < DXF_EX2 || version > DXF_ACAD2000 || isOlderVersion(version, DXF_ACAD2000) == 1) {
    settleSharedList(LK_BLOCK);
    settleSharedList(LK_ENTITIES);
  }
}

int outputBody(KeptSettings& kept, const std::string& outputPath) {
  EngineState& e = engine();
  if (e.viewerOutput != 1 && e.outputKind == OUTPUT_DXF)
    settleForDxfOutput();
  else
    settleSharedSlot();  // writing gives handles and sets $HANDSEED in the slot written
  bool converted = true;
  if (e.viewerOutput == 1) {
    settleDeferredExplosions();  // the viewer's settings convert the drawing again
    kept.list = e.settings;
    kept.current = e.currentSettings;
    kept.active = true;
    e.settings = SettingsBlocks{};
    e.currentSettings = nullptr;
    std::string viewerPath = e.programFolder + "VIEWER.TRN";
    if (readSettingsFile(viewerPath.c_str()) != 1) {
      freeSettings(e.settings);
      e.settings = kept.list;
      e.currentSettings = kept.current;
      kept.active = false;
      status().setMessage(FixedText<512>("？ ビューア用設定ファイル「%s」を開けません。", viewerPath.c_str()).c_str());
      return 0;
    }
    CnvSettings& viewer = e.settings.blocks[0];
    if (kept.current) std::memcpy(viewer.RTH_PATH, kept.current->RTH_PATH, sizeof viewer.RTH_PATH);
    useSettings(viewer);
    dbRestore(DB_ORG, DB_CNV);
    converted = step(jobSteps().convertDatabase, "convertDatabase")() == 0 &&
                step(jobSteps().repairPass2, "repairPass2")(1) == 0;
  }
  int result = 0;
  if (converted) {
    switch (e.outputKind) {
      case OUTPUT_DWG: result = step(jobSteps().writeDwg, "writeDwg")(outputPath.c_str()); break;
      case OUTPUT_NONE: result = 1; break;
      default: result = step(jobSteps().writeDxf, "writeDxf")(outputPath.c_str()); break;
    }
  }
  restoreKeptSettings(kept, true);
  return result;
}

void outputJob(std::string outputPath) {
  EngineState& e = engine();
  KeptSettings kept;
  try {
    int result = outputBody(kept, outputPath);
    if (result == 1) {
      if (e.outputKind == OUTPUT_DXF) status().setMessage("DXF出力エンジン正常終了");
      if (e.outputKind == OUTPUT_DWG) status().setMessage("DWG出力エンジン正常終了");
      status().setProgress(100);
    } else {
      status().setProgress(-1);
    }
  } catch (...) {
    discardSavedWorkDats();
    status().setMessage(status().stopRequested() ? std::string("出力の中止 ： ユーザー命令")
                                                 : withCause("出力の中止 ： 続行不能", e.jobCause));
    status().setProgress(-1);
    try {
      restoreKeptSettings(kept, true);
    } catch (...) {
    }
  }
  finishJob();
}

// The start shared by analyzeDXF and convertDXF: the engine's modes and the log parts.
bool prepareLoggedJob(const char* logPath) {
  EngineState& e = engine();
  e.versionCheckMode = 0;
  e.logRequested = logPath ? 1 : 0;
  if (!openLogParts(logPath)) {
    status().setMessage(FixedText<512>("？ 解析ファイル「%s」を作れません。", logPath ? logPath : "").c_str());
    return false;
  }
  return true;
}

void setJobPaths(const char* logPath, const char* inputPath, const char* settingsPath, int kind) {
  status().setPath(StatusPath::Input, inputPath ? inputPath : "");
  status().setPath(StatusPath::Log, logPath ? logPath : "");
  status().setPath(StatusPath::Settings, settingsPath ? settingsPath : "");
  status().setPath(StatusPath::Output, "");
  resetJobWords(kind);
}

bool readSettingsForJob(const char* settingsPath) {
  if (!settingsPath || !*settingsPath) return true;
  if (readSettingsFile(settingsPath) == 1) return true;
  status().setMessage(FixedText<512>("？ 設定ファイル「%s」を開けません。", settingsPath).c_str());
  return false;
}

}  // namespace

bool onJobThread() { return tOnJobThread; }

EngineState& engine() {
  static EngineState state;
  return state;
}

CnvSettings& currentSettings() {
  EngineState& e = engine();
  if (!e.currentSettings) e.currentSettings = &firstSettingsBlock();
  return *e.currentSettings;
}

void markRepairDifficult(const char* cause) {
  EngineState& e = engine();
  if (e.repairDifficult != 1) e.difficultyCause = cause ? cause : e.lastLogLine;
  e.repairDifficult = 1;
}

void noteChange(ChangeKind kind, const std::string& what, int count) {
  EngineState::ChangeNote& note = engine().changes[static_cast<std::size_t>(kind)];
  if (note.count == 0) note.first = what;
  note.count += count;
}

void noteLoss(const std::string& what) {
  EngineState& e = engine();
  if (e.lossNote.empty()) e.lossNote = what;
  noteChange(ChangeKind::Repair, what);
}

void noteDeletion(const std::string& kind) {
  auto& list = engine().deletions;
  for (auto& [name, count] : list)
    if (name == kind) {
      ++count;
      return;
    }
  list.emplace_back(kind, 1);
}

std::string deletionSummary() {
  std::string text;
  for (const auto& [name, count] : engine().deletions)
    text += (text.empty() ? "" : ", ") + name + " " + std::to_string(count);
  return text;
}

std::string withCause(const char* head, const std::string& cause) {
  std::string_view c = cause;
  while (!c.empty() && (c.front() == '\n' || c.front() == ' ')) c.remove_prefix(1);
  for (std::string_view mark : {std::string_view("??? Engine inner error : "), std::string_view("！ "),
                                std::string_view("？ "), std::string_view("＊ "), std::string_view("： ")})
    if (c.substr(0, mark.size()) == mark) c.remove_prefix(mark.size());
  while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.remove_suffix(1);
  if (c.empty()) return head;
  // The status field holds ENGINE_TEXT_SIZE - 1 bytes: a cause too long for it
  // keeps its whole sentences or clauses that fit (the log has all of it); a cause
  // with none that fits stands alone when it fits, so the reason is never cut off.
  const std::string joint = " ： ";
  const std::size_t room = ENGINE_TEXT_SIZE - 1;
  std::string_view h = head;
  if (h.size() + joint.size() + c.size() <= room) return std::string(h) + joint + std::string(c);
  const std::string_view stop = "。";
  const std::size_t fits = room - h.size() - joint.size();
  std::size_t keep = 0;
  for (std::size_t at = 0; at < c.size() && at <= fits; at = qbase::CharNext(c, at)) {
    if (c.substr(at, joint.size()) == joint) keep = at;
    if (c.substr(at, stop.size()) == stop && at + stop.size() <= fits) keep = at + stop.size();
  }
  if (keep > 0) return std::string(h) + joint + std::string(c.substr(0, keep));
  return c.size() <= room ? std::string(c) : std::string(h);
}

void joinJobThread() {
  std::thread& t = gWorker.thread;
  if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

int analyzeDB(int) {
  status().setCaption("データベース情報集計中 ...");
  status().setMessage("");
  status().setProgress(100);
  checkStopRequest();
  return 0;
}

void logTimeStamp(int which) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  const char* label = which == 0 ? "開始日時" : which == 1 ? "終了日時" : "";
  appendLog(LogText("\n%s  %4d.%02d.%02d  %02d:%02d:%02d", label, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                    t.tm_min, t.tm_sec)
                .c_str());
}

}  // namespace tessaly

using namespace tessaly;

namespace {

int startConversion(const char* logPath, const char* inputPath, const char* settingsPath, bool takeRead) {
  return startJob("？ 変換エンジン起動不能", [&] {
    if (anyPathTooLong(logPath, inputPath, settingsPath)) return refuse("？ 変換エンジン起動不能");
    EngineState& e = engine();
    if (!prepareLoggedJob(logPath)) return refuse(nullptr);
    if (e.analysisBuilt != 1 || e.headerOnly == 1) {
      appendLog("！ データベースが構築されていませんので変換できません。");
      mergeLogParts();
      return refuse("？ DB構築未完");
    }
    setJobPaths(logPath, inputPath, settingsPath, JOB_CONVERT);
    e.conversionBuilt = 0;
    if (!readSettingsForJob(settingsPath)) return refuse(nullptr);
    appendLog(LogText("\n変換ログ (%s)", settingsPath ? settingsPath : "").c_str());
    logTimeStamp(0);
    if (!startWorker("変換エンジン起動", [takeRead] { convertJob(takeRead); }))
      return refuse("？ 変換エンジン起動不能");
    return 0;
  });
}

}  // namespace

extern "C" {

void getEngineVersion(char* buf, size_t size) {
  if (!buf || size == 0) return;
  std::snprintf(buf, size, "DXF Vorrin%s Engine (OEM %s)", "4.18", "2002/01/16");
}

int checkAcadVersion(const char* inputPath) {
  return startJob("？ 解析エンジン起動不能", [&] {
    if (!inputPath || pathTooLong(inputPath)) return refuse("？ 解析エンジン起動不能");
    EngineState& e = engine();
    e.versionCheckMode = 1;
    resetJobWords(JOB_VERSION_CHECK);
    db().versionKnown.store(false);
    if (!startWorker("解析エンジン起動", [path = std::string(inputPath)] { readJob(path); }))
      return refuse("？ 解析エンジン起動不能");
    return 0;
  });
}

int analyzeDXF(const char* logPath, const char* inputPath, const char* settingsPath) {
  return startJob("？ 解析エンジン起動不能", [&] {
    if (anyPathTooLong(logPath, inputPath, settingsPath)) return refuse("？ 解析エンジン起動不能");
    EngineState& e = engine();
    if (!prepareLoggedJob(logPath)) return refuse(nullptr);
    if (inputPath && *inputPath && !initialiseEngine()) return refuse("？ 解析エンジンの初期化ができません。");
    setJobPaths(logPath, inputPath, settingsPath, JOB_READ);
    e.analysisBuilt = 0;
    e.conversionBuilt = 0;
    if (!readSettingsForJob(settingsPath)) return refuse(nullptr);
    copySettingsBlock(e.savedSettings, firstSettingsBlock());
    appendLog(LogText("\n読み込みログ (%s)", inputPath ? inputPath : "").c_str());
    logTimeStamp(0);
    if (!startWorker("解析エンジン起動", [] { readJob(std::string()); })) return refuse("？ 解析エンジン起動不能");
    return 0;
  });
}

int convertDXF(const char* logPath, const char* inputPath, const char* settingsPath) {
  return startConversion(logPath, inputPath, settingsPath, false);
}

int convertDXFOnce(const char* logPath, const char* inputPath, const char* settingsPath) {
  return startConversion(logPath, inputPath, settingsPath, true);
}

int fileoutDXF(const char* outputPath, int outputType, int crlf) {
  return startJob("？ 出力エンジン起動不能", [&] {
    EngineState& e = engine();
    if (!outputPath) return refuse("？ 出力ファイル名指定無し");
    if (pathTooLong(outputPath)) return refuse("？ 出力エンジン起動不能");
    if ((e.analysisBuilt != 1 && e.conversionBuilt != 1) || e.headerOnly == 1)
      return refuse("？ データベースが構築されていません。");
    e.viewerOutput = 0;
    e.crlfOutput = crlf;
    e.outputKind = outputType == 2 ? OUTPUT_DWG : outputType == 3 ? OUTPUT_NONE : OUTPUT_DXF;
    if (outputType == 1) e.viewerOutput = 1;
    status().setPath(StatusPath::Output, outputPath);
    resetJobWords(JOB_OUTPUT);
    status().setOutputError(0);
    if (!startWorker("出力エンジン起動", [path = std::string(outputPath)] { outputJob(path); }))
      return refuse("？ 出力エンジン起動不能");
    return 0;
  });
}

int getEngineStat(EngineStat* dst) {
  status().refreshMemory(memoryPeak(), memoryInUse());
  int result = 1;
  if (db().versionKnown.load()) {
    result = db().versionIndex.load();
    status().setVersionIndex(result);
  } else {
    status().setVersionIndex(DXF_UNDEFINED);
  }
  if (dst) status().snapshot(dst);
  return result;
}

int getEngineChanges(char* text, int size) {
  const EngineState& e = engine();
  std::string all;
  auto say = [&](const char* kind, int count, const std::string& first) {
    if (count > 0) all += std::string(kind) + " " + std::to_string(count) + "： " + first + "\n";
  };
  const auto& changes = e.changes;
  say("修復", changes[static_cast<std::size_t>(ChangeKind::Repair)].count,
      changes[static_cast<std::size_t>(ChangeKind::Repair)].first);
  say("名前の変更", changes[static_cast<std::size_t>(ChangeKind::Rename)].count,
      changes[static_cast<std::size_t>(ChangeKind::Rename)].first);
  int deleted = 0;
  for (const auto& kind : e.deletions) deleted += kind.second;
  say("削除", deleted, deletionSummary());
  say("色の変更", changes[static_cast<std::size_t>(ChangeKind::Colour)].count,
      changes[static_cast<std::size_t>(ChangeKind::Colour)].first);
  if (text && size > 0) {
    const std::size_t n = std::min(all.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(text, all.data(), n);
    text[n] = '\0';
  }
  return static_cast<int>(all.size());
}

void stopEngine(void) { status().requestStop(); }

void setExplodeLimits(long long dats, long long placements) {
  tJobExplodeLimits = dats > 0 && placements > 0 ? ExplodeLimits{dats, placements} : ExplodeLimits{};
}

}  // extern "C"
