/*
 * Reads the file's header again to explain a refused format, and prints nothing if the file cannot
 * be opened, no wave is located or its data is empty.
 */
#include "cli/Explain.h"

#include "audio/WaveHeader.h"
#include "cli/Commands.h"

void ExplainRefusal(const std::string& fileName) {
    FileWaveSource source(fileName);
    WaveLayout layout;
    if (!source.IsOpen() || !LocateWave(source, layout) || layout.iDataSize == 0) {
        return;
    }
    const std::string problem = WaveFormatProblem(layout.format);
    if (!problem.empty()) {
        PrintError(fileName + ": " + problem +
                   "; kelvane reads integer PCM, 8-bit with 1 to 4 channels or 16-bit with 1 or 2");
    }
}
