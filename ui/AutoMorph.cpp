/*
 * Runs morphs on one worker thread and brings their outcome back to this object's thread through
 * queued calls. Start puts a job into a single slot, Run takes it out, and RunJob calls the engine
 * with m_Mutex released and then posts Finish. Requests carry rising ids, and m_iWanted holds the
 * one that still counts; the progress callback, the posted progress and Finish compare their id
 * with it. m_Mutex guards the slot and the quit flag, m_ProgressMutex the latest progress figures.
 */
#include "ui/AutoMorph.h"

#include <QMetaObject>

#include <exception>
#include <new>
#include <utility>

AutoMorph::AutoMorph(QObject* parent) : QObject(parent) {}

AutoMorph::~AutoMorph() {
    // Ids start at 1, so 0 matches no job: the next progress call of a running morph returns
    // false, which shortens the wait in join.
    m_iWanted = 0;
    {
        const std::lock_guard lock(m_Mutex);
        // Set under the mutex, or the worker could test its condition, miss the change and then
        // sleep through the notification.
        m_bQuit = true;
        m_Pending.reset();
    }
    m_Wake.notify_one();
    if (m_Worker.joinable()) {
        m_Worker.join();
    }
}

void AutoMorph::Start(Inputs inputs) {
    const std::uint64_t id = ++m_iLastId;
    {
        const std::lock_guard lock(m_Mutex);
        // Set under the lock, so that the worker never takes a request that
        // is no longer wanted for the current one.
        m_iWanted = id;
        // Replaces a job not yet taken: with 1 running and 2 waiting, request 3 overwrites 2,
        // which never runs and so reports nothing, not even Dropped.
        m_Pending = Job{id, std::move(inputs)};
    }
    if (!m_Worker.joinable()) {
        m_Worker = std::thread([this] { Run(); });
    }
    m_Wake.notify_one();
}

void AutoMorph::Cancel() {
    const std::lock_guard lock(m_Mutex);
    m_iWanted = 0;
    m_Pending.reset();
}

void AutoMorph::Run() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_bQuit || m_Pending; });
        if (m_bQuit) {
            return;
        }
        const Job job = std::move(*m_Pending);
        m_Pending.reset();
        lock.unlock();
        RunJob(job);
        lock.lock();
    }
}

void AutoMorph::RunJob(const Job& job) {
    const std::uint64_t id = job.id;
    const MorphProgress progress = [this, id](std::int32_t pass, std::int32_t frames) {
        if (m_iWanted.load() != id) {
            return false;
        }
        ReportProgress(id, pass, frames);
        return m_iWanted.load() == id;
    };
    // Keeps this value when the engine throws; Finish tells that case from a real stop by the
    // failure text.
    MorphStatus status = MorphStatus::Aborted;
    std::shared_ptr<const Block> result;
    QString failure;
    try {
        const Inputs& in = job.inputs;
        MorphOutcome outcome = ::Morph(*in.bearer, *in.modulation, *in.balance, *in.compression,
                                       in.settings, progress);
        status = outcome.status;
        result = std::move(outcome.result);
    } catch (const std::bad_alloc&) {
        failure = "not enough memory";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    QMetaObject::invokeMethod(
        this, [this, id, status, result, failure] { Finish(id, status, result, failure); },
        Qt::QueuedConnection);
}

void AutoMorph::ReportProgress(std::uint64_t id, std::int32_t pass, std::int32_t frames) {
    const std::lock_guard lock(m_ProgressMutex);
    m_iProgressId = id;
    m_iPass = pass;
    m_iFrames = frames;
    // The call already queued will read the figures just stored, so a burst of passes costs one
    // event.
    if (m_bProgressPosted) {
        return;
    }
    m_bProgressPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::uint64_t of = 0;
            int pass = 0;
            int frames = 0;
            {
                const std::lock_guard lock(m_ProgressMutex);
                // Cleared in the same locked section that copies the figures, so a pass stored
                // later posts a new call and isn't lost.
                m_bProgressPosted = false;
                of = m_iProgressId;
                pass = m_iPass;
                frames = m_iFrames;
            }
            if (of == m_iWanted.load()) {
                emit Progress(pass, frames);
            }
        },
        Qt::QueuedConnection);
}

void AutoMorph::Finish(std::uint64_t id, MorphStatus status, std::shared_ptr<const Block> result,
                       const QString& failure) {
    if (id != m_iWanted.load()) {
        emit Dropped(failure.isEmpty() && status == MorphStatus::Aborted);
        return;
    }
    // Cleared before the signals, so that a slot sees Busy() as false and can call Start without
    // its new id being wiped afterwards.
    m_iWanted = 0;
    if (!failure.isEmpty()) {
        emit Failed(failure);
        return;
    }
    switch (status) {
    case MorphStatus::Completed:
        emit Completed(std::move(result));
        break;
    case MorphStatus::ModulationEmpty:
        emit Refused();
        break;
    case MorphStatus::Aborted:
        // Only a request that is no longer wanted stops.
        break;
    }
}
