// main() for the fuzz targets when no fuzzing engine is linked (GCC builds): runs the target
// once over every input given, in this process.
//
//   fuzz_<name> PATH...
//
// A PATH that is a folder stands for its files (sorted by name; sub-folders are not entered).
// Each input is read into a buffer of exactly its size, so a reader going past the end meets
// the address sanitizer. One line per input: its name and milliseconds. Exits 0 when every
// input ran; 2 when a path is missing or the paths name no input at all (a test over an empty
// folder must not pass). A crash or sanitizer report ends the process as it would in a fuzzer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(path, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(path, ec)) {
      inputs.push_back(path);
    } else {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s FILE|FOLDER... (no input found)\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Exactly the input's size on the heap, also for an empty input.
    auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %lld ms\n", input.string().c_str(), static_cast<long long>(ms));
    std::fflush(stdout);
  }
  return 0;
}
