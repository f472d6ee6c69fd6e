// The window's background morph: the newest request wins, Cancel stops the
// running morph, every request ends with exactly one report, a finished
// request gives the engine's own result with its pieces' extremes and
// pyramid, and an update gives patches that make the old result the new
// one (or a new result when most frames changed).
#include "ui/MorphJob.h"

#include "morph/ChannelMorph.h"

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
                         [this](std::shared_ptr<const MorphJob::Made> m, quint64 id) {
                             of[id] += "completed;";
                             made[id] = m;
                             if (!m->Update()) {
                                 results[id] = m->channels.front().samples;
                             }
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
    std::map<quint64, std::shared_ptr<const MorphJob::Made>> made;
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
    void updateGivesPatchesOrANewResult();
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
    const MorphJob::KeptChannel& kept = ends.made[c]->channels.front();
    QCOMPARE(kept.pieces.Whole().Peak(), direct.extremes.Peak());
    const ValueRange range = kept.pyramid->Find(*kept.samples, 0, -1);
    const Extremes extremes = direct.result->FindExtremes();
    QCOMPARE(range.dMax, extremes.dMax);
    QCOMPARE(range.dMin, extremes.dMin);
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

void MorphJobTest::updateGivesPatchesOrANewResult() {
    MorphJob job;
    Ends ends(job);
    // A stereo result of 4000 frames, at one point per frame.
    MorphJob::Inputs inputs{Sine(128000, 50), Sine(64000, 73), Flat(3.0), Flat(3.0), {}};
    inputs.settings.bearerBlock = 64;
    inputs.bearerRight = Sine(128000, 31);
    const quint64 first = job.Start(inputs);
    QTRY_VERIFY_WITH_TIMEOUT(!ends.of.empty(), 30000);
    QCOMPARE(ends.of[first], QString("completed;"));
    MorphJob::Made made = *ends.made[first];
    QCOMPARE(made.channels.size(), std::size_t{2});

    auto fine = std::make_shared<Block>(3999);
    fine->Fill(3.0);
    for (std::int32_t i = 1000; i < 1100; ++i) {
        fine->At(i) = 4.5;
    }
    MorphJob::Inputs update = inputs;
    update.balance = fine;
    update.balanceBefore = inputs.balance;
    update.compressionBefore = inputs.compression;
    const quint64 second = job.Start(update);
    QTRY_VERIFY_WITH_TIMEOUT(ends.of.size() == 2, 30000);
    QCOMPARE(ends.of[second], QString("completed;"));
    const MorphJob::Made& patches = *ends.made[second];
    QVERIFY(patches.Update());
    QCOMPARE(patches.patches.size(), std::size_t{2});
    std::vector<SampleView> bearer{SampleView::Of(*inputs.bearer),
                                   SampleView::Of(*inputs.bearerRight)};
    const ChannelsOutcome whole =
        MorphChannels(bearer, {SampleView::Of(*inputs.modulation)}, inputs.bearer->Delta(), *fine,
                      *inputs.compression, inputs.settings);
    for (std::size_t c = 0; c < 2; ++c) {
        QCOMPARE(patches.patches[c].parts.size(), std::size_t{1});
        ApplyPatch(patches.patches[c], *made.channels[c].samples, made.channels[c].pieces);
        QVERIFY(SameBlock(*made.channels[c].samples, *whole.channels[c]));
    }

    // Most frames changed: a new result instead.
    update.balanceBefore = fine;
    update.balance = Flat(1.5);
    const quint64 third = job.Start(update);
    QTRY_VERIFY_WITH_TIMEOUT(ends.of.size() == 3, 30000);
    QCOMPARE(ends.of[third], QString("completed;"));
    QVERIFY(!ends.made[third]->Update());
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
