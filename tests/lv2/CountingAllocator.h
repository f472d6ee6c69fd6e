// Counts the calls of the global operator new in this process (the test
// program replaces it, and exports it to the plugin it loads) while a count
// is running.
#pragma once

#include <cstddef>

class AllocationCount {
public:
    AllocationCount();  // starts counting
    ~AllocationCount(); // stops
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t Allocations() const;
};
