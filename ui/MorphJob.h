// MorphJob: the one way the window runs the morph engine in the background.
//
// Start hands the engine a set of inputs and returns the request's id; the
// newest request wins: a morph still running for an earlier one is told to
// stop (its progress callback returns false), and the newest inputs are
// morphed as soon as the worker is free. Cancel drops the current request
// without a new one. One worker thread, started with the first request,
// runs one morph at a time with the given MorphSettings (the engine may use
// threads of its own).
//
// The inputs are shared, immutable blocks: the worker keeps them alive while
// it reads them, whatever the owner does meanwhile. With a right bearer
// channel the result is stereo: each bearer channel is morphed with the
// same channel of the modulation (or with its one channel), one after the
// other, their passes counted as one morph of twice as many (MorphChannels,
// morph/ChannelMorph.h). A new result comes as its channels (Made), each
// with what the window keeps beside it, made on the worker after the
// morph: the extremes of its pieces and its picture's pyramid.
//
// A request may name the curves the window's result of the same sounds
// and settings was made from (Inputs::balanceBefore, compressionBefore):
// it then morphs only the frames whose mix values changed, one patch per
// channel for that result (morph/MorphUpdate.h), unless more than half of
// the frames changed, when a new result is less work. Every report arrives
// on the UI thread. Progress comes for the current request only, coalesced
// here: at most one pending at a time, the latest pass wins. Every request
// ends with exactly one report, after Start has returned: Completed, Refused
// or Failed when it was still current at its end, Dropped when its morph ran
// but it was superseded or cancelled meanwhile (aborted: the morph stopped
// early), Discarded when it was superseded or cancelled before it ran.
//
// Start, Cancel and Busy: UI thread only. The destructor stops the morph and
// waits for the worker; requests still open then report nothing.
#pragma once

#include "block/Block.h"
#include "block/PieceExtremes.h"
#include "morph/Morph.h"
#include "morph/MorphUpdate.h"
#include "plot/MinMaxPyramid.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The failure of a morph that ran out of memory.
inline constexpr const char* kMorphNoMemory = "not enough memory";

class MorphJob : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<const Block> bearer;
        std::shared_ptr<const Block> modulation;
        std::shared_ptr<const Block> balance;
        std::shared_ptr<const Block> compression;
        MorphSettings settings;
        // A stereo morph: the bearer's right channel, and the modulation's
        // when it has two (else its one channel serves both).
        std::shared_ptr<const Block> bearerRight = nullptr;
        std::shared_ptr<const Block> modulationRight = nullptr;
        // An update: the curves the result to update was made from.
        std::shared_ptr<const Block> balanceBefore = nullptr;
        std::shared_ptr<const Block> compressionBefore = nullptr;
    };

    // A channel of a result as the window keeps it.
    struct KeptChannel {
        std::shared_ptr<Block> samples;
        PieceExtremes pieces;
        std::shared_ptr<MinMaxPyramid> pyramid;
    };
    // What a completed request made: a new result of one or two channels,
    // or the patches of an update, one per channel of the result.
    struct Made {
        std::vector<KeptChannel> channels;
        std::vector<MorphPatch> patches;
        bool Update() const { return channels.empty(); }
    };

    explicit MorphJob(QObject* parent = nullptr);
    ~MorphJob() override;
    MorphJob(const MorphJob&) = delete;
    MorphJob& operator=(const MorphJob&) = delete;

    // Returns the request's id, never 0.
    quint64 Start(Inputs inputs);
    void Cancel();
    // The current request is waiting or running and has not reported its end.
    bool Busy() const { return m_iWanted.load() != 0; }
    // The current request's id; 0 when there is none.
    quint64 Current() const { return m_iWanted.load(); }

signals:
    // A pass of the current request began: pass counts from 0, frames is F.
    void Progress(int pass, int frames);
    void Completed(std::shared_ptr<const MorphJob::Made> made, quint64 id);
    // The modulation is shorter than its block size: nothing could be read.
    void Refused(quint64 id);
    // The engine threw; what says why.
    void Failed(QString what, quint64 id);
    void Dropped(bool aborted, quint64 id);
    void Discarded(quint64 id);

private:
    struct Request {
        quint64 id = 0;
        Inputs inputs;
    };

    void Run();
    void RunRequest(const Request& request);
    void ReportProgress(quint64 id, std::int32_t pass, std::int32_t frames);
    // A request that never ran: its Discarded comes from the event loop.
    void DropUnrun(quint64 id);
    void Finish(quint64 id, MorphStatus status, std::shared_ptr<const Made> made,
                const QString& failure);

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::optional<Request> m_Pending;
    bool m_bQuit = false;
    std::thread m_Worker;

    // The request whose reports count; 0 for none.
    std::atomic<quint64> m_iWanted{0};
    quint64 m_iLastId = 0;

    std::mutex m_ProgressMutex;
    bool m_bProgressPosted = false;
    quint64 m_iProgressId = 0;
    std::int32_t m_iPass = 0;
    std::int32_t m_iFrames = 0;
};
