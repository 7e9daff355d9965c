#include "qbase/cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace qbase {

namespace {

std::optional<unsigned long long> ReadNumber(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The quota of the control group the process is in: cgroup v2's unified hierarchy
// mounts it at /sys/fs/cgroup for a process inside a container.
std::optional<unsigned> QuotaCores() {
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string line;
  if (in && std::getline(in, line)) return CoresFromCpuMax(line);
  // cgroup v1: quota and period in two files, a quota of -1 meaning none.
  std::ifstream quota("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
  std::ifstream period("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  std::string q, p;
  if (quota && period && std::getline(quota, q) && std::getline(period, p) && !q.empty() && q[0] != '-')
    return CoresFromCpuMax(q + " " + p);
  return std::nullopt;
}

}  // namespace

std::optional<unsigned> CoresFromCpuMax(std::string_view line) {
  const auto quota = ReadNumber(line);
  const auto period = ReadNumber(line);
  if (!quota || !period || *period == 0 || *quota == 0) return std::nullopt;
  const unsigned long long cores = (*quota + *period - 1) / *period;
  return static_cast<unsigned>(std::min<unsigned long long>(cores, 1u << 16));
}

unsigned UsableCores() {
  unsigned cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  if (const auto quota = QuotaCores()) cores = std::min(cores == 0 ? *quota : cores, *quota);
  return std::max(cores, 1u);
}

}  // namespace qbase
