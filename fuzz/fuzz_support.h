// What the fuzz targets share. Each target defines the libFuzzer entry point
//   extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// (and LLVMFuzzerInitialize when it needs a set-up), so a libFuzzer build can link it as it
// stands; standalone.cpp gives the GCC build its main().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// A folder of this process's own for readers that take a path; made at the first call in
// $TMPDIR (or /tmp), removed with its files when the process ends normally.
const std::string& WorkFolder();
// Writes the bytes as `name` in the work folder, replacing what was there; its path.
std::string PutFile(std::string_view name, const std::uint8_t* data, std::size_t size);
// Ends the process with a report a runner sees as a crash: a reader handed back a result
// that is impossible (what the sanitizers cannot see).
[[noreturn]] void Fail(const char* what);

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
