#include "ui/MorphRuns.h"

#include "ui/InputBlocker.h"

#include <utility>

MorphRuns::MorphRuns(QObject* parent) : QObject(parent) {
    connect(&m_Job, &MorphJob::Progress, this, &MorphRuns::Progress);
    connect(&m_Job, &MorphJob::Completed, this,
            [this](std::shared_ptr<const MorphJob::Made> made, quint64 id) {
                Ended(id, MorphStatus::Completed, std::move(made), {});
            });
    connect(&m_Job, &MorphJob::Refused, this,
            [this](quint64 id) { Ended(id, MorphStatus::ModulationEmpty, nullptr, {}); });
    connect(&m_Job, &MorphJob::Failed, this, [this](const QString& what, quint64 id) {
        Ended(id, MorphStatus::Aborted, nullptr, what);
    });
    connect(&m_Job, &MorphJob::Dropped, this,
            [this](bool, quint64 id) { Ended(id, MorphStatus::Aborted, nullptr, {}); });
    connect(&m_Job, &MorphJob::Discarded, this,
            [this](quint64 id) { Ended(id, MorphStatus::Aborted, nullptr, {}); });
}

MorphRuns::~MorphRuns() = default;

void MorphRuns::StartCommand(MorphJob::Inputs inputs) {
    // Forgotten first, so that the end of the replaced auto morph matches no id and stays silent.
    m_iAuto = 0;
    m_iCommand = m_Job.Start(std::move(inputs));
    m_pBlocker = std::make_unique<InputBlocker>([this] { m_Job.Cancel(); });
}

void MorphRuns::StartAuto(MorphJob::Inputs inputs, std::uint64_t mixVersion) {
    m_iAutoMix = mixVersion;
    m_iAuto = m_Job.Start(std::move(inputs));
}

void MorphRuns::StopAuto() {
    // Cancel hits whatever request is current, so it is called only while that is the auto morph;
    // a command must go on.
    if (AutoRunning()) {
        m_Job.Cancel();
    }
    m_iAuto = 0;
}

void MorphRuns::Ended(quint64 id, MorphStatus status, std::shared_ptr<const MorphJob::Made> made,
                      const QString& failure) {
    if (id == m_iCommand) {
        m_iCommand = 0;
        m_pBlocker.reset();
        emit CommandEnded(status, std::move(made), failure);
        return;
    }
    if (id != m_iAuto) {
        return;
    }
    m_iAuto = 0;
    if (!failure.isEmpty()) {
        emit AutoFailed(failure);
    } else if (status == MorphStatus::Completed) {
        emit AutoCompleted(std::move(made), m_iAutoMix);
    } else if (status == MorphStatus::ModulationEmpty) {
        emit AutoRefused();
    }
}
