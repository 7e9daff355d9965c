/*
 * Opens TIFFs through libtiff, from an open stdio stream or from a path, with handlers set per
 * open rather than for the whole process. An error ends up as text in a string kept per thread:
 * each open clears it, a later error on that thread replaces it, and LastTiffMessage copies it
 * out. Warnings are dropped. For a stream, libtiff reads, writes and seeks through the callbacks
 * here, with the FILE pointer as their handle.
 */
#include "rastkit/tiffstream.h"

#include <sys/stat.h>

#include <cstdarg>
#include <memory>

#include "qbase/files.h"

namespace rastkit {

namespace {

thread_local std::string lastMessage;

int KeepError(TIFF*, void*, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  lastMessage = std::string(module ? module : "") + ": " + text;
  // Nonzero tells libtiff the message is dealt with, so its global handler does not run as well.
  return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// One bilevel page of the kit's largest size is 1 GiB; nothing libtiff reads in one piece
// for such files (strip tables, directories, strips) comes close to that.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> QuietOptions() {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> opts(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), KeepError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), IgnoreWarning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), kMaxSingleAllocation);
  return opts;
}

std::FILE* Stream(thandle_t h) { return static_cast<std::FILE*>(h); }

tmsize_t StreamRead(thandle_t h, void* buf, tmsize_t n) {
  return static_cast<tmsize_t>(std::fread(buf, 1, static_cast<std::size_t>(n), Stream(h)));
}
tmsize_t StreamWrite(thandle_t h, void* buf, tmsize_t n) {
  return static_cast<tmsize_t>(std::fwrite(buf, 1, static_cast<std::size_t>(n), Stream(h)));
}
toff_t StreamSeek(thandle_t h, toff_t offset, int whence) {
  if (fseeko(Stream(h), static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(Stream(h)));
}
// Runs when libtiff closes the TIFF. It only flushes: the FILE stays open and the caller still has
// to close it.
int StreamClose(thandle_t h) { return std::fflush(Stream(h)); }
toff_t StreamSize(thandle_t h) {
  // fstat sees only what has reached the file, so buffered writes go out first.
  std::fflush(Stream(h));
  struct stat st;
  if (fstat(fileno(Stream(h)), &st) != 0) return 0;
  return static_cast<toff_t>(st.st_size);
}
// Zero means no mapping, which leaves libtiff to use the read callback.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

}  // namespace

TIFF* OpenTiffStream(std::FILE* stream, const char* mode) {
  lastMessage.clear();
  const auto opts = QuietOptions();
  return TIFFClientOpenExt("raster file", mode, stream, StreamRead, StreamWrite, StreamSeek, StreamClose, StreamSize,
                           NoMap, NoUnmap, opts.get());
}

TIFF* OpenTiffPath(const std::string& path, const char* mode) {
  lastMessage.clear();
  const auto opts = QuietOptions();
  return TIFFOpenExt(qbase::NativePath(path).c_str(), mode, opts.get());
}

std::string LastTiffMessage() { return lastMessage; }

}  // namespace rastkit
