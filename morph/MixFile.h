// The .mix file of the two mix functions: a block file of 2 * kMixSize
// values, the Balance function first, then the Compression function.
//
// Loading checks what the file holds before anything is replaced: a file
// that cannot be read, is no block file, holds fewer values than two mix
// functions, or holds a value that is not a finite number or lies outside
// the mix functions' range 1 ... 5 leaves both functions as they were.
// Values beyond the first 2 * kMixSize are ignored.
// Saving goes through SafeReplace (system/SafeFile.h), as every file the
// program writes.
//
// A file holds kMixSize values per function: loading makes both functions
// kMixSize long; saving stores a function of another number of points (the
// window's finer curves) at kMixSize points (AsMixFileCurve).
// Used by both front ends. Any thread, one call per pair of functions at a
// time.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <string>

// The range of a mix function's values, the one its editor draws in and the
// morph is made for. Every way a curve comes in (a .mix file, a session,
// kelvane-cli's --balance and --compression) refuses values outside it.
// A value a hair outside (1e-9), which the rounding of a drawn line can
// leave, counts as inside and is kept as it is.
inline constexpr double kMixLowest = 1.0;
inline constexpr double kMixHighest = 5.0;
bool IsMixValue(double value);
// "1 to 5", as messages name the range.
std::string MixRangeText();

enum class MixLoadStatus {
    Loaded,
    Unreadable, // missing, unreadable, or not a block file
    TooShort,   // fewer than 2 * kMixSize values
    NotFinite,  // a value is infinite or not a number
    OutOfRange, // a value lies outside kMixLowest ... kMixHighest
};

struct MixLoadResult {
    MixLoadStatus status = MixLoadStatus::Unreadable;
    std::int32_t count = 0; // values the file holds, when it could be read
    FileError error;        // why it is Unreadable: the file, the system's reason
    // The first value refused (NotFinite, OutOfRange) and its place in the
    // file: 0 ... 2 * kMixSize - 1, Balance first.
    std::int32_t index = 0;
    double value = 0.0;
};

// What is wrong with a file refused as OutOfRange, for messages: "a Balance
// value outside 1 to 5 (1e+300 at point 14 of 1024)".
std::string OutOfRangeText(const MixLoadResult& result);

MixLoadResult LoadMixFile(const std::string& fileName, Block& balance, Block& compression);
// The curve as a .mix file holds it: itself at kMixSize points, else
// ResampleCurve of it (block/CurveTools.h).
Block AsMixFileCurve(const Block& curve);

// True when the file was written completely; otherwise an existing file of
// that name is left as it was.
bool SaveMixFile(const std::string& fileName, const Block& balance, const Block& compression);
// The same, with the reason of a failure.
Result<void> SaveMix(const std::string& fileName, const Block& balance, const Block& compression);
