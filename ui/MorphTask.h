// MorphTask: runs the morph engine on a thread of its own while the window
// goes on painting.
//
// Run starts the engine and runs a local event loop until it has ended, so
// that it returns the outcome to its caller like any blocking call. The
// engine's progress arrives as Progress signals on the UI thread, at most
// one pending at a time (the latest pass wins). Stop asks the engine to end
// at its next pass. An exception thrown by the engine is rethrown by Run.
// Run and Stop: UI thread only; one Run at a time.
#pragma once

#include "morph/Morph.h"

#include <QObject>

#include <atomic>
#include <cstdint>

class MorphTask : public QObject {
    Q_OBJECT
public:
    MorphOutcome Run(const Block& bearer, const Block& modulation, const Block& balance,
                     const Block& compression, const MorphSettings& settings);
    void Stop() { m_bStop = true; }

signals:
    void Progress(int pass, int frames);

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPending{false};
    std::atomic<std::int32_t> m_iPass{0};
    std::atomic<std::int32_t> m_iFrames{0};
    bool m_bRunning = false;
};
