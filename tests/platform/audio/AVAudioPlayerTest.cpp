/*
 * Checks the audio player against sound files written into a temporary folder and timed by the run
 * loop's clock, which advance() and runUntilIdle() move forward. Each test builds files with
 * sounds::writeSoundFile, opens them through a file URL, and then drives play, pause and stop.
 * FinishRecorder stands in for the delegate and logs every finish callback. The checks cover
 * reading format and duration, error reporting for files that cannot play, the player keeping
 * itself alive while it plays, several players at once, and the shared session's power to refuse
 * playback.
 */
#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>

#include "platform/audio/AVAudioPlayer.h"
#include "platform/audio/AVAudioSession.h"
#include "support/RuntimeTest.h"
#include "support/SoundFiles.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::audio;
using namespace platform::foundation;

// Logs each finish callback as a raw player address plus its success flag, in call order. Because
// it keeps no shared_ptr, tests can compare identity and order without keeping a finished player
// alive.
class FinishRecorder : public AVAudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(const std::shared_ptr<AVAudioPlayer>& player, bool successfully) override {
        finished.push_back({player.get(), successfully});
    }
    std::vector<std::pair<const AVAudioPlayer*, bool>> finished;
};

class AVAudioPlayerTest : public RuntimeTest {
protected:
    // A failed write is flagged by EXPECT_TRUE, but the path is still returned, so the test goes
    // on and fails later at the open.
    fs::path sound(const std::string& name, int format, int rate, int channels, int64_t frames) {
        fs::path path = folder / name;
        EXPECT_TRUE(sounds::writeSoundFile(path, format, rate, channels, frames));
        return path;
    }
    std::shared_ptr<AVAudioPlayer> player(const fs::path& path, AudioError* error = nullptr) {
        return AVAudioPlayer::initWithContentsOfURL(URL::fileURLWithPath(path.string()), error);
    }

    TempDir folder;
    std::shared_ptr<FinishRecorder> delegate = std::make_shared<FinishRecorder>();
};

TEST_F(AVAudioPlayerTest, ReadsTheFormatAndDurationOfRealFiles) {
    struct Case {
        const char* name;
        int format;
        int rate;
        int channels;
        int64_t frames;
    };
    // Expected duration is frames / rate: 88200 / 44100 = 2.0 s, 11025 / 22050 = 0.5 s, 12000 /
    // 48000 = 0.25 s, 4000 / 8000 = 0.5 s. The zero-frame WAV must still open and report a
    // duration of 0.
    const Case cases[] = {
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 88200},
        {"mono.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 1, 11025},
        {"float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, 12000},
        {"lossless.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 4000},
        {"empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioError error;
        auto made = player(sound(c.name, c.format, c.rate, c.channels, c.frames), &error);
        ASSERT_TRUE(made) << error.debugDescription();
        EXPECT_EQ(made->frameCount(), c.frames);
        EXPECT_DOUBLE_EQ(made->duration(), static_cast<double>(c.frames) / c.rate);
        EXPECT_EQ(made->numberOfChannels(), c.channels);
        EXPECT_EQ(made->sampleRate(), c.rate);
        // Only the container bits under SF_FORMAT_TYPEMASK are compared, so the sample encoding
        // the player reports is left unchecked.
        EXPECT_EQ(made->fileFormat() & SF_FORMAT_TYPEMASK, c.format & SF_FORMAT_TYPEMASK);
        EXPECT_FALSE(made->isPlaying());
    }
}

TEST_F(AVAudioPlayerTest, FilesThatDoNotPlayAreErrors) {
    writeFile(folder / "notes.txt", "plain text, no sound");
    fs::create_directories(folder / "a folder.wav");
    sounds::writeSoundFile(folder / "whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800);
    std::string whole = readFile(folder / "whole.wav");
    // Keeps only the first 20 bytes of a valid WAV, which is too short to hold its header; this
    // must be reported as an unsupported file type and not as a POSIX error.
    writeFile(folder / "header only.wav", whole.substr(0, 20));
    struct Case {
        const char* name;
        std::string domain;
        int64_t code;
    };
    const Case cases[] = {
        {"missing.wav", AudioError::kPOSIXDomain, ENOENT},
        {"a folder.wav", AudioError::kPOSIXDomain, EISDIR},
        {"notes.txt", AudioError::kOSStatusDomain, AudioError::kUnsupportedFileType},
        {"header only.wav", AudioError::kOSStatusDomain, AudioError::kUnsupportedFileType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioError error;
        EXPECT_FALSE(player(folder / c.name, &error));
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.localizedDescription().empty());
        EXPECT_THAT(error.debugDescription(), ::testing::StartsWith("Error Domain=" + c.domain + " Code="));
    }
    AudioError error;
    // A URL that is not a file URL is turned away with kUnsupportedFileType; only the code is
    // checked here, not the domain.
    EXPECT_FALSE(AVAudioPlayer::initWithContentsOfURL(*URL::URLWithString("http://127.0.0.1/a.wav"), &error));
    EXPECT_EQ(error.code, AudioError::kUnsupportedFileType);
}

TEST_F(AVAudioPlayerTest, AFileCutShortPlaysWhatItHolds) {
    // The header promises a second; only a tenth of it is there.
    sounds::writeSoundFile(folder / "whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000);
    std::string whole = readFile(folder / "whole.wav");
    // 44 header bytes plus 800 mono 16-bit frames at 2 bytes each gives 1644 bytes. The player
    // counts the frames that are really present, so 800 / 8000 = 0.1 s, not the full second the
    // header promises.
    writeFile(folder / "cut.wav", whole.substr(0, 44 + 800 * 2));
    auto made = player(folder / "cut.wav");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->frameCount(), 800);
    EXPECT_DOUBLE_EQ(made->duration(), 0.1);
}

// 88200 frames at 44100 Hz lasts 2 s. The test's own shared_ptr goes away at the end of the block,
// so from then on only the weak pointer can see whether the player is still held by someone else,
// such as the session's list of playing players.
TEST_F(AVAudioPlayerTest, PlaysForItsDurationOnTheRunLoopClockAndHoldsItselfMeanwhile) {
    std::weak_ptr<AVAudioPlayer> weak;
    const AVAudioPlayer* address = nullptr;
    {
        auto made = player(sound("two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 88200));
        ASSERT_TRUE(made);
        made->setDelegate(delegate);
        ASSERT_TRUE(made->play());
        weak = made;
        address = made.get();
    }
    auto session = AVAudioSession::sharedInstance();
    ASSERT_EQ(session->playingPlayers().size(), 1u);
    advance(Seconds(1.5));
    auto playing = weak.lock();
    ASSERT_TRUE(playing) << "a playing player lives on without its maker";
    EXPECT_TRUE(playing->isPlaying());
    EXPECT_DOUBLE_EQ(playing->currentTime(), 1.5);
    // Drops the test's temporary hold so that, once playback finishes, expiry shows that the
    // player's own hold was released.
    playing.reset();
    EXPECT_TRUE(delegate->finished.empty());

    advance(Seconds(0.5));
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_EQ(delegate->finished[0].first, address);
    EXPECT_TRUE(delegate->finished[0].second);
    EXPECT_TRUE(session->playingPlayers().empty());
    EXPECT_TRUE(weak.expired()) << "a finished player is let go";
}

// At 8000 Hz the first file lasts 1 s and the second 2 s. The session lists players in the order
// they started, and finish callbacks arrive in the order the players end.
TEST_F(AVAudioPlayerTest, PlayersPlayTogether) {
    auto first = player(sound("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000));
    auto second = player(sound("b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 16000));
    first->setDelegate(delegate);
    second->setDelegate(delegate);
    ASSERT_TRUE(first->play());
    ASSERT_TRUE(second->play());
    EXPECT_EQ(AVAudioSession::sharedInstance()->playingPlayers(),
              (std::vector<std::shared_ptr<AVAudioPlayer>>{first, second}));
    advance(Seconds(1));
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    advance(Seconds(1));
    ASSERT_EQ(delegate->finished.size(), 2u);
    EXPECT_EQ(delegate->finished[0].first, first.get());
    EXPECT_EQ(delegate->finished[1].first, second.get());
}

// 16000 frames at 8000 Hz is 2 s. Pausing at 0.5 s leaves 1.5 s, so nothing finishes after 1.4 s
// more, and the callback fires at exactly 1.5 s, after which currentTime is back at 0.
TEST_F(AVAudioPlayerTest, PauseKeepsThePlaceAndStopGoesBackWithoutTellingTheDelegate) {
    auto made = player(sound("two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 16000));
    made->setDelegate(delegate);
    ASSERT_TRUE(made->play());
    advance(Seconds(0.5));
    made->pause();
    EXPECT_FALSE(made->isPlaying());
    advance(Seconds(10));
    EXPECT_TRUE(delegate->finished.empty());
    EXPECT_DOUBLE_EQ(made->currentTime(), 0.5);

    ASSERT_TRUE(made->play());
    advance(Seconds(1.4));
    EXPECT_TRUE(delegate->finished.empty());
    advance(Seconds(0.1));
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_DOUBLE_EQ(made->currentTime(), 0);

    ASSERT_TRUE(made->play());
    advance(Seconds(1));
    // stop rewinds to 0 and sends no callback, so the count stays at the single earlier finish
    // even 5 s later, and the session no longer lists the player.
    made->stop();
    EXPECT_DOUBLE_EQ(made->currentTime(), 0);
    advance(Seconds(5));
    EXPECT_EQ(delegate->finished.size(), 1u);
    EXPECT_TRUE(AVAudioSession::sharedInstance()->playingPlayers().empty());
}

// play still returns true for zero frames. The finish callback is queued on the run loop, not
// called from inside play, and runUntilIdle delivers it.
TEST_F(AVAudioPlayerTest, AnEmptySoundEndsOnTheNextTurn) {
    auto made = player(sound("empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0));
    made->setDelegate(delegate);
    ASSERT_TRUE(made->play());
    EXPECT_TRUE(delegate->finished.empty()) << "never during the call that started it";
    runUntilIdle();
    EXPECT_EQ(delegate->finished.size(), 1u);
}

// play is refused while output is refused, and also under the Record category; switching to
// PlayAndRecord lets the same player start.
TEST_F(AVAudioPlayerTest, TheSessionDecidesWhetherAPlayerStarts) {
    auto made = player(sound("a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800));
    auto session = AVAudioSession::sharedInstance();
    session->setOutputRefused(true);
    EXPECT_FALSE(made->play());
    session->setOutputRefused(false);
    ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryRecord, nullptr));
    EXPECT_FALSE(made->play()) << "a record-only session plays nothing";
    EXPECT_FALSE(made->isPlaying());
    ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryPlayAndRecord, nullptr));
    EXPECT_TRUE(made->play());
}

}  // namespace
}  // namespace kestrane::test
