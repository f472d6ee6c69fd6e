// The window's background morph: the newest request wins, Cancel stops the
// running morph, every request ends with exactly one report, and a finished
// request gives the engine's own result.
#include "ui/MorphJob.h"

#include "UiTestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

namespace {

std::shared_ptr<const Block> Sine(std::int32_t count, double period) {
    auto block = std::make_shared<Block>(count);
    for (std::int32_t i = 0; i < count; ++i) {
        block->Data()[i] = 8000.0 * std::sin(2.0 * M_PI * i / period);
    }
    block->Delta() = 1.0 / 44100;
    return block;
}

std::shared_ptr<const Block> Flat(double value) {
    auto block = std::make_shared<Block>(kMixSize);
    block->Fill(value);
    return block;
}

// Some 11000 frames, each reading 65536 new modulation samples: long enough
// to be overtaken or stopped while it runs, on any machine.
MorphJob::Inputs Long() {
    MorphSettings settings;
    settings.bearerBlock = 16;
    settings.modulationBlock = 65536;
    return {Sine(88200, 50), Sine(132300, 73), Flat(3.0), Flat(3.0), settings};
}

MorphJob::Inputs Short(double balance) {
    return {Sine(4000, 50), Sine(6000, 73), Flat(balance), Flat(4.0), MorphSettings{}};
}

// Every end report of a job, by request id.
struct Ends {
    explicit Ends(MorphJob& job) {
        QObject::connect(&job, &MorphJob::Completed,
                         [this](std::shared_ptr<const Block> r, quint64 id) {
                             of[id] += "completed;";
                             results[id] = std::move(r);
                         });
        QObject::connect(&job, &MorphJob::Refused, [this](quint64 id) { of[id] += "refused;"; });
        QObject::connect(&job, &MorphJob::Failed,
                         [this](const QString&, quint64 id) { of[id] += "failed;"; });
        QObject::connect(&job, &MorphJob::Dropped, [this](bool aborted, quint64 id) {
            of[id] += aborted ? "aborted;" : "dropped;";
        });
        QObject::connect(&job, &MorphJob::Discarded,
                         [this](quint64 id) { of[id] += "discarded;"; });
    }
    std::map<quint64, QString> of;
    std::map<quint64, std::shared_ptr<const Block>> results;
};

bool SameBlock(const Block& a, const Block& b) {
    if (a.GetSize() != b.GetSize() || a.Delta() != b.Delta()) {
        return false;
    }
    return std::memcmp(a.Data(), b.Data(), sizeof(double) * a.GetSize()) == 0;
}

} // namespace

class MorphJobTest : public QObject {
    Q_OBJECT
private slots:
    void newestRequestWins();
    void cancelStopsTheRunningMorph();
    void refusedModulation();
    void goingAwayWhileRunning();
};

void MorphJobTest::newestRequestWins() {
    MorphJob job;
    Ends ends(job);
    QSignalSpy progress(&job, &MorphJob::Progress);
    const quint64 a = job.Start(Long());
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    const quint64 b = job.Start(Long());
    const MorphJob::Inputs newest = Short(2.0);
    const quint64 c = job.Start(newest);
    QCOMPARE(job.Current(), c);
    QVERIFY(job.Busy());
    QTRY_VERIFY_WITH_TIMEOUT(ends.of.size() == 3, 30000);
    QTest::qWait(100);

    // One end each: the running one stopped early; the overtaken one never
    // ran, or stopped at once should the worker have taken it already.
    QCOMPARE(ends.of[a], QString("aborted;"));
    QVERIFY2(QStringList({"discarded;", "aborted;", "dropped;"}).contains(ends.of[b]),
             qPrintable(ends.of[b]));
    QCOMPARE(ends.of[c], QString("completed;"));
    QVERIFY(!job.Busy());
    QCOMPARE(job.Current(), quint64{0});

    // The engine's own result for the newest inputs, bit for bit.
    const MorphOutcome direct = Morph(*newest.bearer, *newest.modulation, *newest.balance,
                                      *newest.compression, newest.settings, {});
    QVERIFY(direct.result);
    QVERIFY(SameBlock(*ends.results[c], *direct.result));
}

void MorphJobTest::cancelStopsTheRunningMorph() {
    MorphJob job;
    Ends ends(job);
    QSignalSpy progress(&job, &MorphJob::Progress);
    const quint64 id = job.Start(Long());
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    job.Cancel();
    QVERIFY(!job.Busy());
    const int seen = static_cast<int>(progress.count());
    QTRY_VERIFY_WITH_TIMEOUT(!ends.of.empty(), 10000);
    QCOMPARE(ends.of[id], QString("aborted;"));
    // No progress of a cancelled request reaches the owner.
    QVERIFY(progress.count() <= seen + 1);

    // A request waiting behind the running one goes with it: it ends once,
    // without a result, whether the worker had taken it or not.
    progress.clear();
    const quint64 first = job.Start(Long());
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    const quint64 second = job.Start(Short(3.0));
    job.Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(ends.of.size() == 3, 10000);
    QTest::qWait(100);
    QCOMPARE(ends.of[first], QString("aborted;"));
    QVERIFY2(QStringList({"discarded;", "aborted;", "dropped;"}).contains(ends.of[second]),
             qPrintable(ends.of[second]));
    QVERIFY(ends.results.empty());
}

void MorphJobTest::refusedModulation() {
    MorphJob job;
    Ends ends(job);
    MorphJob::Inputs inputs = Short(3.0);
    inputs.modulation = Sine(300, 73); // shorter than one block of 512
    const quint64 id = job.Start(inputs);
    QTRY_VERIFY_WITH_TIMEOUT(!ends.of.empty(), 10000);
    QTest::qWait(50);
    QCOMPARE(ends.of[id], QString("refused;"));
}

// The owner may go while a morph runs and another waits: the morph stops
// (the test's time limit catches a wait for its end) and the worker's last
// reports, still queued, go nowhere (ASan sees a late use).
void MorphJobTest::goingAwayWhileRunning() {
    auto job = std::make_unique<MorphJob>();
    QSignalSpy progress(job.get(), &MorphJob::Progress);
    job->Start(Long());
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    job->Start(Long());
    job.reset();
    QTest::qWait(100);
}

KELVANE_UI_TEST_MAIN(MorphJobTest)
#include "MorphJobTest.moc"
