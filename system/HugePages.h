// A hint for large arrays that are about to be written for the first time:
// on Linux the untouched pages of [p, p + bytes) may come as transparent huge
// pages, so that filling a result of tens of megabytes takes a few page
// faults instead of thousands. Does nothing elsewhere or for small arrays;
// the memory's contents are not changed.
#pragma once

#include <cstddef>

void AdviseHugePages(void* p, std::size_t bytes);
