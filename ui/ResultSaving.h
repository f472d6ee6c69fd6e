// ResultSaving: the Save command's formats and the write of the result.
//
// The Save dialog offers "WAV 16-bit" first, as the program has always
// saved, then WAV 24-bit and 32-bit float, FLAC 16- and 24-bit and AIFF 16-
// and 24-bit; the chosen filter is the format. A name without the format's
// extension gets it. A stereo result's two channels are scaled together, so
// that its balance survives; 24-bit and float files keep the morph's
// precision (a float result peaks at 1.0). The write is the safe
// replacement every file gets. Pure functions; UI thread only for the
// QStrings' sake.
#pragma once

#include "audio/SoundWriter.h"
#include "block/Block.h"
#include "system/FileError.h"
#include "ui/Dialogs.h"

#include <QString>

#include <optional>
#include <vector>

QString ResultSaveFilter();
// The format a filter of ResultSaveFilter names; 16-bit WAV for any other.
OutputFormat FormatOfFilter(const QString& filter);
// The format as the filters name it: "WAV 16-bit", "FLAC 24-bit".
QString FormatName(const OutputFormat& format);
// fileName, with the container's extension added when it has none of them.
QString NameForFormat(const QString& fileName, const OutputFormat& format);
// Writes the result (right null for a mono one) at rate, scaled by its
// peak (ResultPeak, block/ScaledSamples.h; found here when not given);
// fails without a file when it is silent or not finite everywhere (text
// empty: the caller says so its own way).
Result<void> SaveResult(const QString& fileName, const OutputFormat& format, const Block& left,
                        const Block* right, std::int32_t rate,
                        std::optional<double> peak = std::nullopt);

// The Save command over a result's channels (left, then right for a stereo
// result) and their joint peak, kept beside them: a silent or unfinished result is refused with the
// program's message; otherwise dialogs asks for the name and the format (settings keep the format
// chosen, which the next Save offers), the result is written and a failure is shown. What was
// written, or nothing.
struct SavedResult {
    QString fileName;
    QString format; // FormatName
};
std::optional<SavedResult> RunSaveCommand(Dialogs& dialogs, FileDialogSettings& settings,
                                          const std::vector<const Block*>& channels, double peak);
