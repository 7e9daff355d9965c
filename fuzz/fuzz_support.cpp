/*
 * Gives readers that need a path a real file to open, and ends the process when something fails.
 * PutFile gets its directory from WorkFolder, whose function-local static makes it once, so a
 * later input overwrites an earlier one of the same name.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzz {

namespace {

struct Folder {
  std::string path;
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillarch-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Fail("no private folder for the target's files");
    path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& WorkFolder() {
  static Folder folder;
  return folder.path;
}

std::string PutFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const std::string path = WorkFolder() + "/" + std::string(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write an input file into the private folder");
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  // fclose comes first, so a short write still closes the file.
  if (std::fclose(file) != 0 || !ok) Fail("cannot write an input file into the private folder");
  return path;
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz target failure: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
