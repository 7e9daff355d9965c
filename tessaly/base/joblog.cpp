/*
 * Gathers a job's log in three temporary files and joins them into the caller's log at the end.
 * openLogParts comes first: it clears leftovers, remembers the caller's path and opens the files.
 * appendLog then adds expanded lines to the first, and mergeLogParts reads all three back under
 * their headings. One static LogState carries the paths, descriptors and byte total between these
 * calls, with no lock of its own. Failed part writes and low disk space reach the status record as
 * a message and a log error number.
 */
#include "base/joblog.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "base/dat_types.h"
#include "base/engine_state.h"
#include "base/memory.h"
#include "base/status.h"
#include "base/textformat.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"

namespace tessaly {
namespace {

// One byte is held back, so text stops at 639 bytes; the closing CR LF comes on top, 641 at most.
constexpr std::size_t kLineBufferSize = 640;

struct LogPart {
  const char* prefix;
  const char* heading;      // the heading before the part's content when joined
  const char* missingLine;  // the line written when the part cannot be read
  std::string path;
  // -1 means closed. The path can outlive the descriptor: after a failed merge the file still
  // exists, and appendLog then reports error 4.
  int fd = -1;
};

struct LogState {
  std::string callerLog;
  LogPart parts[3] = {
      {"LOG", "<ANL>---> LOG PART", "\nログ用のテンポラリファイル「%s」を開けません。", {}, -1},
      {"INF", "\n<ANL>---> INFO PART", "\nファイル情報用のテンポラリファイル「%s」を開けません。", {}, -1},
      {"PAR", "\n<ANL>---> PARA PART", "\nパラメータ情報用のテンポラリファイル「%s」を開けません。", {}, -1},
  };
  std::uint64_t writtenTotal = 0;
  bool hiddenCharsReported = false;
  bool mixedLineEndsReported = false;
};

LogState& logState() {
  static LogState state;
  return state;
}

bool logActive() {
  const EngineState& e = engine();
  return e.logRequested == 1 && e.versionCheckMode != 1;
}

// The folder of a path: the "drive" the log's error messages name.
std::string driveOf(const std::string& path) { return qbase::FolderOf(path); }

// The disk-space rule: free bytes must be at least twice the written total plus 2048.
bool checkFreeSpace(const std::string& path) {
  std::string drive = driveOf(path);
  struct statvfs fs;
  if (::statvfs(qbase::NativePath(drive.empty() ? "." : drive).c_str(), &fs) != 0) {
    status().setMessage(FixedText<256>("？ ドライブ情報が取得できません。(%s)", drive.c_str()).c_str());
    status().setLogError(3);
    return false;
  }
  std::uint64_t freeBytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  // With 10,000 bytes written, 22,048 must be free: the merge writes the parts' content once more
  // while the parts still exist.
  if (freeBytes < 2 * logState().writtenTotal + 2048) {
    status().setMessage(FixedText<256>("？ ディスク空き容量不足です。(%s)", drive.c_str()).c_str());
    status().setLogError(1);
    return false;
  }
  return true;
}

// A write may take only some of the bytes, so each round resumes at `done`.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes one expanded line to an open part and applies the disk-space rule.
int writeLogText(LogPart& part, const char* text) {
  if (engine().versionCheckMode == 1) return 1;
  if (part.fd < 0) return 0;
  std::string line = expandLogLine(text);
  if (!writeAll(part.fd, line)) {
    status().setMessage(
        FixedText<256>("？ テンポラリファイルに書き込めません。(%s)", driveOf(part.path).c_str()).c_str());
    status().setLogError(2);
    return 0;
  }
  // The line is already in the file here, so a 0 from the space check does not mean that it was
  // lost.
  logState().writtenTotal += line.size();
  return checkFreeSpace(part.path) ? 1 : 0;
}

// Reads from offset 0 by pread, whatever the descriptor's own position. `ok` tells an empty part
// from an unreadable one; a read error drops what was gathered.
std::string readPart(const LogPart& part, bool& ok) {
  ok = false;
  if (part.fd < 0) return {};
  std::string content;
  char buf[8192];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(part.fd, buf, sizeof buf, offset);
    if (n < 0) return {};
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
    offset += n;
  }
  ok = true;
  return content;
}

void closePart(LogPart& part) {
  if (part.fd >= 0) ::close(part.fd);
  part.fd = -1;
}

}  // namespace

std::string expandLogLine(const char* text) {
  std::string out;
  std::string_view in = text ? text : "";
  std::size_t pos = 0;
  while (pos < in.size()) {
    if (in[pos] == '\n') {
      if (out.size() + 2 > kLineBufferSize - 1) break;
      out += "\r\n";
      ++pos;
      continue;
    }
    std::size_t len = qbase::CharLength(in, pos);
    // With 638 bytes held, a two-byte character would make 640, so the text ends at 638 rather
    // than split it.
    if (out.size() + len > kLineBufferSize - 1) break;
    out.append(in.substr(pos, len));
    pos += len;
  }
  out += "\r\n";
  return out;
}

int openLogParts(const char* logPath) {
  // Runs even when no log is requested, so parts kept by an earlier failed merge go too.
  deleteLogParts();
  LogState& s = logState();
  s.writtenTotal = 0;
  if (engine().logRequested != 1) return 1;
  s.callerLog = logPath ? logPath : "";
  std::string folder = qbase::TempFolder();
  for (LogPart& part : s.parts) {
    part.path = qbase::CreateTempFile(folder, part.prefix, ".tmp");
    // Opened for reading as well, because mergeLogParts reads the part back through this same
    // descriptor.
    if (!part.path.empty()) part.fd = ::open(qbase::NativePath(part.path).c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (part.fd < 0) {
      // The message needs the path, which deleteLogParts clears, so it is formed first.
      status().setMessage(FixedText<512>("？ テンポラリファイルが作れません。(%s)", part.path.c_str()).c_str());
      status().setLogError(4);
      deleteLogParts();
      return 0;
    }
  }
  return 1;
}

// A log line is never worth a failure of its caller: a line that cannot be
// formed (memory) is lost like one that cannot be written.
namespace {

// Keeps the line for the status message of the job's end (see EngineState).
void noteLogLine(const char* text) {
  while (*text == '\n') ++text;
  // A text of newlines alone leaves the last line and the cause as they were.
  if (!*text) return;
  EngineState& e = engine();
  e.lastLogLine = text;
  // A later marked line replaces an earlier one; fatalError saves and restores the cause around
  // its own line for that reason.
  if (std::strncmp(text, "！", std::strlen("！")) == 0 || std::strncmp(text, "？", std::strlen("？")) == 0 ||
      std::strncmp(text, "???", 3) == 0)
    e.jobCause = text;
}

}  // namespace

int appendLog(const char* text) {
  // Noted before the log check, so a job without a log still has a cause for its end message. The
  // text must not be null.
  noteLogLine(text);
  if (!logActive()) return 1;
  LogPart& part = logState().parts[0];
  // No path means no part was opened, which is no error; a path without a descriptor is.
  if (part.path.empty()) return 1;
  if (part.fd < 0) {
    status().setMessage(FixedText<512>("？ テンポラリファイルが作れません。(%s)", part.path.c_str()).c_str());
    status().setLogError(4);
    return 0;
  }
  try {
    return writeLogText(part, text);
  } catch (...) {
    return 0;
  }
}

int mergeLogParts() {
  LogState& s = logState();
  if (engine().logRequested != 1 || s.callerLog.empty()) {
    deleteLogParts();
    return 1;
  }
  std::string joined;
  for (LogPart& part : s.parts) {
    joined += expandLogLine(part.heading);
    bool ok = false;
    std::string content = readPart(part, ok);
    // An unreadable part gets its missing line under its heading, and the other parts are still
    // joined.
    if (ok)
      joined += content;
    else
      joined += expandLogLine(LogText(part.missingLine, part.path.c_str()).c_str());
  }
  joined += expandLogLine("\n<ANL>---> END");
  // Added before the space check: parts of 5,000 bytes and a joined text of 5,100 make 10,100, so
  // 22,248 bytes must be free.
  s.writtenTotal += joined.size();
  // Closes the descriptors but keeps the paths, so the next deleteLogParts can still remove the
  // files.
  auto keepParts = [&] {
    for (LogPart& part : s.parts) closePart(part);
    return 0;
  };
  if (!checkFreeSpace(s.callerLog)) return keepParts();
  // A log that cannot be opened only leaves the parts on disk; one opened but not
  // written (or not put in place) is reported like a failed write to a part.
  qbase::SafeFileWriter out(s.callerLog);
  if (!out.ok()) return keepParts();
  if (!out.Write(joined) || !out.Commit()) {
    status().setMessage(
        FixedText<256>("？ テンポラリファイルに書き込めません。(%s)", driveOf(s.callerLog).c_str()).c_str());
    status().setLogError(2);
    return keepParts();
  }
  // The parts go only after the commit, so until then the log's content still exists in them. With
  // the caller's path cleared, a second merge just returns 1.
  s.callerLog.clear();
  deleteLogParts();
  return 1;
}

void deleteLogParts() {
  for (LogPart& part : logState().parts) {
    closePart(part);
    if (!part.path.empty()) qbase::RemoveFile(part.path);
    part.path.clear();
  }
}

int dbTraceHook(const char*) { return 1; }

std::string makeTempName(const char* folder, const char* prefix, const char* extension) {
  std::string base = folder && *folder ? folder : qbase::TempFolder();
  // The counter is 64 bits wide so that it can pass UINT32_MAX and end the loop. Folder "/tmp/",
  // prefix "A" and extension "dxf" give "/tmp/A00000.dxf" first; no separator is added, so the
  // folder must end in one.
  for (std::uint64_t counter = 0; counter <= UINT32_MAX; ++counter) {
    std::string candidate = FixedText<1024>("%s%s%05u.%s", base.c_str(), prefix ? prefix : "",
                                            static_cast<unsigned>(counter), extension ? extension : "")
                                .c_str();
    if (!qbase::PathExists(candidate)) return candidate;
  }
  return {};
}

void resetHiddenCharReport() {
  logState().hiddenCharsReported = false;
  logState().mixedLineEndsReported = false;
}

void reportHiddenChars(int line, int entityIndex, int groupCode, int suppress, int mixedLineEnds) {
  // Returns before the flags are set, so a suppressed call does not use up the one report.
  if (suppress != 0) return;
  LogState& s = logState();
  if (!s.hiddenCharsReported) {
    s.hiddenCharsReported = true;
    const char* msg = "＊ 非表示文字が混入していましたので「?」文字で置換しました。";
    const char* type = datTypeName(entityIndex);
    if (groupCode == -2)
      appendLog(LogText("%s（%d行目からの要素の文字列に、など）", msg, line).c_str());
    else if (entityIndex == 0 && groupCode == -1)
      appendLog(LogText("%s（%d行目など）", msg, line).c_str());
    else if (entityIndex == 0)
      appendLog(LogText("%s（%d行目のGr.%dに、など）", msg, line, groupCode).c_str());
    else if (groupCode == -1)
      appendLog(LogText("%s（%d行目からの%s要素の文字列に、など）", msg, line, type).c_str());
    else
      appendLog(LogText("%s（%d行目の%s要素のGr.%dに、など）", msg, line, type, groupCode).c_str());
  }
  // Has its own flag, so this advice can still come on a later call, after the first report was
  // made.
  if (mixedLineEnds == 1 && !s.mixedLineEndsReported) {
    s.mixedLineEndsReported = true;
    appendLog("\n　 複数種類の改行コードが混在している可能性がありますので、ファイル読み込み時の");
    appendLog("　 改行コード自動判定を「全てを改行コードとみなす」として、読み直してみて下さい。\n");
  }
}

}  // namespace tessaly
