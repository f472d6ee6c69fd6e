// Precondition checks of the signal library.
//
// A failed check is a programming error: the report names the condition as
// written in the source, the file and the line, and the program ends. The
// checks are part of every build type; NDEBUG does not remove them.
#pragma once

[[noreturn]] void BlockAssertFail(const char* condition, const char* file, int line);

#define BLOCK_ASSERT(condition)                                                                    \
    ((condition) ? static_cast<void>(0) : BlockAssertFail(#condition, __FILE__, __LINE__))
