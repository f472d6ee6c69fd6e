// The default thread count: the affinity mask as the process narrows it,
// the quota files of cgroup v2 and v1 on a tree built for the test, and how
// the two combine.
#include "system/CpuCount.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CpuCount, FollowsTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = -1, second = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            (first < 0 ? first : second) = cpu;
        }
    }
    ASSERT_GE(first, 0);
    EXPECT_EQ(cpucount::AffinityCpus(), CPU_COUNT(&saved));

    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    CPU_SET(first, &narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    const std::optional<int> one = cpucount::AffinityCpus();
    const int available = AvailableCpus();
    if (second >= 0) {
        CPU_SET(second, &narrow);
        ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    }
    const std::optional<int> two = cpucount::AffinityCpus();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);

    EXPECT_EQ(one, 1);
    EXPECT_EQ(available, 1);
    if (second >= 0) {
        EXPECT_EQ(two, 2);
    }
}

TEST(CpuCount, ReadsQuotaFiles) {
    struct Case {
        const char* cpuMax;
        std::optional<double> cpus;
    };
    for (const Case& c :
         {Case{"max 100000\n", std::nullopt}, Case{"150000 100000\n", 1.5},
          Case{"50000 100000", 0.5}, Case{"400000", 4.0}, Case{"0 100000", std::nullopt},
          Case{"", std::nullopt}, Case{"lots 100000", std::nullopt}}) {
        EXPECT_EQ(cpucount::FromCpuMax(c.cpuMax), c.cpus) << '"' << c.cpuMax << '"';
    }
    EXPECT_EQ(cpucount::FromCfs("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(cpucount::FromCfs("250000\n", "100000\n"), 2.5);
    EXPECT_EQ(cpucount::FromCfs("250000", "0"), std::nullopt);
}

TEST(CpuCount, TheQuotaRoundsUpAndCapsTheMask) {
    struct Case {
        std::optional<int> affinity;
        std::optional<double> quota;
        int cpus;
    };
    for (const Case& c :
         {Case{8, std::nullopt, 8}, Case{8, 2.5, 3}, Case{8, 4.0, 4}, Case{8, 0.5, 1},
          Case{2, 6.0, 2}, Case{0, std::nullopt, 1}, Case{std::nullopt, 1.0, 1}}) {
        EXPECT_EQ(cpucount::Combine(c.affinity, c.quota), c.cpus)
            << c.affinity.value_or(-1) << " " << c.quota.value_or(-1);
    }
}

// A /proc and /sys of their own: the process's cgroup paths, the mounts, and
// the quota files along the paths.
class CgroupTree : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = fs::temp_directory_path() /
                 ("kelvane-cgroup-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "proc/self");
    }
    void TearDown() override { fs::remove_all(m_Root); }

    void Write(const std::string& path, const std::string& text) {
        const fs::path file = m_Root / path;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::optional<double> Quota() const { return cpucount::CgroupQuota(m_Root.string()); }

    fs::path m_Root;
};

constexpr const char* kMounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 /job /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup "
    "rw,cpu,cpuacct\n"
    "36 32 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

TEST_F(CgroupTree, TheTightestQuotaAlongTheV2Path) {
    Write("proc/self/cgroup", "0::/user/session\n");
    Write("proc/self/mountinfo", kMounts);
    EXPECT_EQ(Quota(), std::nullopt);
    Write("sys/fs/cgroup/unified/user/session/cpu.max", "max 100000\n");
    Write("sys/fs/cgroup/unified/user/cpu.max", "300000 100000\n");
    EXPECT_EQ(Quota(), 3.0);
    Write("sys/fs/cgroup/unified/user/session/cpu.max", "150000 100000\n");
    EXPECT_EQ(Quota(), 1.5);
}

TEST_F(CgroupTree, V1BelowTheMountsRoot) {
    // A container sees its own cgroup as the top of the mounted hierarchy.
    Write("proc/self/cgroup", "4:memory:/job\n3:cpu,cpuacct:/job/step\n0::/\n");
    Write("proc/self/mountinfo", kMounts);
    Write("sys/fs/cgroup/cpu,cpuacct/step/cpu.cfs_quota_us", "-1\n");
    Write("sys/fs/cgroup/cpu,cpuacct/step/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(Quota(), std::nullopt);
    Write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "200000\n");
    Write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(Quota(), 2.0);
    // v2 beside it, tighter still.
    Write("sys/fs/cgroup/unified/cpu.max", "120000 100000\n");
    EXPECT_EQ(Quota(), 1.2);
}

TEST_F(CgroupTree, NothingToReadIsNoQuota) {
    EXPECT_EQ(Quota(), std::nullopt);
    Write("proc/self/cgroup", "garbage\n");
    Write("proc/self/mountinfo", "also garbage\n");
    EXPECT_EQ(Quota(), std::nullopt);
}

} // namespace
