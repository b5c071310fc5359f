/*
 * Checks the audio recorder, which writes whatever the shared session's input source produces for
 * as long as the run loop clock is advanced. Each file is read back with sounds::readSoundFile and
 * compared frame by frame against sounds::tone. SetUp puts the shared session into PlayAndRecord
 * and makes it active before every test. toneInput installs a generator whose samples depend only
 * on the absolute frame and the channel, so any frame can be checked on its own. The tests cover
 * the file format chosen from settings and extension, errors, a file that stays readable while it
 * grows, pausing, metering and deletion. Two last tests cover a standalone session and
 * AudioError's text forms.
 */
#include <gmock/gmock.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "platform/audio/AVAudioRecorder.h"
#include "platform/audio/AVAudioSession.h"
#include "support/RuntimeTest.h"
#include "support/SoundFiles.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::audio;
using namespace platform::foundation;

// Logs only the success flag of each finish callback, in call order.
class StopRecorder : public AVAudioRecorderDelegate {
public:
    void audioRecorderDidFinishRecording(const std::shared_ptr<AVAudioRecorder>&, bool successfully) override {
        finished.push_back(successfully);
    }
    std::vector<bool> finished;
};

// Baseline settings: 44.1 kHz stereo, 16-bit little-endian integer PCM. Cases change single keys
// on top of this.
Dictionary stereoSettings() {
    return Dictionary{{AVFormatIDKey, kAudioFormatLinearPCM},   {AVSampleRateKey, 44100.0},
                      {AVNumberOfChannelsKey, 2},               {AVLinearPCMBitDepthKey, 16},
                      {AVLinearPCMIsBigEndianKey, false},       {AVLinearPCMIsFloatKey, false}};
}

class AVAudioRecorderTest : public RuntimeTest {
protected:
    // The session is the process-wide shared instance, so every test starts from the category and
    // activation set here.
    void SetUp() override {
        RuntimeTest::SetUp();
        session = AVAudioSession::sharedInstance();
        ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryPlayAndRecord, nullptr));
        ASSERT_TRUE(session->setActive(true, nullptr));
    }
    std::shared_ptr<AVAudioRecorder> recorder(const fs::path& path, const Dictionary& settings = stereoSettings(),
                                              AudioError* error = nullptr) {
        return AVAudioRecorder::initWithURL(URL::fileURLWithPath(path.string()), settings, error);
    }
    // The microphone hears the test tone.
    void toneInput() {
        // Samples are interleaved, so index i belongs to frame firstFrame + i / channels and
        // channel i % channels. For example, with 2 channels and firstFrame 100, i = 5 is frame
        // 102, channel 1. This keeps the tone continuous across separate calls.
        session->setInputSource([](std::span<float> samples, int channels, double rate, int64_t firstFrame) {
            for (size_t i = 0; i < samples.size(); ++i) {
                int64_t frame = firstFrame + static_cast<int64_t>(i) / channels;
                samples[i] = sounds::tone(frame, static_cast<int>(i % static_cast<size_t>(channels)), rate);
            }
        });
    }

    TempDir folder;
    std::shared_ptr<AVAudioSession> session;
};

// Recording 1.25 s at 44100 Hz should give 1.25 × 44100 = 55125 frames. stop must also send a
// single successful finish callback.
TEST_F(AVAudioRecorderTest, RecordsTheInputForTheTimeOnTheRunLoopClock) {
    toneInput();
    auto made = recorder(folder / "clip.wav");
    ASSERT_TRUE(made);
    auto delegate = std::make_shared<StopRecorder>();
    made->setDelegate(delegate);
    ASSERT_TRUE(made->prepareToRecord());
    ASSERT_TRUE(made->record());
    EXPECT_TRUE(made->isRecording());
    advance(Seconds(1.25));
    EXPECT_DOUBLE_EQ(made->currentTime(), 1.25);
    made->stop();
    EXPECT_FALSE(made->isRecording());
    EXPECT_EQ(delegate->finished, std::vector<bool>{true});

    auto read = sounds::readSoundFile(folder / "clip.wav");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->container(), SF_FORMAT_WAV);
    EXPECT_EQ(read->sampleFormat(), SF_FORMAT_PCM_16);
    EXPECT_FALSE(read->bigEndianSamples);
    EXPECT_EQ(read->info.channels, 2);
    EXPECT_EQ(read->info.samplerate, 44100);
    ASSERT_EQ(read->info.frames, 55125);
    // Samples are checked at the start, on either side of 4096 and at the last frame. The
    // tolerance is one 16-bit step (1/32768) plus a little slack for rounding.
    for (int64_t frame : {int64_t(0), int64_t(1), int64_t(100), int64_t(4095), int64_t(4096), int64_t(55124)}) {
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(read->sample(frame, channel), sounds::tone(frame, channel, 44100), 1.0 / 32768 + 1e-6)
                << "frame " << frame << " channel " << channel;
    }
}

// The file must read as a complete, consistent file at every check, not only after stop, and this
// holds for WAV, AIFF and CAF alike.
TEST_F(AVAudioRecorderTest, TheFileOnDiskGrowsWhileRecordingAndReadsWholeAtEveryMoment) {
    toneInput();
    for (const char* name : {"long.wav", "long.aiff", "long.caf"}) {
        SCOPED_TRACE(name);
        auto made = recorder(folder / name);
        ASSERT_TRUE(made->record());
        // Read as another process would find it, were this one killed now.
        double elapsed = 0;
        // elapsed reaches 1.25, 4.0 and 10.75 s, so now is 55125, 176400 and 474075 frames. The
        // file may lag by up to 44100 frames but must never claim more than now.
        for (double step : {1.25, 2.75, 6.75}) {
            advance(Seconds(step));
            elapsed += step;
            auto read = sounds::readSoundFile(folder / name);
            ASSERT_TRUE(read) << "at " << elapsed << " s";
            int64_t now = static_cast<int64_t>(elapsed * 44100);
            EXPECT_GE(read->info.frames, now - 44100) << "at most a second behind, at " << elapsed << " s";
            EXPECT_LE(read->info.frames, now);
            int64_t last = read->info.frames - 1;
            ASSERT_GE(last, 0);
            // The last frame the header counts must hold real tone data, so the stated length
            // never runs ahead of the samples on disk.
            EXPECT_NEAR(read->sample(last, 1), sounds::tone(last, 1, 44100), 1.0 / 32768 + 1e-6);
        }
        made->stop();
        // After stop the file holds all of 10.75 s × 44100 = 474075 frames.
        EXPECT_EQ(sounds::readSoundFile(folder / name)->info.frames, 474075);
    }
}

// With no input source installed the recorder writes zeros: 0.5 s gives 22050 silent frames.
TEST_F(AVAudioRecorderTest, SilenceWithoutASource) {
    auto made = recorder(folder / "quiet.caf");
    ASSERT_TRUE(made->record());
    advance(Seconds(0.5));
    made->stop();
    auto read = sounds::readSoundFile(folder / "quiet.caf");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->info.frames, 22050);
    for (float sample : read->samples) ASSERT_EQ(sample, 0.0f);
}

// The extension picks the container, without regard to case (.WAVE is WAV); no extension or an
// unknown one such as .m4a gives CAF. At 8 bits WAV stores unsigned samples and CAF signed ones.
// An empty dictionary gives 16-bit mono WAV at 44100 Hz.
TEST_F(AVAudioRecorderTest, TheSettingsAndTheExtensionMakeTheFile) {
    struct Case {
        const char* name;
        Dictionary settings;
        int container;
        int sampleFormat;
        bool bigEndian;
        int channels;
        int rate;
    };
    // Applies the given overrides on top of stereoSettings, leaving every other key at its
    // baseline value.
    auto with = [](std::initializer_list<std::pair<const char*, Value>> changes) {
        Dictionary settings = stereoSettings();
        for (const auto& [key, value] : changes) settings[key] = value;
        return settings;
    };
    const Case cases[] = {
        {"a.wav", stereoSettings(), SF_FORMAT_WAV, SF_FORMAT_PCM_16, false, 2, 44100},
        {"a.WAVE", stereoSettings(), SF_FORMAT_WAV, SF_FORMAT_PCM_16, false, 2, 44100},
        {"a.aiff", stereoSettings(), SF_FORMAT_AIFF, SF_FORMAT_PCM_16, false, 2, 44100},
        {"a.aif", with({{AVLinearPCMIsBigEndianKey, true}}), SF_FORMAT_AIFF, SF_FORMAT_PCM_16, true, 2, 44100},
        {"a.caf", stereoSettings(), SF_FORMAT_CAF, SF_FORMAT_PCM_16, false, 2, 44100},
        {"no extension", stereoSettings(), SF_FORMAT_CAF, SF_FORMAT_PCM_16, false, 2, 44100},
        {"a.m4a", stereoSettings(), SF_FORMAT_CAF, SF_FORMAT_PCM_16, false, 2, 44100},
        {"big.caf", with({{AVLinearPCMIsBigEndianKey, true}}), SF_FORMAT_CAF, SF_FORMAT_PCM_16, true, 2, 44100},
        {"deep.wav", with({{AVLinearPCMBitDepthKey, 24}}), SF_FORMAT_WAV, SF_FORMAT_PCM_24, false, 2, 44100},
        {"wide.wav", with({{AVLinearPCMBitDepthKey, 32}}), SF_FORMAT_WAV, SF_FORMAT_PCM_32, false, 2, 44100},
        {"byte.wav", with({{AVLinearPCMBitDepthKey, 8}}), SF_FORMAT_WAV, SF_FORMAT_PCM_U8, false, 2, 44100},
        {"byte.caf", with({{AVLinearPCMBitDepthKey, 8}}), SF_FORMAT_CAF, SF_FORMAT_PCM_S8, false, 2, 44100},
        {"float.caf", with({{AVLinearPCMIsFloatKey, true}, {AVLinearPCMBitDepthKey, 32}}), SF_FORMAT_CAF,
         SF_FORMAT_FLOAT, false, 2, 44100},
        {"double.wav", with({{AVLinearPCMIsFloatKey, true}, {AVLinearPCMBitDepthKey, 64}}), SF_FORMAT_WAV,
         SF_FORMAT_DOUBLE, false, 2, 44100},
        {"mono.wav", with({{AVNumberOfChannelsKey, 1}, {AVSampleRateKey, 8000}}), SF_FORMAT_WAV, SF_FORMAT_PCM_16,
         false, 1, 8000},
        {"defaults.wav", Dictionary{}, SF_FORMAT_WAV, SF_FORMAT_PCM_16, false, 1, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioError error;
        auto made = recorder(folder / c.name, c.settings, &error);
        ASSERT_TRUE(made) << error.debugDescription();
        ASSERT_TRUE(made->record());
        advance(Seconds(0.1));
        made->stop();
        auto read = sounds::readSoundFile(folder / c.name);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->container(), c.container);
        EXPECT_EQ(read->sampleFormat(), c.sampleFormat);
        // Byte order is not checked for 8-bit samples, since a single byte has no order.
        if (c.sampleFormat != SF_FORMAT_PCM_U8 && c.sampleFormat != SF_FORMAT_PCM_S8) {
            EXPECT_EQ(read->bigEndianSamples, c.bigEndian);
        }
        EXPECT_EQ(read->info.channels, c.channels);
        EXPECT_EQ(read->info.samplerate, c.rate);
        // 0.1 s of recording gives rate / 10 frames: 4410 at 44100 Hz, 800 at 8000 Hz.
        EXPECT_EQ(read->info.frames, c.rate / 10);
    }
}

// A rejected setting fails with an OSStatus error; a bad path fails with the errno from the
// filesystem. The "16-bit floats" case sets IsFloat while keeping the baseline depth of 16. A
// symlink at the target name fails with ELOOP and is not followed.
TEST_F(AVAudioRecorderTest, SettingsItCannotWriteAndFilesItCannotMakeAreErrors) {
    writeFile(folder / "a file", "not a folder");
    fs::create_directories(folder / "elsewhere");
    fs::create_symlink(folder / "elsewhere/target.wav", folder / "link.wav");
    auto with = [](const char* key, Value value) {
        Dictionary settings = stereoSettings();
        settings[key] = value;
        return settings;
    };
    struct Case {
        const char* what;
        fs::path path;
        Dictionary settings;
        std::string domain;
        int64_t code;
    };
    const std::string status = AudioError::kOSStatusDomain;
    const std::string posix = AudioError::kPOSIXDomain;
    const Case cases[] = {
        {"AAC", folder / "a.wav", with(AVFormatIDKey, fourCharCode("aac ")), status, AudioError::kUnsupportedFormat},
        {"a format id as text", folder / "a.wav", with(AVFormatIDKey, "lpcm"), status, AudioError::kUnsupportedFormat},
        {"12 bits", folder / "a.wav", with(AVLinearPCMBitDepthKey, 12), status, AudioError::kUnsupportedFormat},
        {"16-bit floats", folder / "a.wav", with(AVLinearPCMIsFloatKey, true), status, AudioError::kUnsupportedFormat},
        {"no channels", folder / "a.wav", with(AVNumberOfChannelsKey, 0), status, AudioError::kUnsupportedFormat},
        {"33 channels", folder / "a.wav", with(AVNumberOfChannelsKey, 33), status, AudioError::kUnsupportedFormat},
        {"a rate of 0", folder / "a.wav", with(AVSampleRateKey, 0), status, AudioError::kUnsupportedFormat},
        {"a missing folder", folder / "missing/a.wav", stereoSettings(), posix, ENOENT},
        {"a file for a folder", folder / "a file/a.wav", stereoSettings(), posix, ENOTDIR},
        {"a folder for the file", folder / "elsewhere", stereoSettings(), posix, EISDIR},
        {"a link at the name", folder / "link.wav", stereoSettings(), posix, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioError error;
        EXPECT_FALSE(recorder(c.path, c.settings, &error));
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.localizedDescription().empty());
    }
    // No rejected setting left a file behind, so settings are checked before the file is created.
    EXPECT_FALSE(fs::exists(folder / "a.wav"));
    EXPECT_FALSE(fs::exists(folder / "elsewhere/target.wav")) << "nothing written through the link";
    AudioError error;
    // A URL that is not a file URL fails with kUnsupportedFormat.
    EXPECT_FALSE(AVAudioRecorder::initWithURL(*URL::URLWithString("http://127.0.0.1/a.wav"), stereoSettings(), &error));
    EXPECT_EQ(error.code, AudioError::kUnsupportedFormat);
}

TEST_F(AVAudioRecorderTest, TheFileIsMadeWithTheRecorderAndEmptiedIfItWasThere) {
    writeFile(folder / "old.wav", "an older recording's bytes");
    auto made = recorder(folder / "old.wav");
    ASSERT_TRUE(made);
    auto read = sounds::readSoundFile(folder / "old.wav");
    // The header is there from the start; its length is set when the recording ends.
    EXPECT_TRUE(fs::exists(folder / "old.wav"));
    // Creating the recorder already truncates the existing file and writes a new header, before
    // record is ever called.
    EXPECT_NE(readFile(folder / "old.wav"), "an older recording's bytes");
    made->stop();
    read = sounds::readSoundFile(folder / "old.wav");
    ASSERT_TRUE(read);
    // stop without any recording leaves a valid file that holds 0 frames.
    EXPECT_EQ(read->info.frames, 0);
}

// record fails under the Playback category, and under Record while no input is available; it
// succeeds once input comes back.
TEST_F(AVAudioRecorderTest, TheSessionMustRecordAndHaveAnInput) {
    auto made = recorder(folder / "a.wav");
    ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryPlayback, nullptr));
    EXPECT_FALSE(made->record());
    ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryRecord, nullptr));
    session->setInputAvailable(false);
    EXPECT_FALSE(made->record());
    EXPECT_FALSE(made->isRecording());
    session->setInputAvailable(true);
    EXPECT_TRUE(made->record());
}

// Only recorded time counts: 0.5 + 0.25 s = 0.75 × 44100 = 33075 frames. The 3 s spent paused adds
// nothing.
TEST_F(AVAudioRecorderTest, PausedTimeIsNotRecorded) {
    toneInput();
    auto made = recorder(folder / "parts.wav");
    ASSERT_TRUE(made->record());
    advance(Seconds(0.5));
    made->pause();
    advance(Seconds(3));
    EXPECT_DOUBLE_EQ(made->currentTime(), 0.5);
    ASSERT_TRUE(made->record());
    advance(Seconds(0.25));
    made->stop();
    auto read = sounds::readSoundFile(folder / "parts.wav");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->info.frames, 33075);
    // The second part goes on where the first stopped: the input is asked frame after frame.
    EXPECT_NEAR(read->sample(22050, 1), sounds::tone(22050, 1, 44100), 1.0 / 32768 + 1e-6);
}

TEST_F(AVAudioRecorderTest, RecordingAgainAfterAStopStartsAFreshFile) {
    auto made = recorder(folder / "again.wav");
    ASSERT_TRUE(made->record());
    advance(Seconds(1));
    made->stop();
    ASSERT_TRUE(made->record());
    advance(Seconds(0.5));
    made->stop();
    // The second record after a stop truncates the file, so only its 0.5 s (22050 frames) remains.
    EXPECT_EQ(sounds::readSoundFile(folder / "again.wav")->info.frames, 22050);
}

// Metering covers only the input that arrived since the previous updateMeters, and each update
// also flushes those frames to the file.
TEST_F(AVAudioRecorderTest, MetersMeasureWhatCameInSinceTheLastUpdate) {
    toneInput();
    auto made = recorder(folder / "meters.wav");
    made->setMeteringEnabled(true);
    ASSERT_TRUE(made->record());
    advance(Seconds(1));
    made->updateMeters();
    // A sine at half scale: peak -6.02 dB, average (RMS) -9.03 dB.
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_NEAR(made->peakPowerForChannel(channel), -6.02, 0.01);
        EXPECT_NEAR(made->averagePowerForChannel(channel), -9.03, 0.01);
    }
    EXPECT_EQ(made->framesWritten(), 44100) << "an update writes what it measured";
    // An empty input source behaves as silence. Silence reads at the −160 dB floor, and so does
    // channel 7, which this stereo recording does not have.
    session->setInputSource({});
    advance(Seconds(0.5));
    made->updateMeters();
    EXPECT_EQ(made->peakPowerForChannel(0), -160.0f);
    EXPECT_EQ(made->averagePowerForChannel(1), -160.0f);
    EXPECT_EQ(made->peakPowerForChannel(7), -160.0f);
    made->stop();
    // The 1 s of tone plus 0.5 s of silence comes to 66150 frames.
    EXPECT_EQ(sounds::readSoundFile(folder / "meters.wav")->info.frames, 66150);
}

// deleteRecording refuses, and keeps the file, while recording. Once stopped, or only prepared, it
// removes the file and returns true.
TEST_F(AVAudioRecorderTest, DeleteRecordingRemovesTheFileOnlyWhenNotRecording) {
    auto made = recorder(folder / "gone.wav");
    ASSERT_TRUE(made->record());
    EXPECT_FALSE(made->deleteRecording());
    EXPECT_TRUE(fs::exists(folder / "gone.wav"));
    made->stop();
    EXPECT_TRUE(made->deleteRecording());
    EXPECT_FALSE(fs::exists(folder / "gone.wav"));
    // Prepared and never started: the empty file goes too.
    auto prepared = recorder(folder / "prepared.wav");
    ASSERT_TRUE(prepared->prepareToRecord());
    EXPECT_TRUE(prepared->deleteRecording());
    EXPECT_FALSE(fs::exists(folder / "prepared.wav"));
}

// When the last reference goes away mid-recording the file is still finished properly: 0.2 s ×
// 44100 = 8820 frames.
TEST_F(AVAudioRecorderTest, ARecorderLetGoWhileRecordingFinishesItsFile) {
    {
        auto made = recorder(folder / "dropped.wav");
        ASSERT_TRUE(made->record());
        advance(Seconds(0.2));
    }
    auto read = sounds::readSoundFile(folder / "dropped.wav");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->info.frames, 8820);
}

// Uses a standalone session, not the shared one. It starts as SoloAmbient, inactive, with input
// available. Errors set here are returned as given and leave the earlier state in place until they
// are cleared with nullopt.
TEST(AVAudioSessionTest, CategoriesActivationAndTheirInjectedErrors) {
    AVAudioSession session;
    EXPECT_EQ(session.category(), AVAudioSessionCategorySoloAmbient);
    EXPECT_FALSE(session.isActive());
    EXPECT_TRUE(session.isInputAvailable());

    AudioError error;
    // An unknown category fails with the code fourCharCode("!cat") and keeps the current category.
    EXPECT_FALSE(session.setCategory("AVAudioSessionCategoryKaraoke", &error));
    EXPECT_EQ(error.domain, AudioError::kOSStatusDomain);
    EXPECT_EQ(error.code, fourCharCode("!cat"));
    EXPECT_EQ(session.category(), AVAudioSessionCategorySoloAmbient);

    EXPECT_TRUE(session.setCategory(AVAudioSessionCategoryRecord, &error));
    EXPECT_TRUE(session.categoryAllowsRecording());
    EXPECT_FALSE(session.categoryAllowsPlayback());

    AudioError busy{"NSOSStatusErrorDomain", AudioError::kSessionInsufficientPriority,
                    Dictionary{{"NSLocalizedDescription", "The audio hardware is in use"}}};
    session.setCategoryError(busy);
    EXPECT_FALSE(session.setCategory(AVAudioSessionCategoryPlayAndRecord, &error));
    EXPECT_EQ(error, busy);
    EXPECT_EQ(session.category(), AVAudioSessionCategoryRecord);
    session.setCategoryError(std::nullopt);
    EXPECT_TRUE(session.setCategory(AVAudioSessionCategoryPlayAndRecord, &error));

    session.setActivationError(busy);
    EXPECT_FALSE(session.setActive(true, &error));
    EXPECT_FALSE(session.isActive());
    session.setActivationError(std::nullopt);
    EXPECT_TRUE(session.setActive(true, &error));
    EXPECT_TRUE(session.isActive());

    // The default input is silence.
    std::vector<float> samples(8, 1.0f);
    // The buffer is prefilled with 1.0 so the check proves the default source really wrote zeros
    // into it.
    session.readInput(samples, 2, 44100, 0);
    EXPECT_THAT(samples, ::testing::Each(0.0f));
}

TEST(AudioErrorTest, Descriptions) {
    // fourCharCode packs the four characters with the first one most significant: '!' 0x21, 'p'
    // 0x70, 'r' 0x72, 'i' 0x69 gives 0x21707269 = 561017449.
    EXPECT_EQ(fourCharCode("!pri"), 561017449);
    AudioError error = AudioError::osStatus(fourCharCode("fmt?"), "No such format");
    EXPECT_EQ(error.userInfoDescription(), "{\"NSLocalizedDescription\":\"No such format\"}");
    EXPECT_EQ(error.debugDescription(), "Error Domain=NSOSStatusErrorDomain Code=1718449215 \"No such format\" "
                                        "UserInfo={\"NSLocalizedDescription\":\"No such format\"}");
    // An error with no localized description prints "(null)" in its place, and an empty userInfo
    // prints as {}.
    EXPECT_EQ((AudioError{"D", 1, {}}).debugDescription(), "Error Domain=D Code=1 \"(null)\" UserInfo={}");
}

}  // namespace
}  // namespace kestrane::test
