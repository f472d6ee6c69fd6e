// The window with every sound file: 24-bit, float and FLAC inputs, the
// channel list for files with more than two channels, drops of any sound
// file, a cut-short file's notice, the note of samples read wider and the
// refusal of a file too long to load, and Morph > Stereo Result: a stereo
// result drawn as two pictures, played and saved in the format chosen.
#include "audio/SoundLoader.h"
#include "audio/SoundWriter.h"
#include "block/Block.h"
#include "morph/Morph.h"
#include "tests/audio/SparseWav.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMimeData>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// A file of `channels` sines of different periods and levels, channel c
// having period 30 + 20 c samples and level 0.6 / (c + 1).
bool WriteTones(const QString& path, OutputFormat format, std::int32_t channels,
                std::int32_t frames, std::int32_t rate = 44100) {
    const SoundOutput output{
        channels, rate, frames, [=](std::int64_t first, std::int32_t n, void* out) {
            for (std::int32_t i = 0; i < n * channels; ++i) {
                const int c = i % channels;
                const double v = 0.6 / (c + 1) *
                                 std::sin(2 * M_PI * static_cast<double>(first + i / channels) /
                                          (30.0 + 20.0 * c));
                switch (format.encoding) {
                case SampleEncoding::Pcm16:
                    static_cast<std::int16_t*>(out)[i] = static_cast<std::int16_t>(v * 32767);
                    break;
                case SampleEncoding::Pcm24:
                    static_cast<std::int32_t*>(out)[i] = static_cast<std::int32_t>(v * 8388607);
                    break;
                case SampleEncoding::Float32:
                    static_cast<float*>(out)[i] = static_cast<float>(v);
                    break;
                }
            }
        }};
    return WriteSoundFile(QFile::encodeName(path).toStdString(), format, output).ok();
}

constexpr OutputFormat kWav24{SoundContainer::Wav, SampleEncoding::Pcm24};
constexpr OutputFormat kFloat{SoundContainer::Wav, SampleEncoding::Float32};
constexpr OutputFormat kFlac{SoundContainer::Flac, SampleEncoding::Pcm16};

bool SameBits(const Block& a, const Block& b) {
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.Data(), b.Data(),
                       sizeof(double) * static_cast<std::size_t>(a.GetSize())) == 0;
}

} // namespace

class SoundFormatsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void everySoundFileLoads();
    void manyChannelsAskFromAList();
    void cutShortFileLoadsWithANotice();
    void oddAndOverlongFilesAreExplained();
    void stereoResultIsDrawnPlayedAndSaved();
};

void SoundFormatsWindowTest::everySoundFileLoads() {
    WindowFixture f;
    TForm1& w = *f.form;
    // A 24-bit stereo bearer: the channel question, then its right channel.
    QVERIFY(WriteTones(f.Path("bearer.wav"), kWav24, 2, 30000));
    f.dialogs.channelAnswers.push_back(1);
    f.LoadBearer(f.Path("bearer.wav"));
    QCOMPARE(f.dialogs.asked,
             (QStringList{"open: Choose bearer sound", "channel: " + f.Path("bearer.wav")}));
    QVERIFY(w.Bearer() != nullptr);
    QCOMPARE(w.Bearer()->GetSize(), 30000);
    // The right channel's level: 0.3 of full scale, on the 16-bit scale (the
    // sampled sine just misses its crest).
    QVERIFY(std::fabs(w.Bearer()->FindExtremes().dMax / 32768 - 0.3) < 0.005);
    QCOMPARE(w.Image1->ShownBlock(), w.Bearer());

    // A FLAC modulation dropped onto its page, in any letter case.
    QVERIFY(WriteTones(f.Path("voice.FLAC"), kFlac, 1, 20000));
    QVERIFY(TabSheet::DroppedWave(nullptr) == std::nullopt);
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(f.Path("notes.txt")), QUrl::fromLocalFile(f.Path("voice.FLAC"))});
    QCOMPARE(TabSheet::DroppedWave(&data), std::optional<QString>(f.Path("voice.FLAC")));
    f.form->LoadModulationFile(f.Path("voice.FLAC"));
    QVERIFY(w.Modulation() != nullptr);
    QVERIFY(w.ModulationLevel() > 0.0);
    QVERIFY(f.dialogs.errors.isEmpty());

    // A file neither reader takes: its reason in the box, titled Error; the
    // bearer there was stays.
    const Block* before = w.Bearer();
    std::ofstream(QFile::encodeName(f.Path("notes.txt")).toStdString()) << "not a sound\n";
    f.LoadBearer(f.Path("notes.txt"));
    QCOMPARE(f.dialogs.errors,
             QStringList{"Error: " + f.Path("notes.txt") + " is not a sound file"});
    QCOMPARE(w.Bearer(), before);
}

void SoundFormatsWindowTest::manyChannelsAskFromAList() {
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(WriteTones(f.Path("many.wav"), kFloat, 3, 20000));
    f.LoadBearer(f.Sine("first.wav", 20000));
    const Block* first = w.Bearer();
    f.dialogs.ClearRecords();

    // The list, then the third channel: level 0.2.
    f.dialogs.channelListAnswers.push_back(2);
    f.LoadBearer(f.Path("many.wav"));
    QCOMPARE(f.dialogs.asked,
             (QStringList{"open: Choose bearer sound",
                          "channels: " + f.Path("many.wav") + ": 3-channel 32-bit float WAV: 3"}));
    QVERIFY(w.Bearer() != nullptr && w.Bearer() != first);
    QVERIFY(std::fabs(w.Bearer()->FindExtremes().dMax / 32768 - 0.2) < 0.005);

    // Closed without a choice: nothing changes, no message.
    const Block* chosen = w.Bearer();
    f.dialogs.ClearRecords();
    f.dialogs.channelListAnswers.push_back(std::nullopt);
    f.LoadBearer(f.Path("many.wav"));
    QCOMPARE(w.Bearer(), chosen);
    QCOMPARE(w.Image1->ShownBlock(), chosen);
    QVERIFY(f.dialogs.errors.isEmpty() && f.dialogs.messages.isEmpty());
}

void SoundFormatsWindowTest::cutShortFileLoadsWithANotice() {
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(WriteTones(f.Path("whole.flac"), kFlac, 1, 200000));
    const std::string whole = QFile::encodeName(f.Path("whole.flac")).toStdString();
    const std::string cut = QFile::encodeName(f.Path("cut.flac")).toStdString();
    std::ifstream in(whole, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    f.LoadBearer(f.Path("cut.flac"));
    QVERIFY(w.Bearer() != nullptr);
    QVERIFY(w.Bearer()->GetSize() < 200000);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages[0].startsWith(f.Path("cut.flac") + " is cut short after "),
             qPrintable(f.dialogs.messages[0]));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void SoundFormatsWindowTest::oddAndOverlongFilesAreExplained() {
    WindowFixture f;
    TForm1& w = *f.form;
    // 12-bit samples, read as the 16-bit ones their bytes hold: a note.
    const QString odd = f.Path("odd.wav");
    wavbytes::WriteFile(QFile::encodeName(odd).toStdString(),
                        wavbytes::SimpleWav(1, 8000, 12, wavbytes::Bytes(2000, 0x10)));
    f.LoadBearer(odd);
    QVERIFY(w.Bearer() != nullptr);
    QCOMPARE(w.Bearer()->GetSize(), 1000);
    QCOMPARE(f.dialogs.messages,
             QStringList{odd + " holds 12-bit samples, read as 16-bit samples"});
    QVERIFY(f.dialogs.errors.isEmpty());

    // More frames than the window's sounds hold: refused whole, in a box,
    // and the bearer there was stays.
    const Block* before = w.Bearer();
    const QString big = f.Path("big.rf64");
    const wavbytes::Bytes head = wavbytes::BigRf64Header();
    if (!wavbytes::WriteSparseFile(QFile::encodeName(big).toStdString(), head,
                                   head.size() + wavbytes::kBigRf64Data, wavbytes::kBigTail)) {
        QSKIP("the file system here keeps no sparse files");
    }
    f.LoadBearer(big);
    QCOMPARE(f.dialogs.errors,
             QStringList{"Error: " + big +
                         " holds 2.4 billion frames; Kelvane takes at most 2147483647 frames"});
    QCOMPARE(w.Bearer(), before);
}

void SoundFormatsWindowTest::stereoResultIsDrawnPlayedAndSaved() {
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(!w.StereoResult1->isChecked());
    QVERIFY(w.StereoResult1->isCheckable());
    QCOMPARE(w.StereoResult1->text(), QString("&Stereo Result"));
    QVERIFY(WriteTones(f.Path("bearer.wav"), kWav24, 2, 44100));
    QVERIFY(WriteSineWave(f.Path("mod.wav"), 30000, 44100, 23.0));
    f.LoadModulation(f.Path("mod.wav"));
    // With Stereo Result on, a two-channel file is not asked about.
    w.StereoResult1->setChecked(true);
    f.LoadBearer(f.Path("bearer.wav"));
    QVERIFY(!f.dialogs.asked.contains("channel: " + f.Path("bearer.wav")));
    QVERIFY(MorphNow(w));
    QVERIFY(w.Result() != nullptr && w.ResultRight() != nullptr);

    // Each channel is the engine's morph of that bearer channel.
    const Result<LoadedSound> bearer =
        LoadSound(QFile::encodeName(f.Path("bearer.wav")).toStdString(), SoundRequest{-1, true});
    QVERIFY(bearer.ok());
    const Result<LoadedSound> mod = LoadSound(QFile::encodeName(f.Path("mod.wav")).toStdString());
    QVERIFY(mod.ok());
    for (int c = 0; c < 2; ++c) {
        const MorphOutcome expected =
            Morph(bearer.value().channels[static_cast<std::size_t>(c)].View(),
                  mod.value().channels[0].View(), 1.0 / 44100, w.Balance(), w.Compression(),
                  MorphSettings{});
        QVERIFY(SameBits(*expected.result, c == 0 ? *w.Result() : *w.ResultRight()));
    }
    // Two pictures on the Result page.
    QCOMPARE(w.Image3->ShownBlock(), w.Result());
    QVERIFY(!w.Image4->isHidden());
    QCOMPARE(w.Image4->ShownBlock(), w.ResultRight());

    // Saved as the chosen format, both channels under one scale: the louder
    // left one reaches full scale, the right one keeps its half.
    f.dialogs.saveAnswers.push_back(f.Path("out"));
    f.dialogs.saveFilterAnswers.push_back("FLAC 24-bit (*.flac)");
    w.SaveButtonClick();
    QVERIFY(f.dialogs.errors.isEmpty());
    const Result<SoundInfo> info =
        InspectSound(QFile::encodeName(f.Path("out.flac")).toStdString());
    QVERIFY(info.ok());
    QCOMPARE(info.value().Describe(), std::string("stereo 24-bit FLAC"));
    const Result<LoadedSound> saved =
        LoadSound(QFile::encodeName(f.Path("out.flac")).toStdString(), SoundRequest{-1, true});
    QVERIFY(saved.ok());
    double peaks[2] = {0.0, 0.0};
    for (int c = 0; c < 2; ++c) {
        std::vector<double> v(44100);
        saved.value().channels[static_cast<std::size_t>(c)].RawView().Take(0, 44100, v.data());
        for (const double x : v) {
            peaks[c] = std::max(peaks[c], std::fabs(x));
        }
    }
    QVERIFY(peaks[0] > 32767.0 || peaks[1] > 32767.0);
    QVERIFY(std::min(peaks[0], peaks[1]) < 0.9 * 32767.0);

    // Played in stereo, when a sound server is there.
    w.PlayButtonClick();
    if (const std::vector<std::int16_t>* buffer = w.PlayBuffer()) {
        QCOMPARE(buffer->size(), std::size_t{2 * 44100});
        w.PlayButtonClick();
        QTRY_VERIFY(w.PlayBuffer() == nullptr);
    } else {
        QVERIFY(w.StatusText(2).startsWith("Can not play"));
    }

    // Off again: a mono result of the channel a mono morph uses, one picture.
    w.StereoResult1->setChecked(false);
    QVERIFY(MorphNow(w));
    QVERIFY(w.Result() != nullptr);
    QCOMPARE(w.ResultRight(), nullptr);
    QVERIFY(w.Image4->isHidden());
    QCOMPARE(w.Image3->ShownBlock(), w.Result());
}

KELVANE_UI_TEST_MAIN(SoundFormatsWindowTest)
#include "SoundFormatsWindowTest.moc"
