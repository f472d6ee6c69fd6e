#include "system/CpuCount.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace cpucount {

namespace {

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t at = std::min(text.find(by, from), text.size());
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return parts;
}

std::string_view Trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<long long> Integer(std::string_view s) {
    s = Trim(s);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) {
        return std::nullopt;
    }
    return v;
}

bool HasToken(std::string_view list, std::string_view token) {
    const std::vector<std::string_view> items = Split(list, ',');
    return std::find(items.begin(), items.end(), token) != items.end();
}

// This process's cgroup path in the v2 hierarchy (v2) or in the v1
// hierarchy that has the cpu controller, from /proc/self/cgroup.
std::optional<std::string> CgroupPath(std::string_view procCgroup, bool v2) {
    for (std::string_view line : Split(procCgroup, '\n')) {
        const std::size_t a = line.find(':');
        const std::size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
        if (b == std::string_view::npos) {
            continue;
        }
        const std::string_view id = line.substr(0, a);
        const std::string_view controllers = line.substr(a + 1, b - a - 1);
        const bool match = v2 ? id == "0" && controllers.empty() : HasToken(controllers, "cpu");
        if (match) {
            return std::string(Trim(line.substr(b + 1)));
        }
    }
    return std::nullopt;
}

struct Mount {
    std::string root;  // the directory of the hierarchy mounted here
    std::string point; // where it is mounted
    bool v2;
};

// The cgroup file systems that hold the cpu controller, from mountinfo:
// "id parent dev root point options [optional...] - type source superoptions".
std::vector<Mount> CpuMounts(std::string_view mountinfo) {
    std::vector<Mount> mounts;
    for (std::string_view line : Split(mountinfo, '\n')) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) {
            continue;
        }
        const std::vector<std::string_view> head = Split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> tail = Split(line.substr(dash + 3), ' ');
        if (head.size() < 5 || tail.size() < 3) {
            continue;
        }
        const bool v2 = tail[0] == "cgroup2";
        if (v2 || (tail[0] == "cgroup" && HasToken(Trim(tail[2]), "cpu"))) {
            mounts.push_back({std::string(head[3]), std::string(head[4]), v2});
        }
    }
    return mounts;
}

// The tightest quota from the cgroup directory of path up to the mount's
// top.
std::optional<double> QuotaAlong(const std::string& root, const Mount& mount, std::string path) {
    if (mount.root != "/" && path.rfind(mount.root, 0) == 0) {
        path.erase(0, mount.root.size());
    }
    std::optional<double> tightest;
    while (true) {
        const std::string dir = root + mount.point + (path == "/" ? "" : path);
        std::optional<double> quota;
        if (mount.v2) {
            if (const auto text = ReadFile(dir + "/cpu.max")) {
                quota = FromCpuMax(*text);
            }
        } else {
            const auto q = ReadFile(dir + "/cpu.cfs_quota_us");
            const auto p = ReadFile(dir + "/cpu.cfs_period_us");
            if (q && p) {
                quota = FromCfs(*q, *p);
            }
        }
        if (quota && (!tightest || *quota < *tightest)) {
            tightest = quota;
        }
        const std::size_t slash = path.find_last_of('/');
        if (path.empty() || path == "/" || slash == std::string::npos) {
            return tightest;
        }
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

} // namespace

std::optional<int> AffinityCpus() {
    // A mask large enough for the machine; doubled while the kernel's is
    // larger.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) {
            return std::nullopt;
        }
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        const int error = errno;
        const int count = CPU_COUNT_S(size, set);
        CPU_FREE(set);
        if (rc == 0) {
            return count;
        }
        if (error != EINVAL) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<double> FromCpuMax(std::string_view cpuMax) {
    const std::vector<std::string_view> fields = Split(Trim(cpuMax), ' ');
    if (fields.empty() || fields[0] == "max") {
        return std::nullopt;
    }
    const std::optional<long long> quota = Integer(fields[0]);
    // The period defaults to 100 ms when the file gives none.
    const std::optional<long long> period = fields.size() > 1 ? Integer(fields[1]) : 100000;
    if (!quota || !period || *quota <= 0 || *period <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> FromCfs(std::string_view quotaUs, std::string_view periodUs) {
    const std::optional<long long> quota = Integer(quotaUs);
    const std::optional<long long> period = Integer(periodUs);
    if (!quota || !period || *quota <= 0 || *period <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> CgroupQuota(const std::string& root) {
    const auto procCgroup = ReadFile(root + "/proc/self/cgroup");
    const auto mountinfo = ReadFile(root + "/proc/self/mountinfo");
    if (!procCgroup || !mountinfo) {
        return std::nullopt;
    }
    std::optional<double> tightest;
    for (const Mount& mount : CpuMounts(*mountinfo)) {
        const std::optional<std::string> path = CgroupPath(*procCgroup, mount.v2);
        if (!path) {
            continue;
        }
        const std::optional<double> quota = QuotaAlong(root, mount, *path);
        if (quota && (!tightest || *quota < *tightest)) {
            tightest = quota;
        }
    }
    return tightest;
}

int Combine(std::optional<int> affinity, std::optional<double> quota) {
    int cpus = affinity.value_or(static_cast<int>(std::thread::hardware_concurrency()));
    if (quota) {
        // A quota of 0.5 CPU still runs one thread; 2.5 CPUs keep three busy
        // part of the time.
        const double ceiling = std::ceil(*quota - 1e-9);
        if (cpus <= 0 || ceiling < cpus) {
            cpus = static_cast<int>(std::min(ceiling, 1e6));
        }
    }
    return std::max(cpus, 1);
}

} // namespace cpucount

int AvailableCpus() {
    return cpucount::Combine(cpucount::AffinityCpus(), cpucount::CgroupQuota());
}
