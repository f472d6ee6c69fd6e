#include "ui/MorphJob.h"

#include "morph/ChannelMorph.h"

#include <QMetaObject>

#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

MorphJob::MorphJob(QObject* parent) : QObject(parent) {}

MorphJob::~MorphJob() {
    // Cleared before the join, so that a morph under way is told to stop at its next progress
    // call; otherwise the join would wait for the whole morph.
    m_iWanted = 0;
    {
        const std::lock_guard lock(m_Mutex);
        // Set under the mutex, or it could fall between the worker's test and its sleep, and the
        // wake would be lost.
        m_bQuit = true;
        m_Pending.reset();
    }
    m_Wake.notify_one();
    if (m_Worker.joinable()) {
        m_Worker.join();
    }
}

quint64 MorphJob::Start(Inputs inputs) {
    const quint64 id = ++m_iLastId;
    std::optional<Request> unrun;
    {
        const std::lock_guard lock(m_Mutex);
        // Set under the lock, so that the worker never takes a request that
        // is no longer wanted for the current one.
        m_iWanted = id;
        // What comes out here is a request the worker never took. With 1 running and 2 waiting,
        // starting 3 discards 2, while 1 ends through Finish as Dropped.
        unrun = std::exchange(m_Pending, Request{id, std::move(inputs)});
    }
    if (unrun) {
        DropUnrun(unrun->id);
    }
    if (!m_Worker.joinable()) {
        m_Worker = std::thread([this] { Run(); });
    }
    m_Wake.notify_one();
    return id;
}

void MorphJob::Cancel() {
    std::optional<Request> unrun;
    {
        const std::lock_guard lock(m_Mutex);
        m_iWanted = 0;
        unrun = std::exchange(m_Pending, std::nullopt);
    }
    if (unrun) {
        DropUnrun(unrun->id);
    }
}

void MorphJob::DropUnrun(quint64 id) {
    // Queued although the caller is on the UI thread: the signal then comes after Start has
    // returned the new id.
    QMetaObject::invokeMethod(
        this, [this, id] { emit Discarded(id); }, Qt::QueuedConnection);
}

void MorphJob::Run() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_bQuit || m_Pending; });
        if (m_bQuit) {
            return;
        }
        const Request request = std::move(*m_Pending);
        // Moving the request out leaves the optional engaged, so without the reset the next wait
        // would pass at once on emptied inputs.
        m_Pending.reset();
        lock.unlock();
        RunRequest(request);
        lock.lock();
    }
}

void MorphJob::RunRequest(const Request& request) {
    const quint64 id = request.id;
    const MorphProgress progress = [this, id](std::int32_t pass, std::int32_t frames) {
        if (m_iWanted.load() != id) {
            return false;
        }
        ReportProgress(id, pass, frames);
        return m_iWanted.load() == id;
    };
    MorphStatus status = MorphStatus::Aborted;
    auto made = std::make_shared<Made>();
    QString failure;
    try {
        const Inputs& in = request.inputs;
        // A stereo morph: both channels, their passes counted as one morph.
        std::vector<SampleView> bearer{SampleView::Of(*in.bearer)};
        std::vector<SampleView> modulation{SampleView::Of(*in.modulation)};
        if (in.bearerRight) {
            bearer.push_back(SampleView::Of(*in.bearerRight));
            if (in.modulationRight) {
                modulation.push_back(SampleView::Of(*in.modulationRight));
            }
        }
        std::optional<ChannelsPatch> updated;
        if (in.balanceBefore && in.compressionBefore) {
            updated = PatchChannels(bearer, modulation, in.bearer->Delta(), *in.balanceBefore,
                                    *in.compressionBefore, *in.balance, *in.compression,
                                    in.settings, progress);
        }
        if (updated) {
            status = updated->status;
            made->patches = std::move(updated->patches);
        } else {
            ChannelsOutcome outcome =
                MorphChannels(bearer, modulation, in.bearer->Delta(), *in.balance, *in.compression,
                              in.settings, progress);
            status = outcome.status;
            for (std::unique_ptr<Block>& channel : outcome.channels) {
                std::shared_ptr<Block> samples = std::move(channel);
                made->channels.push_back(KeptChannel{samples, PieceExtremes(*samples),
                                                     std::make_shared<MinMaxPyramid>(*samples, 0)});
            }
        }
    } catch (const std::bad_alloc&) {
        failure = kMorphNoMemory;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (status != MorphStatus::Completed || !failure.isEmpty()) {
        made.reset();
    }
    QMetaObject::invokeMethod(
        this, [this, id, status, made, failure] { Finish(id, status, made, failure); },
        Qt::QueuedConnection);
}

void MorphJob::ReportProgress(quint64 id, std::int32_t pass, std::int32_t frames) {
    const std::lock_guard lock(m_ProgressMutex);
    m_iProgressId = id;
    m_iPass = pass;
    m_iFrames = frames;
    if (m_bProgressPosted) {
        return;
    }
    m_bProgressPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            quint64 of = 0;
            int pass = 0;
            int frames = 0;
            {
                const std::lock_guard lock(m_ProgressMutex);
                // Cleared in the same lock that reads the values: a pass stored later posts a new
                // call, so the latest one is not lost.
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

void MorphJob::Finish(quint64 id, MorphStatus status, std::shared_ptr<const Made> made,
                      const QString& failure) {
    if (id != m_iWanted.load()) {
        emit Dropped(failure.isEmpty() && status == MorphStatus::Aborted, id);
        return;
    }
    m_iWanted = 0;
    if (!failure.isEmpty()) {
        emit Failed(failure, id);
        return;
    }
    switch (status) {
    case MorphStatus::Completed:
        emit Completed(std::move(made), id);
        break;
    case MorphStatus::ModulationEmpty:
        emit Refused(id);
        break;
    case MorphStatus::Aborted:
        // Only a request that is no longer wanted stops; should the engine
        // stop on its own, the request still ends once.
        emit Dropped(true, id);
        break;
    }
}
