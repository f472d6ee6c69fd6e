/*
 * The engine's thread and the UI thread meet in a local event loop: the worker queues its quit
 * when the morph ends, and Run then joins it and hands on the outcome or the exception.
 */
#include "ui/MorphTask.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <thread>

MorphOutcome MorphTask::Run(const Block& bearer, const Block& modulation, const Block& balance,
                            const Block& compression, const MorphSettings& settings) {
    m_bStop = false;
    m_bPending = false;
    m_bRunning = true;

    const MorphProgress progress = [this](std::int32_t pass, std::int32_t frames) {
        // After Esc no further progress is queued: the window shows none.
        if (m_bStop.load()) {
            return false;
        }
        m_iPass = pass;
        m_iFrames = frames;
        if (!m_bPending.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the values are read, so that a pass stored after the read
                    // queues a call of its own.
                    m_bPending = false;
                    if (m_bRunning) {
                        emit Progress(m_iPass, m_iFrames);
                    }
                },
                Qt::QueuedConnection);
        }
        return !m_bStop.load();
    };

    QEventLoop loop;
    MorphOutcome outcome;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            outcome = Morph(bearer, modulation, balance, compression, settings, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so that a quit posted before exec has begun is still waiting when the loop
        // starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // A progress call still in the queue may run after this return; the flag keeps it silent.
    m_bRunning = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
    return outcome;
}
