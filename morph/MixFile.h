// The .mix file of the two mix functions: a block file of 2 * kMixSize
// values, the Balance function first, then the Compression function.
//
// Loading checks what the file holds before anything is replaced: a file
// that cannot be read, is no block file, holds fewer values than two mix
// functions or holds a value that is not a finite number leaves both
// functions as they were. Values beyond the first 2 * kMixSize are ignored.
// Saving goes through SafeReplace (system/SafeFile.h), as every file the
// program writes.
//
// Used by both front ends; the functions are Blocks of kMixSize values.
// Any thread, one call per pair of functions at a time.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <string>

enum class MixLoadStatus {
    Loaded,
    Unreadable, // missing, unreadable, or not a block file
    TooShort,   // fewer than 2 * kMixSize values
    NotFinite,  // a value is infinite or not a number
};

struct MixLoadResult {
    MixLoadStatus status = MixLoadStatus::Unreadable;
    std::int32_t count = 0; // values the file holds, when it could be read
    FileError error;        // why it is Unreadable: the file, the system's reason
};

MixLoadResult LoadMixFile(const std::string& fileName, Block& balance, Block& compression);
// True when the file was written completely; otherwise an existing file of
// that name is left as it was.
bool SaveMixFile(const std::string& fileName, const Block& balance, const Block& compression);
// The same, with the reason of a failure.
Result<void> SaveMix(const std::string& fileName, const Block& balance, const Block& compression);
