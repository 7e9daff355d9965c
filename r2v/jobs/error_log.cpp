#include "jobs/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "qbase/files.h"
#include "qbase/folders.h"
#include "database/engine_context.h"

namespace {

constexpr int kLogThreshold = 2;
constexpr int kFatalThreshold = 4;
constexpr std::int32_t kMaxDump = 4096;
constexpr char kLogName[] = "osr.err";
constexpr char kEngineTag[] = "OSR";

bool notice_given = false;  // the unopenable-log notice is given once per process

const char* LevelName(int level) {
  static const char* const names[] = {"debug", "info", "advisory", "warning", "severe warning", "error", "fatal error"};
  return level >= 0 && level <= 6 ? names[level] : "fatal error";
}

// The 24-character calendar form "Www Mmm dd hh:mm:ss yyyy", independent of the locale.
void CalendarTime(char out[32]) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::snprintf(out, 32, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[tm.tm_wday % 7], months[tm.tm_mon % 12], tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
}

// The file opened for appending, created private to the user, in the per-user data folder:
// the program's current directory is wherever it was started, often not writable.
std::FILE* OpenLog() {
  const std::string folder = qbase::UserDataFolder();
  qbase::CreateFolderTree(folder);
  const int fd = ::open(qbase::NativePath(qbase::JoinPath(folder, kLogName)).c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) ::close(fd);
  return file;
}

// Lines of up to eight 32-bit words in memory order; the bytes after the data's end that
// complete its last word read as zero.
void Dump(std::FILE* file, const void* data, std::int32_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::int32_t n = std::min(length, kMaxDump);
  const std::int32_t words = (n + 3) / 4;
  for (std::int32_t w = 0; w < words; ++w) {
    if (w % 8 == 0) std::fputs("     ", file);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes + 4 * w, static_cast<std::size_t>(std::min<std::int32_t>(4, n - 4 * w)));
    std::fprintf(file, "%08lx ", static_cast<unsigned long>(value));
    if (w % 8 == 7 || w == words - 1) std::fputc('\n', file);
  }
}

}  // namespace

void Err_Log(const char* source, long line, int level, int code, const char* text, const void* data,
             std::int32_t length) {
  if (level < kLogThreshold && level < kFatalThreshold) return;
  char when[32];
  CalendarTime(when);
  if (std::FILE* file = OpenLog()) {
    std::fprintf(file, "%.24s in %s, line %ld (%s level)\n", when, source, line, LevelName(level));
    std::fprintf(file, "     %s\n", text != nullptr ? text : "Unspecified error");
    // A length below 1 dumps nothing, rather than 4096 bytes from wherever data points.
    if (data != nullptr && length > 0) Dump(file, data, length);
    std::fclose(file);
  } else if (!notice_given) {
    std::fprintf(stderr, "%serror: Error log file %s cannot be opened.\n", kEngineTag, kLogName);
    notice_given = true;
  }
  if (level >= kFatalThreshold) {
    VrEngineContext& context = VrContext();
    context.job_error_code = code;
    context.fatal_handler(level, text, data, length);
  }
}

VrFatalHandler Err_Set_fatal_handler(VrFatalHandler handler) {
  VrEngineContext& context = VrContext();
  const VrFatalHandler previous = context.fatal_handler;
  context.fatal_handler = handler != nullptr ? handler : Err_Throw_fatal;
  return previous;
}

void Err_Throw_fatal(int level, const char* text, const void*, std::int32_t) {
  throw VrFatalError(level, text != nullptr ? text : "Unspecified error");
}

void Err_Rtn(const char* text, int code) {
  char line[200];
  std::snprintf(line, sizeof line, "%s : Internal Error %d", text, static_cast<int>(static_cast<std::uint16_t>(code)));
  Err_Log("vrerrrtn.cpp", __LINE__, ERR_FATAL, ERR_OTHER, line, nullptr, 0);
  std::printf("%s\n exit in Err_Rtn\n", text);
  std::fflush(stdout);
  throw VrFatalError(ERR_FATAL, line);
}

void Err_Rtn_57(const char* text) { Err_Rtn(text, ERR_INTERNAL_57); }

int VrJobFailureStatus() {
  return VrContext().job_error_code == ERR_NO_MEMORY ? VR_STATUS_NO_MEMORY : VR_STATUS_FAILURE;
}

std::string Err_Log_path() { return qbase::JoinPath(qbase::UserDataFolder(), kLogName); }
