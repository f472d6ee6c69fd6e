// MorphRuns: the window's two ways to morph, the Morph command and Auto
// Morph, on one MorphJob.
//
// The Morph command (StartCommand) returns at once; until its end the
// application takes no user input but Esc, which stops it (InputBlocker),
// and the window goes on painting. Its one CommandEnded comes when the
// engine has finished or stopped. It takes the place of an auto morph under
// way. An auto morph (StartAuto) leaves the window usable; a newer one
// replaces it, and only the current one reports: AutoCompleted, AutoRefused
// or AutoFailed; a stopped one (StopAuto, a newer request) reports nothing.
// mixVersion is the caller's count of mix-function changes when the auto
// morph began, handed back with its result.
//
// Progress of whichever runs is forwarded as Progress. UI thread only.
#pragma once

#include "ui/MorphJob.h"

#include <QObject>

#include <cstdint>
#include <memory>

class InputBlocker;

class MorphRuns : public QObject {
    Q_OBJECT
public:
    explicit MorphRuns(QObject* parent = nullptr);
    ~MorphRuns() override;

    void StartCommand(MorphJob::Inputs inputs);
    void StartAuto(MorphJob::Inputs inputs, std::uint64_t mixVersion);
    void StopAuto();

    bool CommandRunning() const { return m_iCommand != 0; }
    // An auto morph is waiting or running.
    bool AutoRunning() const { return m_iAuto != 0 && m_Job.Current() == m_iAuto; }
    const MorphJob& Job() const { return m_Job; }

signals:
    void Progress(int pass, int frames);
    // status Aborted: stopped by Esc; a failure names why the engine threw.
    // made: what a completed morph made (MorphJob::Made), else null.
    void CommandEnded(MorphStatus status, std::shared_ptr<const MorphJob::Made> made,
                      QString failure);
    void AutoCompleted(std::shared_ptr<const MorphJob::Made> made, std::uint64_t mixVersion);
    void AutoRefused();
    void AutoFailed(QString what);

private:
    void Ended(quint64 id, MorphStatus status, std::shared_ptr<const MorphJob::Made> made,
               const QString& failure);

    MorphJob m_Job;
    std::unique_ptr<InputBlocker> m_pBlocker;
    quint64 m_iCommand = 0;
    quint64 m_iAuto = 0;
    std::uint64_t m_iAutoMix = 0;
};
