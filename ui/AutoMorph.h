// AutoMorph: morphs in the background while the window stays usable, the
// newest request winning.
//
// Start hands the engine a set of inputs; a morph still running for an
// earlier request is told to stop (its progress callback returns false) and
// the newest inputs are morphed as soon as the worker is free, so only the
// latest request can finish. Cancel drops the request without a new one.
// One worker thread, started with the first request, runs one morph at a
// time with the given MorphSettings (the engine may use threads of its own).
//
// The inputs are shared, immutable blocks: the worker keeps them alive while
// it reads them, whatever the owner does meanwhile. Every report arrives on
// the UI thread, and only for the current request: Progress (at most one
// pending at a time, the latest pass wins), then one of Completed, Refused
// or Failed. A request that was superseded or cancelled reports nothing but
// Dropped once its morph has ended on the worker.
//
// Start, Cancel and Busy: UI thread only. The destructor stops the morph and
// waits for the worker.
#pragma once

#include "block/Block.h"
#include "morph/Morph.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class AutoMorph : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<const Block> bearer;
        std::shared_ptr<const Block> modulation;
        std::shared_ptr<const Block> balance;
        std::shared_ptr<const Block> compression;
        MorphSettings settings;
    };

    explicit AutoMorph(QObject* parent = nullptr);
    ~AutoMorph() override;
    AutoMorph(const AutoMorph&) = delete;
    AutoMorph& operator=(const AutoMorph&) = delete;

    void Start(Inputs inputs);
    void Cancel();
    // A request is waiting or running and has not reported its end.
    bool Busy() const { return m_iWanted.load() != 0; }

signals:
    // A pass of the current request began: pass counts from 0, frames is F.
    void Progress(int pass, int frames);
    void Completed(std::shared_ptr<const Block> result);
    // The modulation is shorter than its block size: nothing could be read.
    void Refused();
    // The engine threw; what says why.
    void Failed(QString what);
    // The morph of an earlier request has ended on the worker; aborted: it
    // stopped before its end.
    void Dropped(bool aborted);

private:
    struct Job {
        std::uint64_t id = 0;
        Inputs inputs;
    };

    void Run();
    void RunJob(const Job& job);
    void ReportProgress(std::uint64_t id, std::int32_t pass, std::int32_t frames);
    void Finish(std::uint64_t id, MorphStatus status, std::shared_ptr<const Block> result,
                const QString& failure);

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::optional<Job> m_Pending;
    bool m_bQuit = false;
    std::thread m_Worker;

    // The request whose reports count; 0 for none.
    std::atomic<std::uint64_t> m_iWanted{0};
    std::uint64_t m_iLastId = 0;

    std::mutex m_ProgressMutex;
    bool m_bProgressPosted = false;
    std::uint64_t m_iProgressId = 0;
    std::int32_t m_iPass = 0;
    std::int32_t m_iFrames = 0;
};
