/*
 * Drives the audio calls a page makes over a fake websocket (startRecordingAudio,
 * stopRecordingAudio, play, primeAudioPlayer) and checks the answers sent back, the files written
 * under the documents folder and the log. The tests move time with advance, and frame counts
 * follow from it, so 1.5 s gives 66150 frames at 44100 Hz. A start that works is not answered; a
 * failed start and every stop are. Play and priming answer ok even when the sound cannot play and
 * report the trouble only in the log. Recording paths must stay inside the documents folder, while
 * play follows links found there.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/audio/AVAudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/core/AudioService.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/SoundFiles.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::audio;
using namespace platform::foundation;

// One step of a 16-bit sample on the -1..1 scale (the tests scale by 32768), plus a small margin
// for rounding in the float comparison.
constexpr double kQuantum = 1.0 / 32768 + 1e-6;

// A page calling the audio family over its socket, with all three callback
// names; the answers are read from the socket.
class AudioCallsTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Made before each test; recording and play paths are resolved inside it.
        fs::create_directories(documents());
        session = AVAudioSession::sharedInstance();
    }

    static fs::path documents() { return Home::documents(); }

    std::vector<Dictionary> call(const std::string& method, Dictionary parameters = {}) {
        // The number of messages sent before the call is the index where this call's answers
        // begin; with three already sent, answers from the fourth on are returned.
        size_t before = socket->sent.size();
        sendAsPage(nullptr, method, std::move(parameters), socket);
        auto all = socket->answers();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    std::vector<Dictionary> record(const std::string& path) {
        // Paths are given relative to the documents folder.
        return call("startRecordingAudio", Dictionary{{"filenameWithPath", path}});
    }
    static std::string callbackOf(const Dictionary& answer) { return stringAtKeyPath(answer, "callback", ""); }
    static std::string parameter(const Dictionary& answer, const std::string& key) {
        return stringAtKeyPath(answer, "parameters." + key, "");
    }
    static Dictionary failure(const std::string& description) {
        // The shape of every refusal: callback bad, with only an errorDescription.
        return Dictionary{{"callback", "bad"}, {"parameters", Dictionary{{"errorDescription", description}}}};
    }
    // Plain concatenation matches the answered URL only for names with no characters that need
    // encoding, as the names used with it are.
    static std::string fileURL(const fs::path& path) { return "file://" + path.string(); }
    // Answers as JSON text, so a failed comparison shows them.
    static std::vector<std::string> texts(const std::vector<Dictionary>& answers) {
        std::vector<std::string> written;
        for (const auto& answer : answers) written.push_back(writeJSON(answer));
        return written;
    }

    void toneInput() {
        // Samples are interleaved: index i is frame firstFrame + i / channels on channel i %
        // channels, so with two channels i = 5 is frame firstFrame + 2 on channel 1.
        session->setInputSource([](std::span<float> samples, int channels, double rate, int64_t firstFrame) {
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = sounds::tone(firstFrame + static_cast<int64_t>(i) / channels,
                                          static_cast<int>(i % static_cast<size_t>(channels)), rate);
        });
    }

    std::shared_ptr<FakeWebSocket> socket = FakeWebSocket::create();
    std::shared_ptr<AVAudioSession> session;
};

// What stop answers whenever nothing is recording.
const Dictionary kNotRecording{{"callback", "bad"},
                               {"parameters", Dictionary{{"errorDescription", "recording not active, nothing to stop"}}}};

const Dictionary kSucceeded{{"callback", "ok"}, {"parameters", Dictionary{}}};

// --- recording ---------------------------------------------------------------------------------

TEST_F(AudioCallsTest, StopBeforeAnyStartAndAfterAStopAnswersThatNothingRecords) {
    // A stop with nothing running answers bad, and so does a second stop after a successful one.
    EXPECT_EQ(texts(call("stopRecordingAudio")), texts({kNotRecording}));
    EXPECT_THAT(record("clip.wav"), ::testing::IsEmpty());
    ASSERT_EQ(callbackOf(call("stopRecordingAudio").at(0)), "ok");
    EXPECT_EQ(texts(call("stopRecordingAudio")), texts({kNotRecording}));
}

TEST_F(AudioCallsTest, StartThenStopLeavesTwoChannelsOf16BitLittleEndianPCMAt44100Hz) {
    toneInput();
    EXPECT_THAT(record("recordings/first clip.wav"), ::testing::IsEmpty()) << "a start that works is not answered";
    EXPECT_EQ(session->category(), AVAudioSessionCategoryPlayAndRecord);
    EXPECT_TRUE(session->isActive());
    ASSERT_TRUE(AudioService::instance()->currentRecorder());
    EXPECT_TRUE(AudioService::instance()->currentRecorder()->isMeteringEnabled());
    // 1.5 s at 44100 Hz is 66150 frames, the count checked below.
    advance(Seconds(1.5));

    auto answers = call("stopRecordingAudio");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(callbackOf(answers[0]), "ok");
    fs::path file = documents() / "recordings/first clip.wav";
    std::string url = URL::fileURLWithPath(file.string()).absoluteString();
    // The space in the name is percent-encoded in the answered URL.
    EXPECT_EQ(url, "file://" + (documents() / "recordings/first%20clip.wav").string());
    // Both keys carry the same file URL.
    EXPECT_EQ(answers[0], (Dictionary{{"callback", "ok"},
                                      {"parameters", Dictionary{{"filenameWithPath", url}, {"fileURL", url}}}}));
    // The stop clears the current recorder.
    EXPECT_FALSE(AudioService::instance()->currentRecorder());

    auto read = sounds::readSoundFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->info.channels, 2);
    EXPECT_EQ(read->info.samplerate, 44100);
    EXPECT_EQ(read->sampleFormat(), SF_FORMAT_PCM_16);
    EXPECT_FALSE(read->bigEndianSamples);
    EXPECT_EQ(read->container(), SF_FORMAT_WAV);
    // Exactly 1.5 s, with no frame lost or added at either end; frames 0 and 66149 are compared
    // with the tone.
    ASSERT_EQ(read->info.frames, 66150);
    for (int64_t frame : {int64_t(0), int64_t(12345), int64_t(66149)})
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(read->sample(frame, channel), sounds::tone(frame, channel, 44100), kQuantum);
    // On disk: a RIFF (little-endian) file whose samples are 16-bit little-endian integers.
    std::string bytes = readFile(file);
    ASSERT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    // Finds the data chunk's tag; its samples start 8 bytes on, after the tag and the 4-byte size.
    size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    for (int64_t frame : {int64_t(1), int64_t(100), int64_t(30000)}) {
        for (int channel = 0; channel < 2; ++channel) {
            // Each frame is two channels of two bytes, so frame 100, channel 1 sits at data + 8 +
            // 400 + 2.
            size_t at = data + 8 + static_cast<size_t>(frame * 4 + channel * 2);
            auto low = static_cast<uint8_t>(bytes.at(at));
            auto high = static_cast<uint8_t>(bytes.at(at + 1));
            // Low byte first, read as a signed 16-bit value.
            auto stored = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
            EXPECT_EQ(stored, static_cast<int16_t>(std::lround(read->sample(frame, channel) * 32768)))
                << "frame " << frame << " channel " << channel;
            // Nonzero, so the comparison above is not met by silence.
            EXPECT_NE(stored, 0);
        }
    }
}

TEST_F(AudioCallsTest, ALongRecordingIsOnDiskAsItGoesNotOnlyAtTheStop) {
    toneInput();
    ASSERT_THAT(record("long.wav"), ::testing::IsEmpty());
    // A minute of tone with the recording still open.
    advance(Seconds(60));
    // A minute in, before any stop: the file reads whole, short of at most a second.
    auto read = sounds::readSoundFile(documents() / "long.wav");
    ASSERT_TRUE(read);
    // At least 59 s of frames, 59 × 44100 = 2601900, are readable before the stop.
    EXPECT_GE(read->info.frames, 59 * 44100);
    // The last readable frame already matches the tone.
    EXPECT_NEAR(read->sample(read->info.frames - 1, 0), sounds::tone(read->info.frames - 1, 0, 44100), kQuantum);
    ASSERT_EQ(callbackOf(call("stopRecordingAudio").at(0)), "ok");
    // The stop completes the file to exactly 60 × 44100 = 2646000 frames.
    EXPECT_EQ(sounds::readSoundFile(documents() / "long.wav")->info.frames, 60 * 44100);
}

TEST_F(AudioCallsTest, ARecordingWithoutAKnownExtensionIsACAFOfTheSameSamples) {
    // No tone input here; only the file's format and length are checked.
    ASSERT_THAT(record("voice"), ::testing::IsEmpty());
    advance(Seconds(0.1));
    ASSERT_EQ(callbackOf(call("stopRecordingAudio").at(0)), "ok");
    auto read = sounds::readSoundFile(documents() / "voice");
    ASSERT_TRUE(read);
    // An unknown extension gives a CAF holding the same 16-bit little-endian stereo samples a WAV
    // would.
    EXPECT_EQ(read->container(), SF_FORMAT_CAF);
    EXPECT_EQ(read->sampleFormat(), SF_FORMAT_PCM_16);
    EXPECT_FALSE(read->bigEndianSamples);
    EXPECT_EQ(read->info.channels, 2);
    // 0.1 s at 44100 Hz is 4410 frames.
    EXPECT_EQ(read->info.frames, 4410);
}

TEST_F(AudioCallsTest, StartingWhileRecordingFinishesTheRunningFileFirst) {
    toneInput();
    ASSERT_THAT(record("first.wav"), ::testing::IsEmpty());
    advance(Seconds(1));
    // The second start is made while the first recording is running.
    ASSERT_THAT(record("second.wav"), ::testing::IsEmpty());
    // The first file is whole at once, not only when the process ends.
    auto first = sounds::readSoundFile(documents() / "first.wav");
    ASSERT_TRUE(first);
    // 1 s, 44100 frames, readable right after the second start.
    EXPECT_EQ(first->info.frames, 44100);
    advance(Seconds(0.5));
    auto answers = call("stopRecordingAudio");
    ASSERT_EQ(answers.size(), 1u);
    // The stop answers for the second file only.
    EXPECT_EQ(parameter(answers[0], "fileURL"), fileURL(documents() / "second.wav"));
    auto second = sounds::readSoundFile(documents() / "second.wav");
    ASSERT_TRUE(second);
    // 0.5 s is 22050 frames; the first file is unchanged by it.
    EXPECT_EQ(second->info.frames, 22050);
    EXPECT_EQ(sounds::readSoundFile(documents() / "first.wav")->info.frames, 44100);
}

TEST_F(AudioCallsTest, StartingAgainOnTheSameNameKeepsOnlyTheNewRecording) {
    ASSERT_THAT(record("same.wav"), ::testing::IsEmpty());
    advance(Seconds(1));
    // Recording to the same name again replaces the first second of audio.
    ASSERT_THAT(record("same.wav"), ::testing::IsEmpty());
    advance(Seconds(0.25));
    ASSERT_EQ(callbackOf(call("stopRecordingAudio").at(0)), "ok");
    // Only the 0.25 s after the second start remains: 11025 frames.
    EXPECT_EQ(sounds::readSoundFile(documents() / "same.wav")->info.frames, 11025);
}

TEST_F(AudioCallsTest, SessionErrorsAnswerTheirDomainCodeAndUserInfo) {
    struct Case {
        const char* what;
        bool category;  // else activation
        AudioError error;
        const char* expected;
    };
    // The expected text is the prefix, the error's domain, its code as a number and its user info
    // written as JSON.
    const Case cases[] = {
        {"category refused", true,
         AudioError{"NSOSStatusErrorDomain", fourCharCode("!pri"),
                    Dictionary{{"NSLocalizedDescription", "The audio hardware is in use"}}},
         "audioSessionError: NSOSStatusErrorDomain 561017449 {\"NSLocalizedDescription\":\"The audio hardware is in "
         "use\"}"},
        {"activation refused", false, AudioError{"NSOSStatusErrorDomain", fourCharCode("!pla"), Dictionary{}},
         "audioSessionError: NSOSStatusErrorDomain 561015905 {}"},
        {"activation refused by another domain", false,
         AudioError{"SomeErrorDomain", -50, Dictionary{{"reason", "busy"}}},
         "audioSessionError: SomeErrorDomain -50 {\"reason\":\"busy\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The category error and the activation error are each set on their own, one per case.
        if (c.category) {
            session->setCategoryError(c.error);
        } else {
            session->setActivationError(c.error);
        }
        EXPECT_EQ(texts(record("refused.wav")), texts({failure(c.expected)}));
        // Both errors are cleared so the next case starts with a working session.
        session->setCategoryError(std::nullopt);
        session->setActivationError(std::nullopt);
        // A refused start writes no file and leaves nothing recording.
        EXPECT_FALSE(fs::exists(documents() / "refused.wav"));
        EXPECT_EQ(texts(call("stopRecordingAudio")), texts({kNotRecording}));
    }
}

TEST_F(AudioCallsTest, ASessionErrorLeavesTheRunningRecordingRunning) {
    ASSERT_THAT(record("running.wav"), ::testing::IsEmpty());
    advance(Seconds(0.5));
    // Only the new start's activation fails; the running recorder is untouched.
    session->setActivationError(AudioError{"NSOSStatusErrorDomain", fourCharCode("!pri"), Dictionary{}});
    EXPECT_EQ(callbackOf(record("other.wav").at(0)), "bad");
    advance(Seconds(0.5));
    auto answers = call("stopRecordingAudio");
    ASSERT_EQ(callbackOf(answers.at(0)), "ok");
    EXPECT_EQ(parameter(answers[0], "fileURL"), fileURL(documents() / "running.wav"));
    // Both halves count: 0.5 s before the refused start and 0.5 s after make 44100 frames.
    EXPECT_EQ(sounds::readSoundFile(documents() / "running.wav")->info.frames, 44100);
}

TEST_F(AudioCallsTest, NoInputAnswersNoAudioAndDropsThePreparedRecorderAndItsFile) {
    session->setInputAvailable(false);
    // With no input the start answers this exact description.
    EXPECT_EQ(texts(record("nothing.wav")), texts({failure("No audio available")}));
    // The recorder was prepared and then dropped, and its file with it.
    EXPECT_FALSE(fs::exists(documents() / "nothing.wav"));
    EXPECT_FALSE(AudioService::instance()->currentRecorder());
    advance(Seconds(1));
    EXPECT_EQ(texts(call("stopRecordingAudio")), texts({kNotRecording}));
    // The input back, recording works again.
    session->setInputAvailable(true);
    // Restoring the input is enough for the next start to work.
    EXPECT_THAT(record("something.wav"), ::testing::IsEmpty());
}

TEST_F(AudioCallsTest, NoInputLosesNeitherTheFileAtTheNameNorTheRunningRecording) {
    // A mono 8000 Hz file of 800 frames already sits at the name.
    ASSERT_TRUE(sounds::writeSoundFile(documents() / "kept.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800));
    ASSERT_THAT(record("running.wav"), ::testing::IsEmpty());
    advance(Seconds(0.5));
    session->setInputAvailable(false);
    // Refused for lack of input, yet the existing file keeps its 800 frames.
    EXPECT_EQ(texts(record("kept.wav")), texts({failure("No audio available")}));
    EXPECT_EQ(texts(record("running.wav")), texts({failure("No audio available")}));
    auto kept = sounds::readSoundFile(documents() / "kept.wav");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->info.frames, 800);
    auto running = sounds::readSoundFile(documents() / "running.wav");
    ASSERT_TRUE(running) << "the running recording is finished, not emptied";
    // After the two refused starts the running recording is finished at its 0.5 s, 22050 frames,
    // and nothing records any more.
    EXPECT_EQ(running->info.frames, 22050);
    EXPECT_EQ(texts(call("stopRecordingAudio")), texts({kNotRecording}));
}

TEST_F(AudioCallsTest, ARecorderThatCannotBeMadeAnswersRecorderError) {
    // A file where a folder is needed makes creating the recorder fail.
    writeFile(documents() / "notes.txt", "a file, not a folder");
    auto answers = record("notes.txt/clip.wav");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(callbackOf(answers[0]), "bad");
    std::string path = (documents() / "notes.txt/clip.wav").string();
    // The description names POSIX error 20, with the message and the full path in its user info.
    EXPECT_EQ(parameter(answers[0], "errorDescription"),
              "RecorderError: NSPOSIXErrorDomain 20 {\"NSLocalizedDescription\":\"Not a directory\",\"NSFilePath\":\"" +
                  path + "\"}");
    EXPECT_EQ(texts(call("stopRecordingAudio")), texts({kNotRecording}));
    // The file in the way is left as it was.
    EXPECT_EQ(readFile(documents() / "notes.txt"), "a file, not a folder");
}

TEST_F(AudioCallsTest, RecordingPathsThatLeaveTheDocumentsFolderAreRefused) {
    TempDir outside("kestrane-outside");
    // A link inside documents that points outside, so recording through it must be refused.
    fs::create_symlink(outside.path(), documents() / "linked");
    writeFile(outside / "target.wav", "not yours");
    // Paths that climb out, a link out, an empty path, "." and "/", a missing key (null) and a
    // number.
    for (const Value& path : {Value("../escape.wav"), Value("recordings/../../escape.wav"),
                              Value("linked/clip.wav"), Value(""), Value("."), Value("/"), Value(nullptr), Value(7)}) {
        SCOPED_TRACE(writeJSON(path));
        Dictionary parameters;
        // Null stands for leaving the key out entirely.
        if (!path.is_null()) parameters["filenameWithPath"] = path;
        auto answers = call("startRecordingAudio", parameters);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(callbackOf(answers[0]), "bad");
        EXPECT_THAT(parameter(answers[0], "errorDescription"),
                    ::testing::EndsWith("\": it is not a file inside the documents folder"));
    }
    // The full message for one case, quoting the path as given.
    EXPECT_EQ(parameter(call("startRecordingAudio", Dictionary{{"filenameWithPath", "../escape.wav"}})[0],
                        "errorDescription"),
              "Cannot record to \"../escape.wav\": it is not a file inside the documents folder");
    // Nothing was written outside, and the outside file is unchanged.
    EXPECT_FALSE(fs::exists(documents().parent_path() / "escape.wav"));
    EXPECT_FALSE(fs::exists(outside / "clip.wav"));
    EXPECT_EQ(readFile(outside / "target.wav"), "not yours");
    // Nothing changed: no session set up, nothing recording.
    EXPECT_EQ(session->category(), AVAudioSessionCategorySoloAmbient);
    EXPECT_EQ(texts(call("stopRecordingAudio")), texts({kNotRecording}));
}

TEST_F(AudioCallsTest, ARefusedPathLeavesTheRunningRecordingAlone) {
    ASSERT_THAT(record("keep.wav"), ::testing::IsEmpty());
    advance(Seconds(0.5));
    EXPECT_EQ(callbackOf(record("../escape.wav").at(0)), "bad");
    advance(Seconds(0.5));
    auto answers = call("stopRecordingAudio");
    ASSERT_EQ(callbackOf(answers.at(0)), "ok");
    // The refused start neither stops nor shortens the running one: 1 s in all, 44100 frames.
    EXPECT_EQ(sounds::readSoundFile(documents() / "keep.wav")->info.frames, 44100);
}

TEST_F(AudioCallsTest, ALinkAtTheRecordingsNameIsReplacedNotWrittenThrough) {
    TempDir outside("kestrane-outside");
    writeFile(outside / "target.wav", "not yours");
    // The recording's name is a link to a file outside.
    fs::create_symlink(outside / "target.wav", documents() / "clip.wav");
    ASSERT_THAT(record("clip.wav"), ::testing::IsEmpty());
    advance(Seconds(0.1));
    ASSERT_EQ(callbackOf(call("stopRecordingAudio").at(0)), "ok");
    // The link is replaced by a regular file holding the recording, 4410 frames for 0.1 s.
    EXPECT_FALSE(fs::is_symlink(documents() / "clip.wav"));
    EXPECT_EQ(sounds::readSoundFile(documents() / "clip.wav")->info.frames, 4410);
    // The link's target is not written through.
    EXPECT_EQ(readFile(outside / "target.wav"), "not yours");
}

// --- playing -----------------------------------------------------------------------------------

TEST_F(AudioCallsTest, PlayAnswersAtOnceAndTheLogFollowsTheSound) {
    // 1.5 s of stereo at 44100 Hz: 66150 frames.
    ASSERT_TRUE(sounds::writeSoundFile(documents() / "sounds/bell.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                       66150));
    auto answers = call("play", Dictionary{{"filenameWithPath", "sounds/bell.wav"}});
    // Answered ok before any sound plays.
    EXPECT_EQ(texts(answers), texts({kSucceeded}));
    EXPECT_TRUE(log->contains("Audio play started"));
    ASSERT_EQ(session->playingPlayers().size(), 1u);
    EXPECT_EQ(session->playingPlayers()[0]->url(), URL::fileURLWithPath((documents() / "sounds/bell.wav").string()));
    // At 1.49 s the sound has not finished; the log line appears at exactly 1.5 s, when the player
    // is also gone.
    advance(Seconds(1.49));
    EXPECT_FALSE(log->contains("Audio really played"));
    advance(Seconds(0.01));
    EXPECT_TRUE(log->contains("Audio really played: YES"));
    EXPECT_TRUE(session->playingPlayers().empty());
}

TEST_F(AudioCallsTest, TwoPlaysInQuickSuccessionPlayTogether) {
    // a.wav lasts 1 s (8000 frames at 8000 Hz); b.aiff lasts 0.5 s.
    ASSERT_TRUE(sounds::writeSoundFile(documents() / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000));
    ASSERT_TRUE(sounds::writeSoundFile(documents() / "b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, 4000));
    call("play", Dictionary{{"filenameWithPath", "a.wav"}});
    call("play", Dictionary{{"filenameWithPath", "b.aiff"}});
    // The second play does not stop the first.
    EXPECT_EQ(session->playingPlayers().size(), 2u);
    EXPECT_EQ(log->count("Audio play started"), 2u);
    advance(Seconds(0.5));
    // After 0.5 s only the shorter sound has ended.
    EXPECT_EQ(session->playingPlayers().size(), 1u);
    advance(Seconds(0.5));
    EXPECT_EQ(log->count("Audio really played: YES"), 2u);
}

TEST_F(AudioCallsTest, PlayAnswersSuccessEvenWhenTheSoundCannotPlay) {
    writeFile(documents() / "notes.txt", "no sound here");
    TempDir outside("kestrane-outside");
    ASSERT_TRUE(sounds::writeSoundFile(outside / "secret.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800));
    struct Case {
        const char* path;
        const char* logged;
    };
    // Each failure is logged with its domain and code: a missing file, a text file that is no
    // sound, an empty path naming the documents folder itself, and a path climbing out of it.
    const Case cases[] = {
        {"missing.wav", "Audio failed due to error: Error Domain=NSPOSIXErrorDomain Code=2 "},
        {"notes.txt", "Audio failed due to error: Error Domain=NSOSStatusErrorDomain Code=1954115647 "},
        {"", "Audio failed due to error: Error Domain=NSPOSIXErrorDomain Code=21 "},
        {"../../outside.wav", "Audio failed due to error: Error Domain=NSPOSIXErrorDomain Code=13 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        log->clear();
        auto answers = call("play", Dictionary{{"filenameWithPath", c.path}});
        // Every case still answers ok with empty parameters.
        EXPECT_EQ(texts(answers), texts({kSucceeded}));
        EXPECT_TRUE(log->contains(c.logged)) << ::testing::PrintToString(log->messages());
        EXPECT_FALSE(log->contains("Audio play started"));
        EXPECT_TRUE(session->playingPlayers().empty());
    }
    // Without a path at all, and with one that is no text: the documents folder is no sound either.
    EXPECT_EQ(callbackOf(call("play").at(0)), "ok");
    EXPECT_EQ(callbackOf(call("play", Dictionary{{"filenameWithPath", 3}}).at(0)), "ok");
}

TEST_F(AudioCallsTest, ASoundTheSessionWillNotPlayIsLoggedAsAFailure) {
    ASSERT_TRUE(sounds::writeSoundFile(documents() / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800));
    // The session refuses output, so the player never starts.
    session->setOutputRefused(true);
    EXPECT_EQ(callbackOf(call("play", Dictionary{{"filenameWithPath", "a.wav"}}).at(0)), "ok");
    EXPECT_TRUE(log->contains("Audio fail"));
    EXPECT_FALSE(log->contains("Audio play started"));
    advance(Seconds(1));
    // Nothing started, so no completion is logged either.
    EXPECT_FALSE(log->contains("Audio really played"));
}

TEST_F(AudioCallsTest, PlayFollowsTheDocumentsFoldersOwnLinks) {
    // As the stand-alone package's "Application" entry does.
    TempDir package("kestrane-package");
    ASSERT_TRUE(sounds::writeSoundFile(package / "sounds/tap.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800));
    // The link into another folder is followed when playing, though the same kind of link is
    // refused for recording.
    fs::create_symlink(package.path(), documents() / "Application");
    EXPECT_EQ(callbackOf(call("play", Dictionary{{"filenameWithPath", "Application/sounds/tap.wav"}}).at(0)), "ok");
    EXPECT_TRUE(log->contains("Audio play started"));
}

TEST_F(AudioCallsTest, ARecordingPlaysBackForItsLength) {
    ASSERT_THAT(record("loop.wav"), ::testing::IsEmpty());
    advance(Seconds(2));
    ASSERT_EQ(callbackOf(call("stopRecordingAudio").at(0)), "ok");
    call("play", Dictionary{{"filenameWithPath", "loop.wav"}});
    ASSERT_EQ(session->playingPlayers().size(), 1u);
    // A 2 s recording plays for exactly 2 s.
    EXPECT_DOUBLE_EQ(session->playingPlayers()[0]->duration(), 2.0);
    advance(Seconds(2));
    EXPECT_TRUE(log->contains("Audio really played: YES"));
}

// --- priming -----------------------------------------------------------------------------------

TEST_F(AudioCallsTest, PrimingPlaysTheBundlesSilentSound) {
    BundleFixture bundle;
    // The installed bundle supplies the silent empty.aiff resource.
    bundle.install();
    ASSERT_TRUE(Bundle::main()->pathForResource("empty", "aiff")) << "the runtime's resources carry it";
    EXPECT_EQ(texts(call("primeAudioPlayer")), texts({kSucceeded}));
    EXPECT_TRUE(log->contains("empty.aiff played, audioservice is ready"));
    ASSERT_EQ(session->playingPlayers().size(), 1u);
    auto silence = sounds::readSoundFile(*Bundle::main()->pathForResource("empty", "aiff"));
    ASSERT_TRUE(silence);
    // Every sample of the priming sound is zero.
    for (float sample : silence->samples) ASSERT_EQ(sample, 0.0f);
    advance(Seconds(1));
    // After 1 s the silent sound has finished and no player remains.
    EXPECT_TRUE(log->contains("Audio really played: YES"));
    EXPECT_TRUE(session->playingPlayers().empty());
}

TEST_F(AudioCallsTest, PrimingWithoutTheSilentSoundOrWithoutOutputIsLogged) {
    BundleFixture bundle;
    bundle.install();
    // Refused output is the first of three failures, and each adds one log line.
    session->setOutputRefused(true);
    EXPECT_EQ(callbackOf(call("primeAudioPlayer").at(0)), "ok");
    EXPECT_EQ(log->count("Failed to play empty sound!"), 1u);
    session->setOutputRefused(false);

    // Next the resource is missing.
    fs::remove(bundle.path() / "empty.aiff");
    EXPECT_EQ(callbackOf(call("primeAudioPlayer").at(0)), "ok");
    EXPECT_EQ(log->count("Failed to play empty sound!"), 2u);
    // Then it is present but not a sound file.
    writeFile(bundle.path() / "empty.aiff", "damaged");
    EXPECT_EQ(callbackOf(call("primeAudioPlayer").at(0)), "ok");
    EXPECT_EQ(log->count("Failed to play empty sound!"), 3u);
    // None of the failures logs the ready line.
    EXPECT_FALSE(log->contains("audioservice is ready"));
}

}  // namespace
}  // namespace kestrane::test
