// mevrand: turns a DXF file into a DXF or DWG target through Tessaly's read, conversion and
// output jobs.
//
//   mevrand <source.dxf> <target> [0 0 -1]
//   mevrand --dwg       exit 0 when a DWG target can be written, 3 when not
//
// The trailing words, when given, are the callers' "0 0 -1"; any others are refused. The
// version written is the one the engine
// determines for the source (the version its $ACADVER names, or the one its contents show); a
// source the engine could repair only by converting it to an older version is written in that
// version. Each kind of change the jobs made is said on one warning line with its count. The
// target is written to an exclusive temporary file beside it and renamed over it only when
// complete, so a failure leaves an existing target as it was and no temporary behind. A target
// that exists and is no regular file is never replaced: a FIFO, a character device (/dev/null)
// or a link to a descriptor (/proc/self/fd/1, /dev/stdout) is written into, as cp writes into
// one; a folder, a block device or a socket is refused with its kind named, and so is a
// symbolic link that leads elsewhere (neither it nor its target is written). SIGTERM, SIGHUP
// and SIGINT end the program without a temporary left (runguard.h). A ".dwg" target is written
// through the DWG converter program the engine's output job uses (the program folder's
// "adinit.dat", else dxf2dwg on the search path), and refused when none is set up.
//
// Exit codes: 0 written; 1 bad command line (also a target that is the source); 2 the source
// cannot be read (missing, not a regular file, no DXF structure, refused by the engine); 3 DWG
// refused (no converter); 4 the target cannot be written; 5 written with its content
// changed or dropped (repairs, renames, deletions or colours, each said on a warning line);
// 6 written as another version than the source names, nothing else changed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runguard.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"
#include "qbase/terminal.h"
#include "tessaly/tessaly.h"
#include "base/engine_state.h"
#include "db/model.h"
#include "dxf/dwg_bridge.h"

namespace {

enum ExitCode {
  kWritten = 0,
  kUsage = 1,
  kUnreadable = 2,
  kDwgRefused = 3,
  kNotWritten = 4,
  kChanged = 5,
  kOtherVersion = 6
};

// Messages name paths as the disk holds them (the bytes the user gave); the engine's words
// are CP932, shown in the terminal's UTF-8.
void Report(const char* what, const std::string& path, const char* detail = nullptr) {
  std::fprintf(stderr, "mevrand: %s: %s", what, qbase::ToNativeName(path).c_str());
  if (detail && *detail) std::fprintf(stderr, " (%s)", qbase::ToUtf8(detail).c_str());
  std::fputc('\n', stderr);
}

// Waits for the job just started; its final status. The jobs of one conversion take a
// few milliseconds each, so the status is looked at often. A stop signal asks the job to
// stop, and ends the program once it has (or after five seconds): the job's files are then
// no longer being made when the run's temporaries are removed.
EngineStat WaitForJob() {
  using Clock = std::chrono::steady_clock;
  EngineStat s{};
  Clock::time_point stopAsked{};
  for (;;) {
    getEngineStat(&s);
    if (s.finished == 1) break;
    if (mevrand::StopSignal()) {
      if (stopAsked == Clock::time_point{}) {
        stopEngine();
        stopAsked = Clock::now();
      } else if (Clock::now() - stopAsked > std::chrono::seconds(5)) {
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  mevrand::StopHereIfSignalled();
  return s;
}

// Runs one job start; true when it was started and ended with progress 100. The job's
// thread never takes a stop signal.
template <typename Start>
bool RunJob(Start start, EngineStat* status) {
  mevrand::StopHereIfSignalled();
  if (mevrand::WithStopSignalsBlocked(start) != 0) {
    getEngineStat(status);
    return false;
  }
  *status = WaitForJob();
  return status->progress == 100;
}

// Why the source cannot be a drawing to read, before anything reads it: it is missing, or no
// regular file (a folder, a FIFO or a device would give nothing, or never end); null when it is one.
const char* NotARegularFile(const std::string& source) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(qbase::NativePath(source), error);
  switch (status.type()) {
    case std::filesystem::file_type::regular: return nullptr;
    case std::filesystem::file_type::not_found: return "no such file";
    case std::filesystem::file_type::directory: return "it is a folder";
    case std::filesystem::file_type::fifo: return "it is a FIFO, not a regular file";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: return "it is a device, not a regular file";
    default: return error ? "it cannot be looked at" : "it is not a regular file";
  }
}

// Why the source, a regular file, cannot be read by this user; null when it can.
const char* NotReadable(const std::string& source) {
  const int fd = ::open(qbase::NativePath(source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return nullptr;
  }
  return errno == EACCES || errno == EPERM ? "read not permitted" : std::strerror(errno);
}

// What an existing target is when it is no regular file to replace.
enum class TargetKind { kFile, kStream, kRefused };

// Whether the path is a link to an open descriptor (/proc/<pid>/fd/<n>, or /dev/fd/<n> and
// /dev/stdout, which lead there), itself or through the links it leads along.
bool IsDescriptorLink(std::filesystem::path path) {
  namespace fs = std::filesystem;
  for (int hop = 0; hop < 16; ++hop) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return false;
    const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
    if (!error && folder.filename() == "fd" && folder.string().starts_with("/proc/")) return true;
    if (!fs::is_symlink(absolute, error)) return false;
    const fs::path next = fs::read_symlink(absolute, error);
    if (error) return false;
    path = next.is_absolute() ? next : absolute.parent_path() / next;
  }
  return false;
}

// A target to replace (missing or a regular file), one to write into (a FIFO, a character
// device, a descriptor link), or one refused (*why names its kind).
TargetKind KindOfTarget(const std::string& target, std::string* why) {
  const std::filesystem::path native = qbase::NativePath(target);
  struct stat st {};
  // A symbolic link is neither written through nor replaced (its target may be any file
  // of the machine), unless it leads to an open descriptor (/dev/stdout).
  if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !IsDescriptorLink(native)) {
    std::error_code error;
    return *why = "it is a symbolic link to " + std::filesystem::read_symlink(native, error).string() +
                  "; neither the link nor its target is written",
           TargetKind::kRefused;
  }
  const bool exists = ::stat(native.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return *why = "it is a folder", TargetKind::kRefused;
  if (exists && S_ISBLK(st.st_mode))
    return *why = "it is a block device (a disk); a drawing is not written into it", TargetKind::kRefused;
  if (exists && S_ISSOCK(st.st_mode)) return *why = "it is a socket", TargetKind::kRefused;
  if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) return TargetKind::kStream;
  if (IsDescriptorLink(native)) {
    if (exists) return TargetKind::kStream;
    return *why = "it is a link to a descriptor that is not open", TargetKind::kRefused;
  }
  if (exists && !S_ISREG(st.st_mode)) return *why = "it is not a regular file", TargetKind::kRefused;
  return TargetKind::kFile;
}

// Writes the finished file into a target that is written into rather than replaced (a FIFO
// waits for its reader, as it does for cp). A regular file behind a descriptor link is
// written from its start. 0 when done, else the errno of the failure.
int StreamInto(const std::string& file, const std::string& target) {
  const int in = ::open(qbase::NativePath(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  int out = -1;
  while ((out = ::open(qbase::NativePath(target).c_str(), O_WRONLY | O_CLOEXEC)) < 0 && errno == EINTR)
    mevrand::StopHereIfSignalled();
  int error = out < 0 ? errno : 0;
  struct stat st {};
  if (out >= 0 && ::fstat(out, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(out, 0) != 0) error = errno;
  static char buffer[1 << 16];
  while (error == 0) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) {
        mevrand::StopHereIfSignalled();
        continue;
      }
      if (put < 0)
        error = errno;
      else
        done += put;
    }
  }
  ::close(in);
  if (out >= 0 && ::close(out) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

// Why no temporary could be made in the target's folder, from the error.
std::string NoTemporaryReason(const std::string& target, int error) {
  const std::string folder = qbase::ToNativeName(qbase::FolderOf(target).empty() ? "./" : qbase::FolderOf(target));
  if (error == EACCES || error == EPERM) return "write not permitted in its folder " + folder;
  if (error == ENOENT || error == ENOTDIR) return "its folder " + folder + " does not exist";
  if (error == EROFS) return "its folder " + folder + " is on a read-only file system";
  return "no temporary file beside it: " + std::string(std::strerror(error ? error : EIO));
}

// Whether the file holds a DXF structure: a group 0 line followed by "SECTION" (blanks and
// letter case aside, any line end). Every DXF file starts its first section within its first
// lines; a file without one (random bytes, a text) is no drawing, though the engine would
// make an empty one of it.
bool HasDxfStructure(const std::string& source) {
  std::ifstream in(qbase::NativePath(source), std::ios::binary);
  auto trimmed = [](std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
  };
  auto isSection = [](std::string_view line) {
    static constexpr std::string_view kSection = "SECTION";
    if (line.size() != kSection.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(line[i])) != kSection[i]) return false;
    return true;
  };
  constexpr std::size_t kLongest = 64;  // longer lines are neither "0" nor "SECTION"
  std::string line;
  bool tooLong = false, afterCode0 = false;
  char buffer[65536];
  for (bool first = true; in; first = false) {
    in.read(buffer, sizeof buffer);
    const std::streamsize got = in.gcount();
    // A binary DXF is left to the engine, which refuses it with its reason; a UTF-8
    // byte order mark is no part of the first line.
    if (first && std::string_view(buffer, static_cast<std::size_t>(got)).starts_with("AutoCAD Binary DXF")) return true;
    const std::streamsize skip =
        first && std::string_view(buffer, static_cast<std::size_t>(got)).starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::streamsize i = skip; i < got; ++i) {
      const char c = buffer[i];
      if (c != '\r' && c != '\n') {
        if (line.size() < kLongest)
          line += c;
        else
          tooLong = true;
        continue;
      }
      if (line.empty() && !tooLong) continue;  // the second byte of CR LF, or a blank line
      const std::string_view text = tooLong ? std::string_view() : trimmed(line);
      if (afterCode0 && isSection(text)) return true;
      // A group code may be written with leading zeros ("000", as "010").
      afterCode0 = !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
      line.clear();
      tooLong = false;
    }
  }
  return afterCode0 && !tooLong && isSection(trimmed(line));
}

// Whether writing the target would replace the source: the same file by name, through a
// symbolic link or as another hard link to it.
bool IsTheSource(const std::string& source, const std::string& target) {
  std::error_code error;
  return std::filesystem::equivalent(qbase::NativePath(source), qbase::NativePath(target), error) && !error;
}

// The engine takes paths of at most ENGINE_PATH_SIZE - 1 bytes (its status record keeps
// them). A longer one reaches it as a short link to the real file (its writer replaces the
// file a link leads to, not the link).
qbase::ShortPath EnginePath(const std::string& path, const char* suffix) {
  return qbase::ShortPath(path, ENGINE_PATH_SIZE - 1, "mevrand-", suffix);
}

// The engine's status message on one line, as the engine gives it: a line break inside
// it (CR LF splits a word) goes, a lone CR or LF becomes a blank.
std::string OneLineAsGiven(const EngineStat& status) {
  std::string text(status.message, strnlen(status.message, sizeof status.message)), out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    else
      out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

// The engine's reason for a failed read or write, for a line that names the file itself:
// without the engine's mark of an error ("？ ", "！ ") and without the folder the engine
// adds in brackets at its end.
std::string EngineReason(const EngineStat& status) {
  std::string text = OneLineAsGiven(status);
  for (const std::string_view mark : {std::string_view("？ "), std::string_view("！ ")})
    if (text.starts_with(mark)) text.erase(0, mark.size());
  if (text.ends_with("/)")) {
    const std::size_t open = text.rfind('(');
    if (open != std::string::npos) text.erase(open);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const std::string_view stop = "。";
  if (text.ends_with(stop)) text.erase(text.size() - stop.size());
  return text;
}

// The conversion keeps the version the reading decided: one block whose target is it.
bool ConvertToVersion(int version) {
  std::string settings = qbase::CreateTempFile(qbase::TempFolder(), "mevrand-", ".chg");
  if (settings.empty()) return false;
  // A private file read back at once and then removed: no need to sync it to disk.
  const std::string text = "CMD_ALL\nCNV_VER\n" + std::to_string(version) + "\n";
  std::FILE* file = std::fopen(qbase::NativePath(settings).c_str(), "wb");
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file) ok = std::fclose(file) == 0 && ok;
  EngineStat s{};
  ok = ok && RunJob([&] { return convertDXF(nullptr, nullptr, settings.c_str()); }, &s);
  qbase::RemoveFile(settings);
  return ok;
}

// Whether a DWG converter is set up; the engine must be started (its program folder holds
// the converter's settings).
bool CanWriteDwg() { return !tessaly::loadDwgConverter().write.empty(); }

// Says each kind of change the jobs made, one warning line a kind with its count, in the
// terminal's encoding: the version written when it is not the one the source names
// (versions), values cut, mended or rebuilt (repairs), names changed to the version's
// rules (renames), entities deleted (deletions) and true colours written as standard
// colour indices (colours). The exit code tells a drawing only written as another
// version from one whose content changed.
int ReportChanges(const std::string& source, int version, bool repaired, const std::string& readMessage) {
  const tessaly::EngineState& e = tessaly::engine();
  auto say = [&](const char* kind, int count, const std::string& cp932) {
    std::fprintf(stderr, "mevrand: warning: %s: %s %d: %s\n", qbase::ToNativeName(source).c_str(), kind, count,
                 qbase::TerminalText(cp932).c_str());
  };
  auto changes = [&](tessaly::ChangeKind kind) { return e.changes[static_cast<std::size_t>(kind)]; };
  const bool otherVersion = repaired || !e.versionNote.empty();
  const char* name = version >= 0 && version < static_cast<int>(std::size(tessaly::VersionNames))
                         ? tessaly::VersionNames[version]
                         : "?";
  if (otherVersion) say("versions", 1, std::string("written as ") + name + " (" + readMessage + ")");
  const auto repairs = changes(tessaly::ChangeKind::Repair);
  const int repairCount = repairs.count + (repaired ? 1 : 0);
  if (repairCount > 0)
    say("repairs", repairCount, repairs.count > 0 ? repairs.first : "read only after repairs as an older version");
  const auto renames = changes(tessaly::ChangeKind::Rename);
  if (renames.count > 0) say("renames", renames.count, renames.first);
  int deletions = 0;
  for (const auto& kind : e.deletions) deletions += kind.second;
  if (deletions > 0) say("deletions", deletions, tessaly::deletionSummary());
  const auto colours = changes(tessaly::ChangeKind::Colour);
  if (colours.count > 0) say("colours", colours.count, colours.first);
  if (repairCount > 0 || renames.count > 0 || deletions > 0 || colours.count > 0) return kChanged;
  return otherVersion ? kOtherVersion : kWritten;
}

int Convert(const std::string& source, const std::string& target) {
  const bool dwg = tessaly::isDwgFile(target.c_str()) == 1;
  if (const char* reason = NotARegularFile(source)) {
    Report("cannot read", source, reason);
    return kUnreadable;
  }
  if (IsTheSource(source, target)) {
    Report("the target is the source", target, "a conversion never replaces its source");
    return kUsage;
  }
  if (const char* reason = NotReadable(source)) {
    Report("cannot read", source, reason);
    return kUnreadable;
  }
  std::string refusal;
  const TargetKind targetKind = KindOfTarget(target, &refusal);
  if (targetKind == TargetKind::kRefused) {
    Report("cannot write", target, refusal.c_str());
    return kNotWritten;
  }
  // A DWG source goes through the DWG converter, which judges it.
  const bool dwgSource = tessaly::isDwgFile(source.c_str()) == 1;
  if (!dwgSource && !HasDxfStructure(source)) {
    Report("cannot read", source, "no DXF structure: no section in it");
    return kUnreadable;
  }
  // Every temporary of the run, the engine's too, goes into the run's own folder.
  mevrand::RunFolder runFolder;
  if (!runFolder.Open()) {
    Report("cannot write", target, "no folder for its temporaries in the per-user temporary folder");
    return kNotWritten;
  }
  if (allInit() != 1) {
    Report("cannot read", source, "the engine could not start");
    return kUnreadable;
  }
  struct EngineRelease {
    ~EngineRelease() { dbAllFree(); }
  } release;
  // Refused before any reading, so the message is the plain one and nothing is touched.
  if (dwg && !CanWriteDwg()) {
    Report("DWG output is not available", target, "no DWG converter program is set up");
    return kDwgRefused;
  }
  EngineStat s{};
  {
    const qbase::ShortPath input = EnginePath(source, dwgSource ? ".dwg" : ".dxf");
    if (input.path().empty()) {
      Report("cannot read", source, "its path is too long for the engine and no short link to it could be made");
      return kUnreadable;
    }
    if (!RunJob([&] { return analyzeDXF(nullptr, input.path().c_str(), nullptr); }, &s)) {
      Report("cannot read", source, EngineReason(s).c_str());
      return kUnreadable;
    }
  }
  // A drawing the engine could repair only as an older version was converted to it by the
  // read: that version is written, and a warning says so in the engine's words. Any
  // other keeps the version the reading determined.
  const bool repaired = tessaly::engine().repairDifficult == 1;
  const std::string readMessage = OneLineAsGiven(s);
  const int version = repaired ? tessaly::currentSettings().CNV_VER : getEngineStat(nullptr);
  // A conversion that cannot run (its settings file cannot be written, or the job fails)
  // fails the file: the drawing as read is not the drawing asked for.
  if (!ConvertToVersion(version)) {
    Report("cannot write", target, "the conversion did not run");
    return kNotWritten;
  }

  // A target written into gets the finished file from the run's folder; any other is
  // replaced by a temporary beside it.
  const bool stream = targetKind == TargetKind::kStream;
  errno = 0;
  const std::string folder = qbase::FolderOf(target).empty() ? std::string("./") : qbase::FolderOf(target);
  std::optional<mevrand::TargetTemporary> beside;
  if (!stream) beside.emplace(folder);
  const std::string temporary =
      stream ? qbase::CreateTempFile(runFolder.path(), "output-", dwg ? ".dwg" : ".dxf") : beside->path();
  if (temporary.empty()) {
    Report("cannot write", target, NoTemporaryReason(stream ? runFolder.path() : target, errno).c_str());
    return kNotWritten;
  }
  bool written = false;
  {
    const qbase::ShortPath output = EnginePath(temporary, ".tmp");
    if (output.path().empty()) {
      Report("cannot write", target, "its path is too long for the engine and no short link to it could be made");
      return kNotWritten;
    }
    written = RunJob([&] { return fileoutDXF(output.path().c_str(), dwg ? OUTPUT_DWG : OUTPUT_DXF, 1); }, &s) &&
              qbase::FileSize(temporary).value_or(0) > 0;
  }
  errno = 0;
  int streamError = 0;
  const bool placed = written && (stream ? (streamError = StreamInto(temporary, target)) == 0
                                         : KindOfTarget(target, &refusal) == TargetKind::kFile &&
                                               qbase::ReplaceWithTemporary(temporary, target));
  if (placed && beside) beside->Release();
  if (!placed) {
    const int error = stream ? streamError : errno;
    std::string reason = written ? std::strerror(error ? error : EIO) : qbase::ToUtf8(EngineReason(s));
    // The engine says only that the write failed; a file size limit is the likely cause.
    rlimit limit{};
    if (!written && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      reason += "; a file size limit of " + std::to_string(limit.rlim_cur) + " bytes is set (ulimit -f)";
    std::fprintf(stderr, "mevrand: cannot write: %s (%s)\n", qbase::ToNativeName(target).c_str(), reason.c_str());
    return kNotWritten;
  }
  // The version written, as the conversion settled it (a version the engine does not know
  // is written as one it does).
  const int settled = tessaly::currentSettings().CNV_VER;
  return ReportChanges(source, settled >= 0 && settled <= DXF_ACAD2000 ? settled : version, repaired, readMessage);
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) fails the write that passes it, which is then reported
  // with its reason, instead of ending the program with a temporary left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  // The source and the target are names on the disk: taken as their bytes, so that the
  // target written is exactly the one given, whatever its encoding.
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(qbase::FromNativeName(argv[i]));
  const char* const usage = "usage: mevrand <source.dxf> <target.dxf|target.dwg> [0 0 -1]\n";
  // What --help and --version print must reach standard output: a full or closed one fails
  // with 2, as in the batch converter.
  auto printed = [](const std::string& text) {
    const int error = qbase::WriteToStandardOutput(text);
    if (error) std::fprintf(stderr, "mevrand: cannot write to standard output (%s)\n", std::strerror(error));
    return error ? kUnreadable : kWritten;
  };
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
    return printed(std::string(usage) +
                   "\n"
                   "Writes the DXF file source as the DXF or DWG target through Tessaly's read, repair and\n"
                   "conversion; a .dwg target goes through the DWG converter program.\n"
                   "\n"
                   "The version written is the source's own: the one its $ACADVER names (or, without one or\n"
                   "against it, the one its contents show, as the engine determines it). There is no option\n"
                   "for another: the batch converter and the main program choose the version by the source\n"
                   "they write, by OUTTYPE: 0 R14 DXF (AC1014), 1 R14 DWG, 2 R12J DXF (AC1009), 3 R12J DWG.\n"
                   "A source the engine can repair only as an older version (cut short or damaged) is\n"
                   "written in that version.\n"
                   "\n"
                   "Every kind of change is said on standard error, one line a kind with its count:\n"
                   "  mevrand: warning: <source>: <kind> <count>: <the first one, in the engine's words>\n"
                   "kinds: versions (written as another version), repairs (values cut, mended or rebuilt),\n"
                   "renames (names changed to the version's rules), deletions (entities dropped, by kind),\n"
                   "colours (true colours written as the nearest index of the standard colour table).\n"
                   "\n"
                   "Refused before any reading: a source that is not a regular file (a folder, a FIFO, a\n"
                   "device), one with no DXF structure, and a target that is the source (also through a\n"
                   "link). A target that is a folder, a block device, a socket or a symbolic link (other\n"
                   "than one to a descriptor) is refused; a FIFO, a character device (/dev/null) or a\n"
                   "descriptor link (/dev/stdout) is written into.\n"
                   "\n"
                   "Exit status: 0 written; 1 bad command line, or the target is the source; 2 the source\n"
                   "cannot be read (or --help or --version could not write to standard output); 3 a .dwg\n"
                   "target without a DWG converter (refused); 4 the target cannot be written; 5 written\n"
                   "with its content changed or dropped (repairs, renames, deletions or colours: see the\n"
                   "warnings); 6 written as another version than the source names, nothing else changed.\n"
                   "\"mevrand --dwg\" ends with 0 when DWG output is available, else with 3.\n");
  }
  // Asked before a run, so that a run for DWG output is refused before any file when the
  // DWG output would be.
  if (args.size() == 2 && args[1] == "--dwg") {
    const bool available = allInit() == 1 && CanWriteDwg();
    dbAllFree();
    return available ? kWritten : kDwgRefused;
  }
  if (args.size() == 2 && args[1] == "--version") {
    return printed(std::string("mevrand (Quillarch) ") + qbase::BuildVersion() + "\n");
  }
  // The callers' trailing words are "0 0 -1"; anything else is a command line not understood.
  const bool trailingAsCalled = args.size() == 6 && args[3] == "0" && args[4] == "0" && args[5] == "-1";
  if (args.size() < 3 || (args.size() > 3 && !trailingAsCalled)) {
    if (args.size() > 3) std::fputs("mevrand: the words after the target must be \"0 0 -1\" or none\n", stderr);
    std::fputs(usage, stderr);
    return kUsage;
  }
  mevrand::CatchStopSignals();
  return Convert(args[1], args[2]);
}
