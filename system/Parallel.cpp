#include "system/Parallel.h"

#include "system/CpuCount.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

int ResolveThreads(int requested) {
    return requested > 0 ? requested : AvailableCpus();
}

int ParallelParts(std::int64_t n, int threads, std::int64_t grain) {
    return static_cast<int>(
        std::clamp<std::int64_t>(n / std::max<std::int64_t>(grain, 1), 1, std::max(1, threads)));
}

void ParallelFor(std::int64_t n, int threads,
                 const std::function<void(int part, std::int64_t first, std::int64_t last)>& work,
                 std::int64_t grain) {
    if (n <= 0) {
        return;
    }
    const int parts = ParallelParts(n, threads, grain);
    const auto bound = [n, parts](int p) { return n * p / parts; };
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
    const auto run = [&](int p) {
        try {
            work(p, bound(p), bound(p + 1));
        } catch (...) {
            errors[static_cast<std::size_t>(p)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    std::vector<int> unstarted;
    // Room first: a vector that grows could not move running threads.
    workers.reserve(static_cast<std::size_t>(parts));
    unstarted.reserve(static_cast<std::size_t>(parts));
    for (int p = 1; p < parts; ++p) {
        try {
            workers.emplace_back(run, p);
        } catch (const std::system_error&) {
            unstarted.push_back(p);
        }
    }
    run(0);
    for (const int p : unstarted) {
        run(p);
    }
    for (std::thread& t : workers) {
        t.join();
    }
    for (const std::exception_ptr& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}
