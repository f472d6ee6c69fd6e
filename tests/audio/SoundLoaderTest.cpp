// Loading every sound file a user has: the same sound in every lossless
// format gives the very same values as its 16-bit WAV; lossy files give the
// sound; cut-short and damaged files are explained, never trusted; channels
// are asked for as the file needs.
#include "audio/SoundLoader.h"

#include "audio/SndfileReader.h"
#include "audio/WaveReader.h"
#include "tests/audio/ScriptedQuestion.h"
#include "tests/audio/SoundFiles.h"
#include "tests/audio/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

using namespace soundfiles;

namespace {

// Each channel's values as the morph reads them (mean removed).
std::vector<std::vector<double>> Values(const LoadedSound& sound) {
    // View gives the values with the mean taken off, so two loads compare equal here only when
    // their samples and the removed mean both agree. Each inner vector gets its full length before
    // Take writes into it through a bare pointer.
    std::vector<std::vector<double>> values;
    for (const SoundChannel& c : sound.channels) {
        values.emplace_back(static_cast<std::size_t>(c.Length()));
        c.View().Take(0, c.Length(), values.back().data());
    }
    return values;
}

// Counts sign changes between neighbouring samples, which gives a tone's pitch without a
// transform: a sine crosses zero twice per period. It reads View and not RawView, so a constant
// offset in the file can not push the wave off zero and hide crossings. A sound of no or one
// sample gives 0.
std::int32_t ZeroCrossings(const SoundChannel& c) {
    std::vector<double> v(static_cast<std::size_t>(c.Length()));
    c.View().Take(0, c.Length(), v.data());
    std::int32_t n = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        // A zero counts as not negative, so -1, 0, 1 is one crossing and not two. The comparison
        // of the two signs adds 0 or 1.
        n += (v[i - 1] < 0.0) != (v[i] < 0.0);
    }
    return n;
}

class SoundLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveSox()) {
            GTEST_SKIP() << "sox is not installed";
        }
        dir = std::filesystem::temp_directory_path() /
              ("kelvane-loader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Two different channels, 16-bit: the reference of every format.
        ASSERT_TRUE(Sox("-n -r 44100 -b 16 -c 2 " + Path("source.wav") +
                        " synth 0.5 sine 440 sine 660 vol 0.7"));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    Result<LoadedSound> Both(const std::string& name, SoundRequest request = {}) {
        request.bothOfStereo = true;
        return LoadSound(Path(name), user.Request(request));
    }

    std::filesystem::path dir;
    ScriptedQuestion user;
};

// Each format is made from the same 16-bit source, loaded, and compared with the load of
// source.wav itself. The table also fixes how each file is described and which sample type it is
// held in: Int16 for 16-bit files, Float32 for everything wider.
TEST_F(SoundLoaderTest, LosslessFormatsHoldTheSameValuesAsTheSixteenBitFile) {
    const Result<LoadedSound> reference = Both("source.wav");
    ASSERT_TRUE(reference.ok());
    ASSERT_EQ(reference.value().channels.size(), 2u);
    EXPECT_EQ(reference.value().channels[0].Type(), SampleType::Int16);
    EXPECT_EQ(reference.value().info.Describe(), "stereo 16-bit WAV");
    struct Case {
        const char* file;
        std::string soxOutput; // "" : written by libsndfile from the 16-bit values
        // Zero means that sox writes the file with soxOutput. Any other value is handed to
        // WriteSndfile as the libsndfile format, as for the RF64 row.
        int sndfileFormat;
        const char* container;
        const char* encoding;
        std::int32_t bits;
        SampleType type;
    } cases[] = {
        {"a.wav", "-b 24", 0, "WAV", "PCM (WAVE_FORMAT_EXTENSIBLE)", 24, SampleType::Float32},
        {"b.wav", "-b 32 -e signed", 0, "WAV", "PCM (WAVE_FORMAT_EXTENSIBLE)", 32,
         SampleType::Float32},
        {"c.wav", "-b 32 -e float", 0, "WAV", "float", 32, SampleType::Float32},
        {"d.wav", "-b 64 -e float", 0, "WAV", "float", 64, SampleType::Float32},
        {"e.flac", "", 0, "FLAC", "FLAC", 16, SampleType::Int16},
        {"f.flac", "-b 24", 0, "FLAC", "FLAC", 24, SampleType::Float32},
        {"g.aiff", "", 0, "AIFF", "PCM", 16, SampleType::Int16},
        {"h.aif", "-b 24", 0, "AIFF", "PCM", 24, SampleType::Float32},
        {"i.w64", "-b 24", 0, "W64", "PCM", 24, SampleType::Float32},
        {"j.caf", "", 0, "CAF", "PCM", 16, SampleType::Int16},
        {"k.rf64", "", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "RF64", "PCM", 24, SampleType::Float32},
    };
    // The source's samples as floats at full scale 1.0, interleaved.
    std::vector<float> floats;
    const LoadedSound& r = reference.value();
    // The size of right is taken from left, which works because declarators in one declaration are
    // initialised from left to right. RawView is used here since the file to be written needs the
    // source's own samples, not those with the mean removed.
    std::vector<double> left(static_cast<std::size_t>(r.Length())), right(left.size());
    r.channels[0].RawView().Take(0, r.Length(), left.data());
    r.channels[1].RawView().Take(0, r.Length(), right.data());
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Division by a power of two loses nothing: a 16-bit integer has at most 16 significant
        // bits and a float holds 24. So 16384 becomes exactly 0.5 and -8192 exactly -0.25, and the
        // 24-bit RF64 file can carry the source unchanged.
        floats.push_back(static_cast<float>(left[i] / 32768.0));
        floats.push_back(static_cast<float>(right[i] / 32768.0));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.sndfileFormat != 0) {
            ASSERT_TRUE(WriteSndfile(Path(c.file), c.sndfileFormat, 44100, 2, floats));
        } else {
            // sox applies options to the file name that follows them, so soxOutput has to stand
            // between the two names. With empty options the output keeps the 16 bits of the
            // source.
            ASSERT_TRUE(Sox(Path("source.wav") + " " + c.soxOutput + " " + Path(c.file)));
        }
        const Result<LoadedSound> loaded = Both(c.file);
        ASSERT_TRUE(loaded.ok()) << loaded.error().CliLine();
        const LoadedSound& s = loaded.value();
        EXPECT_EQ(s.info.container, c.container);
        EXPECT_EQ(s.info.encoding, c.encoding);
        EXPECT_EQ(s.info.bits, c.bits);
        EXPECT_EQ(s.info.frames, reference.value().Length());
        EXPECT_EQ(s.sampleRate, 44100);
        // A notice is for a file that was loaded with something to tell. A whole file must load
        // without one.
        EXPECT_EQ(s.notice, "");
        ASSERT_EQ(s.channels.size(), 2u);
        EXPECT_EQ(s.channels[0].Type(), c.type);
        // Compared without a tolerance. Every format in the table can hold a 16-bit value exactly,
        // in 24-bit PCM for instance as the value times 256, so any difference would come from the
        // reading or the scaling.
        EXPECT_EQ(Values(s), Values(reference.value()));
    }
    // Checked after the loop, so it covers the reference and all the cases: a request for both
    // channels must not ask which one to use.
    EXPECT_TRUE(user.questions.empty());
}

// Lossy coding changes the samples, so this test compares what survives it: the description, the
// rate, the approximate length and the pitch of each channel.
TEST_F(SoundLoaderTest, LossyFormatsGiveTheSound) {
    ASSERT_TRUE(Sox(Path("source.wav") + " " + Path("a.ogg")));
    std::vector<float> tones;
    // 48000 frames are one second at 48 kHz. The tones are made here and not taken from source.wav
    // because Opus does not code at 44.1 kHz.
    for (int i = 0; i < 48000; ++i) {
        tones.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / 48000.0)));
        tones.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 660 * i / 48000.0)));
    }
    ASSERT_TRUE(
        WriteSndfile(Path("b.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2, tones));
    ASSERT_TRUE(WriteSndfile(Path("c.opus"), SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, tones));
    struct Case {
        const char* file;
        const char* describe;
        std::int32_t rate;
        double seconds;
    } cases[] = {
        {"a.ogg", "stereo Ogg Vorbis", 44100, 0.5},
        {"b.mp3", "stereo MP3", 48000, 1.0},
        {"c.opus", "stereo Ogg Opus", 48000, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Result<LoadedSound> loaded = Both(c.file);
        ASSERT_TRUE(loaded.ok()) << loaded.error().CliLine();
        const LoadedSound& s = loaded.value();
        EXPECT_EQ(s.info.Describe(), c.describe);
        // A lossy format has no sample width of its own to report, so bits stays 0 and the decoded
        // values are held as floats.
        EXPECT_EQ(s.info.bits, 0);
        EXPECT_EQ(s.sampleRate, c.rate);
        EXPECT_EQ(s.notice, "");
        ASSERT_EQ(s.channels.size(), 2u);
        EXPECT_EQ(s.channels[0].Type(), SampleType::Float32);
        // Encoder delay and padding change the length, so 5% is allowed either way: 22050 frames
        // give or take 1102 for the half second of Ogg Vorbis, 48000 give or take 2400 for the
        // others. The latter is about two MP3 frames of 1152 samples.
        EXPECT_NEAR(s.Length(), c.seconds * c.rate, 0.05 * c.seconds * c.rate);
        // Two crossings per period: 440 Hz left, 660 Hz right.
        const double seconds = static_cast<double>(s.Length()) / c.rate;
        // The rate uses the length that was really decoded, so a few padded frames do not distort
        // it. For the half second of a.ogg about 440 crossings over 0.5 s give 880. The two limits
        // do not overlap, so swapped channels fail.
        EXPECT_NEAR(ZeroCrossings(s.channels[0]) / seconds, 880.0, 30.0);
        EXPECT_NEAR(ZeroCrossings(s.channels[1]) / seconds, 1320.0, 30.0);
    }
}

// Each format is loaded whole first, then cut and damaged at three places. The test does not
// demand one outcome for all of them; it demands that a load stays within bounds and that whatever
// is said names the file and the trouble.
TEST_F(SoundLoaderTest, CutShortAndDamagedFilesAreExplained) {
    ASSERT_TRUE(
        Sox("-n -r 44100 -b 16 -c 2 " + Path("long.wav") + " synth 3 sine 300 sine 500 vol 0.7"));
    ASSERT_TRUE(Sox(Path("long.wav") + " " + Path("whole.flac")));
    ASSERT_TRUE(Sox(Path("long.wav") + " " + Path("whole.ogg")));
    std::vector<float> tones;
    // Three seconds at 48 kHz, as long as the sox files. The phase steps of 0.05 and 0.03 radians
    // per frame make tones of about 382 and 229 Hz.
    for (int i = 0; i < 3 * 48000; ++i) {
        tones.push_back(static_cast<float>(0.5 * std::sin(i * 0.05)));
        tones.push_back(static_cast<float>(0.5 * std::sin(i * 0.03)));
    }
    ASSERT_TRUE(WriteSndfile(Path("whole.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2,
                             tones));
    ASSERT_TRUE(WriteSndfile(Path("whole.opus"), SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, tones));
    // An encoder's delay and padding make a whole MP3 decode a little
    // shorter than it declares; that is no sign of a cut.
    ASSERT_TRUE(Sox(Path("long.wav") + " " + Path("sox.mp3")));
    const Result<LoadedSound> soxMp3 = Both("sox.mp3");
    ASSERT_TRUE(soxMp3.ok());
    EXPECT_EQ(soxMp3.value().notice, "");
    // The literals are turned into std::string by the loop variable; "whole." + format would not
    // compile with two bare literals.
    for (const std::string format : {"flac", "mp3", "ogg", "opus"}) {
        const std::string whole = Path("whole." + format);
        const std::size_t size = FileSize(whole);
        // The whole file's decoded length is the yardstick for the cut and damaged copies below,
        // so no format needs its own expected number of frames.
        const Result<LoadedSound> full = Both("whole." + format);
        ASSERT_TRUE(full.ok());
        EXPECT_EQ(full.value().notice, "") << format;
        for (const double keep : {0.25, 0.5, 0.9}) {
            const std::string cut = Path("cut." + format);
            CutFile(whole, cut, static_cast<std::size_t>(keep * static_cast<double>(size)));
            const std::string damaged = Path("damaged." + format);
            DamageFile(whole, damaged, static_cast<std::size_t>(keep * static_cast<double>(size)),
                       500);
            for (const std::string& file : {cut, damaged}) {
                SCOPED_TRACE(file + " at " + std::to_string(keep));
                // The -1 names no channel and true asks for both of stereo, the same request that
                // Both makes. LoadSound is called directly because file is already a full path,
                // which Both would put behind the folder again.
                const Result<LoadedSound> loaded = LoadSound(file, SoundRequest{-1, true});
                // Loaded with a notice, loaded whole (a damaged lossy file the
                // decoder resynchronises on), or refused with a reason.
                std::string said;
                if (loaded.ok()) {
                    said = loaded.value().notice;
                    // Broken input must not make the sound grow. The 4096 frames leave room for a
                    // decoder that comes out slightly longer after it finds its place again.
                    EXPECT_LE(loaded.value().Length(), full.value().Length() + 4096);
                    // Only a cut FLAC, MP3 or Ogg Vorbis file has to be shorter and has to say so.
                    // A damaged file may still decode to its full length, and a cut Opus file is
                    // held only to the length bound above and the wording below.
                    if (file == cut && format != "opus") {
                        EXPECT_LT(loaded.value().Length(), full.value().Length());
                        EXPECT_NE(said, "");
                    }
                } else {
                    said = loaded.error().text;
                }
                if (!said.empty()) {
                    // rfind with position 0 can match at the very start only, so this checks that
                    // the text begins with the file's path.
                    EXPECT_EQ(said.rfind(file, 0), 0u) << said;
                    EXPECT_TRUE(said.find("cut short") != std::string::npos ||
                                said.find("damaged") != std::string::npos)
                        << said;
                }
            }
        }
    }
    // The notice of a cut-short FLAC says how much was loaded.
    CutFile(Path("whole.flac"), Path("half.flac"), FileSize(Path("whole.flac")) / 2);
    const Result<LoadedSound> half = Both("half.flac");
    ASSERT_TRUE(half.ok());
    // The loaded time is computed from the result, since where the decoder stops depends on how
    // the FLAC frames fall around the cut. Only the declared 3.0 s, from "synth 3", is known
    // beforehand.
    const std::string seconds = SecondsText(static_cast<double>(half.value().Length()) / 44100.0);
    EXPECT_EQ(half.value().notice, Path("half.flac") + " is cut short after " + seconds + ": the " +
                                       seconds + " were loaded, of the 3.0 s it declares");
}

TEST_F(SoundLoaderTest, WavFilesThatEndBeforeTheirSamplesAreExplained) {
    using namespace wavbytes;
    ASSERT_TRUE(Sox("-n -r 8000 -b 16 -c 2 " + Path("long.wav") + " synth 3 sine 300 sine 500"));
    const std::size_t header = FileSize(Path("long.wav")) - 3 * 8000 * 4;
    CutFile(Path("long.wav"), Path("cut.wav"), header + 8000 * 4 * 3 / 2);
    const Bytes fourFrames = Samples16({1, 2, 3, 4, 5, 6, 7, 8});
    const auto fmt = Chunk("fmt ", FmtBody(1, 2, 8000, 16));
    WriteFile(Path("unknown.wav"), Riff({fmt, Chunk("data", fourFrames, 0xFFFFFFFF)}));
    // An RF64 file whose writer never wrote its ds64 chunk.
    WriteFile(Path("rf64-unknown.wav"), Text("RF64") + Le32(0xFFFFFFFF) + Text("WAVE") + fmt +
                                            Chunk("data", fourFrames, 0xFFFFFFFF));
    WriteFile(Path("partial-frame.wav"), Riff({fmt, Chunk("data", fourFrames, 17)}));
    WriteFile(Path("one-frame-short.wav"), Riff({fmt, Chunk("data", fourFrames, 20)}));
    const struct {
        const char* file;
        std::int32_t frames;
        std::string notice; // after the file's path
    } cases[] = {
        {"long.wav", 3 * 8000, ""},
        {"cut.wav", 3 * 8000 / 2,
         " is cut short after 1.5 s: the 1.5 s were loaded, of the 3.0 s it declares"},
        // A streaming writer's unknown length runs to the end of the file.
        {"unknown.wav", 4, ""},
        {"rf64-unknown.wav", 4, ""},
        // An incomplete last frame is dropped, as in a whole file.
        {"partial-frame.wav", 4, ""},
        {"one-frame-short.wav", 4,
         " is cut short after 0.001 s: the 0.001 s were loaded, of the 0.001 s it declares"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Result<LoadedSound> loaded = Both(c.file);
        ASSERT_TRUE(loaded.ok()) << loaded.error().text;
        EXPECT_EQ(loaded.value().Length(), c.frames);
        EXPECT_EQ(loaded.value().notice, c.notice.empty() ? "" : Path(c.file) + c.notice);
        // An inspection says what a load would.
        std::string inspected;
        ASSERT_TRUE(InspectSound(Path(c.file), &inspected).ok());
        EXPECT_EQ(inspected, loaded.value().notice);
    }
}

TEST_F(SoundLoaderTest, ChannelsAsEachFileNeedsThem) {
    ASSERT_TRUE(Sox(Path("source.wav") + " " + Path("two.flac")));
    ASSERT_TRUE(Sox("-n -r 8000 -b 32 -e float -c 3 " + Path("three.wav") +
                    " synth 0.1 sine 300 sine 500 sine 700"));
    const Result<LoadedSound> both = Both("two.flac");
    ASSERT_TRUE(both.ok());

    // Two channels: the channel question, as for a WAV file.
    user.remembered = 1;
    user.answers = {1};
    const Result<LoadedSound> right = LoadSound(Path("two.flac"), user.Request());
    ASSERT_TRUE(right.ok());
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].previous, 1);
    EXPECT_EQ(right.value().fileChannels, std::vector<std::int32_t>{1});
    EXPECT_EQ(Values(right.value())[0], Values(both.value())[1]);

    // More channels: the list, or a refusal that says what the file is.
    user.listAnswers = {2};
    const Result<LoadedSound> third = LoadSound(Path("three.wav"), user.Request());
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third.value().fileChannels, std::vector<std::int32_t>{2});
    EXPECT_EQ(user.listQuestions,
              std::vector<std::string>{Path("three.wav") + ": 3-channel 32-bit float WAV: 3"});
    EXPECT_NEAR(ZeroCrossings(third.value().channels[0]) / 0.1, 1400.0, 40.0);
    const Result<LoadedSound> cancelled = LoadSound(Path("three.wav"), user.Request());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().text, "");
    const Result<LoadedSound> refused = LoadSound(Path("three.wav"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text,
              Path("three.wav") + " is a 3-channel 32-bit float WAV: choose a channel");
    const Result<LoadedSound> beyond = LoadSound(Path("three.wav"), user.Request(SoundRequest{3}));
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().detail, "no channel 4 in a 3-channel file");
    // Our reader's 8-bit files with 4 channels: the first, unasked.
    wavbytes::WriteFile(Path("quad.wav"),
                        wavbytes::SimpleWav(4, 8000, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
    const std::size_t asked = user.listQuestions.size();
    const Result<LoadedSound> quad = LoadSound(Path("quad.wav"), user.Request());
    ASSERT_TRUE(quad.ok());
    EXPECT_EQ(quad.value().fileChannels, std::vector<std::int32_t>{0});
    EXPECT_EQ(user.listQuestions.size(), asked);
}

TEST_F(SoundLoaderTest, SourcesReadersAndLimits) {
    ASSERT_TRUE(Sox(Path("source.wav") + " -b 24 " + Path("wide.flac")));
    // The libsndfile path on memory, as the fuzz target reads, and on the
    // file give the same sound; so do both readers on a 16-bit WAV.
    const std::vector<std::uint8_t> bytes = wavbytes::ReadFile(Path("wide.flac"));
    MemoryWaveSource memory(bytes.data(), bytes.size());
    const Result<LoadedSound> fromMemory =
        LoadSoundFrom(memory, "wide.flac", SoundRequest{-1, true});
    ASSERT_TRUE(fromMemory.ok());
    EXPECT_EQ(Values(fromMemory.value()), Values(Both("wide.flac").value()));
    // Our reader in parts over threads: the same sound.
    for (const int threads : {2, 7}) {
        SoundRequest parts;
        parts.threads = threads;
        const Result<LoadedSound> loaded = Both("source.wav", parts);
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(Values(loaded.value()), Values(Both("source.wav").value())) << threads;
        EXPECT_EQ(loaded.value().channels[1].Shift(),
                  Both("source.wav").value().channels[1].Shift());
    }
    SoundRequest viaSndfile;
    viaSndfile.libsndfileOnly = true;
    const Result<LoadedSound> sndfile16 = Both("source.wav", viaSndfile);
    ASSERT_TRUE(sndfile16.ok());
    EXPECT_EQ(sndfile16.value().channels[0].Type(), SampleType::Int16);
    EXPECT_EQ(Values(sndfile16.value()), Values(Both("source.wav").value()));

    // A float file with a sample that is no number gives no sound.
    std::vector<float> floats(2000, 0.25f);
    floats[1501] = std::nanf("");
    ASSERT_TRUE(WriteSndfile(Path("nan.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, floats));
    const Result<LoadedSound> nan = Both("nan.wav");
    ASSERT_FALSE(nan.ok());
    EXPECT_EQ(nan.error().text, Path("nan.wav") + " holds samples that are no numbers");

    // Too long for the request: refused whole, with the same words from
    // both readers, before anything is asked or read.
    SoundRequest limited;
    limited.maxFrames = 1000;
    const std::size_t asked = user.questions.size();
    for (const char* file : {"source.wav", "wide.flac"}) {
        SCOPED_TRACE(file);
        const Result<LoadedSound> tooLong = LoadSound(Path(file), user.Request(limited));
        ASSERT_FALSE(tooLong.ok());
        EXPECT_EQ(tooLong.error().text,
                  Path(file) + " holds 22050 frames; Kelvane takes at most 1000 frames");
        EXPECT_EQ(tooLong.error().detail, "22050 frames, 0.5 s at 44100 Hz");
    }
    EXPECT_EQ(user.questions.size(), asked);
}

} // namespace
