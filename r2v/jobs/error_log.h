// The recognition engine's error log and internal-error exit.
//
// Err_Log appends messages of level 2 and above to the per-user log file "osr.err"
// (time stamp, reporting source and line, level name, text, optional hexadecimal dump).
// Messages of level 4 and above are fatal: the code is stored as the job error code and
// the installed fatal handler is called. The default handler throws VrFatalError, which
// a job driver catches at its recovery point (it frees the job's partial results and
// returns VrJobFailureStatus()); the engine never ends the process.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Levels.
inline constexpr int ERR_DEBUG = 0;
inline constexpr int ERR_INFO = 1;
inline constexpr int ERR_ADVISORY = 2;
inline constexpr int ERR_WARNING = 3;
inline constexpr int ERR_SEVERE_WARNING = 4;
inline constexpr int ERR_ERROR = 5;
inline constexpr int ERR_FATAL = 6;

// Codes.
inline constexpr int ERR_NO_MEMORY = 6;
inline constexpr int ERR_OTHER = 7;
inline constexpr int ERR_INTERNAL_57 = 57;

// Job driver statuses after a fatal error.
inline constexpr int VR_STATUS_FAILURE = 24;
inline constexpr int VR_STATUS_NO_MEMORY = 27;

// A fatal message unwinding to the job driver.
class VrFatalError : public std::runtime_error {
 public:
  VrFatalError(int level, const std::string& text) : std::runtime_error(text), level_(level) {}
  int level() const { return level_; }

 private:
  int level_;
};

using VrFatalHandler = void (*)(int level, const char* text, const void* data, std::int32_t length);

// Writes the message (text may be null: "Unspecified error"; data may be null: no dump,
// at most 4096 bytes are dumped) and escalates a fatal level to the fatal handler.
void Err_Log(const char* source, long line, int level, int code, const char* text, const void* data,
             std::int32_t length);
// Installs a fatal handler (null restores the default one) and returns the previous one.
VrFatalHandler Err_Set_fatal_handler(VrFatalHandler handler);
// The default fatal handler: throws VrFatalError.
void Err_Throw_fatal(int level, const char* text, const void* data, std::int32_t length);
// Internal-error exit for broken invariants: logs "<text> : Internal Error <code mod 65536>"
// at level 6 with code 7. When the installed handler returns, prints the text and
// "\n exit in Err_Rtn\n" on standard output and throws VrFatalError itself.
[[noreturn]] void Err_Rtn(const char* text, int code);
[[noreturn]] void Err_Rtn_57(const char* text);

// The status a job driver returns after a fatal error: 27 when the job error code is
// 6 (out of memory), else 24.
int VrJobFailureStatus();

// The log file's path (in the per-user data folder).
std::string Err_Log_path();
