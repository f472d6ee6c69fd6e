// Times Auto Morph in the window: from the release of a stroke on the
// Balance curve to the new result shown, through the window's own code (the
// mouse events, the background morph, the result's delivery to the UI
// thread, the drawing of the Result picture's bitmap). The window is shown
// on the Balance page, as while drawing, so the Result page itself is not
// painted on the screen. Beside it the engine alone (Morph) on the same
// sounds and settings, at the window's thread count (one per core) and at 2.
// Prints median, minimum and maximum in milliseconds, and whether the
// window's result equals a whole morph of its curves bit for bit.
//
//   bench_auto_morph BEARER.wav MODULATION.wav [runs] [--stroke-seconds S]
//                    [--spectrogram]
//
// Without --stroke-seconds each stroke runs across the middle half of the
// whole curve. With it, a stroke of S seconds of bearer time in the middle
// of the sound, on a view zoomed to show it across the middle half of the
// box (S as long as the bearer or more: across the whole curve).
//
// With --spectrogram the window is in the spectrogram view (View >
// Spectrogram; the Result page laid out once, so that its picture has the
// size it is drawn at). A stroke then also counts until the Result
// picture's new spectrogram is in its bitmap, and at the end that bitmap is
// compared with a fresh spectrogram picture of the result.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise;
// bench/auto_morph.sh runs it on 2 cores.
#include "audio/SoundBlock.h"
#include "morph/Morph.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/PaintBox.h"
#include "ui/SignalImage.h"
#include "ui/TabSheet.h"
#include "ui/TimeNavigator.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Answers nothing; a question means the benchmark went wrong.
class NoDialogs final : public Dialogs {
public:
    int questions = 0;
    std::optional<QString> OpenFile(const FileDialogSettings&) override { return Ask(); }
    std::optional<QString> SaveFile(const FileDialogSettings&) override { return Ask(); }
    void ShowMessage(const QString& text) override { Tell(text); }
    void ShowError(const QString& text, const QString&) override { Tell(text); }
    bool AskYesNo(const QString&, const QString&) override { return true; }
    void ChooseChannel(const QString&, std::int32_t*) override { ++questions; }
    void ShowAbout() override {}
    void OpenUrl(const QUrl&) override {}
    std::optional<double> AskNumber(const QString&, const QString&, double, double, double,
                                    int) override {
        ++questions;
        return std::nullopt;
    }

private:
    std::optional<QString> Ask() {
        ++questions;
        return std::nullopt;
    }
    void Tell(const QString& text) {
        ++questions;
        std::fprintf(stderr, "bench_auto_morph: %s\n", qPrintable(text));
    }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    std::printf("| %-44s | %4zu | %8.1f | %8.1f | %8.1f |\n", what, n, median, times.front(),
                times.back());
}

// Runs the event loop until the window shows a new result; false after 30 s.
bool WaitForResult(TForm1& w) {
    QEventLoop loop;
    bool shown = false;
    const auto done = QObject::connect(&w, &TForm1::ResultChanged, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(done);
    return shown;
}

// Runs the event loop until image holds its newest spectrogram; false after
// 60 s.
bool WaitForSpectrogram(const SignalImage& image) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    while (image.SpectrogramPending()) {
        if (Clock::now() > limit) {
            return false;
        }
        QEventLoop loop;
        const auto shown =
            QObject::connect(&image, &SignalImage::SpectrogramShown, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(shown);
    }
    return true;
}

// The Result picture's bitmap equals a spectrogram picture of the result
// drawn afresh at its size, view and block size.
bool SameAsFreshSpectrogram(const TForm1& w) {
    SignalImage fresh;
    fresh.resize(w.Image3->size());
    fresh.SetBlockSize(w.Image3->BlockSize());
    fresh.SetLogFrequency(w.Image3->LogFrequency());
    fresh.SetView(SignalView::Spectrogram);
    fresh.SetTimeView(w.Image3->ViewFirst(), w.Image3->ViewLast());
    fresh.ShowBlock(w.Result(), w.Image3->Title());
    return WaitForSpectrogram(fresh) && fresh.Picture() == w.Image3->Picture();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<const char*> args;
    double strokeSeconds = 0.0;
    bool spectrogram = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stroke-seconds") == 0 && i + 1 < argc) {
            strokeSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--spectrogram") == 0) {
            spectrogram = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() < 2 || args.size() > 3 || strokeSeconds < 0.0) {
        std::fprintf(stderr, "usage: bench_auto_morph BEARER.wav MODULATION.wav [runs] "
                             "[--stroke-seconds S] [--spectrogram]\n");
        return 2;
    }
    const int runs = args.size() > 2 ? std::max(1, std::atoi(args[2])) : 20;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    NoDialogs dialogs;
    TForm1 w(dialogs);
    w.show();
    w.LoadBearerFile(QString::fromLocal8Bit(args[0]));
    w.LoadModulationFile(QString::fromLocal8Bit(args[1]));
    if (w.Bearer() == nullptr || w.Modulation() == nullptr) {
        std::fprintf(stderr, "bench_auto_morph: cannot read the sounds\n");
        return 1;
    }
    if (spectrogram) {
        w.Spectrogram1->trigger();
        w.MixPageControl->setCurrentWidget(w.ResultTabSheet);
        QCoreApplication::processEvents();
    }
    w.MixPageControl->setCurrentWidget(w.MixTabSheet);
    QCoreApplication::processEvents();

    // The first morph, on checking the item, is not timed.
    w.AutoMorph1->setChecked(true);
    if (!WaitForResult(w)) {
        std::fprintf(stderr, "bench_auto_morph: no result\n");
        return 1;
    }

    const double seconds = w.Bearer()->GetSize() * w.Bearer()->Delta();
    PaintBox* box = w.MixPaintBox;
    // The stroke's ends on the box: the middle half of it, or all of it for
    // a stroke over the whole curve.
    int from = box->width() / 4;
    int to = box->width() * 3 / 4;
    if (strokeSeconds >= seconds) {
        from = 0;
        to = box->width() - 1;
    } else if (strokeSeconds > 0.0) {
        // The view shows twice the stroke, centred on the middle.
        const double half = strokeSeconds / seconds;
        w.Navigator().SetSpan(TimeSpan{0.5 - half, 0.5 + half});
    }
    if (spectrogram && !WaitForSpectrogram(*w.Image3)) {
        std::fprintf(stderr, "bench_auto_morph: no spectrogram\n");
        return 1;
    }
    std::vector<double> window;
    std::vector<double> pictured;
    for (int r = 0; r < runs; ++r) {
        // Strokes at different heights, so that every result differs.
        const int y = 10 + (r * 37) % std::max(1, box->height() - 20);
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(from, y));
        for (int x = from; x < to; x += 16) {
            QTest::mouseMove(box,
                             QPoint(x, y + (box->height() - 2 * y) * (x - from) / (to - from)));
        }
        QTest::mouseMove(box, QPoint(to, box->height() - y));
        const Clock::time_point t0 = Clock::now();
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(to, box->height() - y));
        if (!WaitForResult(w)) {
            std::fprintf(stderr, "bench_auto_morph: no result after stroke %d\n", r);
            return 1;
        }
        window.push_back(Ms(Clock::now() - t0));
        if (spectrogram) {
            if (!WaitForSpectrogram(*w.Image3)) {
                std::fprintf(stderr, "bench_auto_morph: no spectrogram after stroke %d\n", r);
                return 1;
            }
            pictured.push_back(Ms(Clock::now() - t0));
        }
    }
    if (dialogs.questions != 0 || w.MixChanged()) {
        std::fprintf(stderr, "bench_auto_morph: the window asked or did not finish\n");
        return 1;
    }

    std::vector<double> engine;
    std::vector<double> engine2;
    bool same = true;
    for (const int threads : {0, 2}) {
        MorphSettings settings;
        settings.threads = threads;
        for (int r = 0; r < runs; ++r) {
            const Clock::time_point t0 = Clock::now();
            const MorphOutcome outcome =
                Morph(*w.Bearer(), *w.Modulation(), w.Balance(), w.Compression(), settings);
            (threads == 0 ? engine : engine2).push_back(Ms(Clock::now() - t0));
            if (outcome.status != MorphStatus::Completed) {
                return 1;
            }
            same =
                same && outcome.result->GetSize() == w.Result()->GetSize() &&
                std::memcmp(outcome.result->Data(), w.Result()->Data(),
                            sizeof(double) * static_cast<std::size_t>(w.Result()->GetSize())) == 0;
        }
    }

    std::printf("%.1f s bearer, %.1f s modulation, block sizes 512 / 512, %d runs, ", seconds,
                w.Modulation()->GetSize() * w.Modulation()->Delta(), runs);
    if (strokeSeconds >= seconds) {
        std::printf("strokes over the whole curve\n");
    } else if (strokeSeconds > 0.0) {
        std::printf("strokes of %g s in the middle\n", strokeSeconds);
    } else {
        std::printf("strokes over the middle half\n");
    }
    std::printf("curve points %d; the window's result equals a whole morph bit for bit: %s\n",
                w.Balance().GetSize(), same ? "yes" : "NO");
    const bool pictureSame = !spectrogram || SameAsFreshSpectrogram(w);
    if (spectrogram) {
        std::printf("spectrogram view; the Result picture equals a fresh one: %s\n",
                    pictureSame ? "yes" : "NO");
    }
    std::printf("\n");
    std::printf("| %-44s | %4s | %8s | %8s | %8s |\n", "measured", "runs", "median", "min", "max");
    std::printf("|----------------------------------------------|------|----------|----------|-----"
                "-----|\n");
    Report("stroke released -> result shown (window), ms", window);
    if (spectrogram) {
        Report("stroke released -> its spectrogram shown, ms", pictured);
    }
    Report("engine alone, one thread per core, ms", engine);
    Report("engine alone, 2 threads, ms", engine2);
    return same && pictureSame ? 0 : 1;
}
