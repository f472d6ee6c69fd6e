// How many CPUs this process may run on: the default thread count of the
// loops that spread work over threads.
//
// That is the number of CPUs in the process's affinity mask, and no more
// than its cgroup's CPU quota allows (cgroup v2 cpu.max, or v1
// cpu.cfs_quota_us over cpu.cfs_period_us, the tightest along the path to
// the hierarchy's root), rounded up; at least 1. A machine's core count
// overstates it under taskset, in a container and in a CI job.
//
// Every call looks again (the mask can change while the process runs); a
// call reads a few small files under /proc and /sys. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

int AvailableCpus();

// The parts of AvailableCpus, for the tests.
namespace cpucount {

// CPUs in this thread's affinity mask; nullopt when it cannot be read.
std::optional<int> AffinityCpus();

// The quota in CPUs (1.5 for "150000 100000"); nullopt for "max" or text
// that is no quota.
std::optional<double> FromCpuMax(std::string_view cpuMax);
// The same from v1's two files; nullopt for a quota of -1 (none).
std::optional<double> FromCfs(std::string_view quotaUs, std::string_view periodUs);

// The tightest quota of this process's cgroups, v2 and v1, read from
// root + "/proc/self/cgroup", root + "/proc/self/mountinfo" and the cgroup
// file systems that mountinfo names (under root as well). root is empty
// but for tests, which build such a tree in a directory of their own.
std::optional<double> CgroupQuota(const std::string& root = "");

// min(affinity, ceil(quota)), at least 1; either may be missing.
int Combine(std::optional<int> affinity, std::optional<double> quota);

} // namespace cpucount
