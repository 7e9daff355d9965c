// The call trace: when GTXTRACE names a file, every RasterEdit call is appended to it as
// source text that would repeat the call (one assignment per record field, then the call),
// after two comment lines with the kit's memory use. The file is opened, written and closed
// within each call; a file that cannot be opened is skipped for that call.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rastkit/kitalloc.h"
#include "reditcommands.h"
#include "reditengine.h"

namespace {

std::string CommandLines(std::int32_t code, const void* record) {
  const ReditCommand* command = reditCommand(code);
  if (command && (command->flags & kReditBareTrace))
    return std::string("    RasterEdit(") + command->name + ", NULL);\n";
  if (command && command->trace && record) return command->trace(code, record);
  char unknown[64];
  std::snprintf(unknown, sizeof unknown, "    Unknown command = %d;\n", code);
  return unknown;
}

}  // namespace

void reditTrace(std::int32_t code, const void* record) {
  if (gRedit.traceOff) return;
  const char* path = std::getenv("GTXTRACE");
  if (!path) {
    gRedit.traceOff = true;
    return;
  }
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string text;
  char memory[160];
  std::snprintf(memory, sizeof memory,
                "/* current memory used by gtx application = %ld */\n/* maximum memory used by gtx application = %ld "
                "*/\n",
                static_cast<long>(KitMemoryInUse()), static_cast<long>(KitMemoryPeak()));
  text = memory;
  text += CommandLines(code, record);
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) break;  // write errors are ignored
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  ::close(fd);
}
