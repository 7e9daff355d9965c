// How many processors the process may use.
#pragma once

#include <optional>
#include <string_view>

namespace qbase {

// Processors the calling thread may run on: its affinity mask (taskset, a container's
// cpuset), capped by the control group's processor quota where one is set. At least 1.
// Worker pools size themselves by this, not by the machine's processor count: four
// workers on two permitted processors only take turns with the thread they serve.
unsigned UsableCores();

// The whole processors a cgroup v2 "cpu.max" line allows ("200000 100000" is 2,
// "150000 100000" is 2, "max 100000" is no limit), rounded up; nothing when the line
// sets no limit or cannot be read.
std::optional<unsigned> CoresFromCpuMax(std::string_view line);

}  // namespace qbase
