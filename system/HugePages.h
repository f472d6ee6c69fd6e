// A hint for large arrays that are about to be written for the first time:
// on Linux the untouched pages of [p, p + bytes) may come as transparent huge
// pages, so that filling a result of tens of megabytes takes a few page
// faults instead of thousands. Does nothing elsewhere or for small arrays;
// the memory's contents are not changed.
#pragma once

#include <cstddef>

void AdviseHugePages(void* p, std::size_t bytes);

// Memory for such an array: aligned to huge pages when it spans a few of
// them, so that every page of it can be huge (an unaligned array's first
// and last megabytes take small pages, each a page fault of its own), and
// advised as above; else as malloc gives it. The contents are undefined;
// release it with std::free. Null when there is no memory.
void* AllocateForHugePages(std::size_t bytes);
