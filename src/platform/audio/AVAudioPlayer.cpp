/*
 * Stands in for playback of a sound file without producing sound. Opening decodes the file once to
 * count its frames, and playing is then an end timer on the main run loop. `play` schedules that
 * timer for the rest of the duration, `pause` banks the elapsed time and cancels it, and `stop`
 * also rewinds. When the timer fires, `finish` rewinds and notifies the session and the delegate.
 * A nonzero `endTimer_` means playing, so each path that ends play clears it.
 */
#include "platform/audio/AVAudioPlayer.h"

#include <vector>

#include "platform/audio/AVAudioSession.h"
#include "platform/audio/SoundFile.h"

namespace platform::audio {

using namespace foundation;

namespace {

// Frames decoded per read; the buffer below holds this many frames for every channel.
constexpr sf_count_t kChunkFrames = 4096;

// The time the frames take, rounded up, so a sound never ends before its last frame.
TimePoint playingTime(int64_t frames, double sampleRate) {
    // A zero, negative or NaN rate gives a zero length rather than a division by zero.
    if (!(sampleRate > 0)) return TimePoint{};
    auto rate = static_cast<__int128>(sampleRate);
    // Ceiling division in nanoseconds; __int128 keeps frames × 10^9 from overflowing. For example,
    // 1 frame at 44100 Hz gives 10^9/44100 ≈ 22675.7, rounded up to 22676 ns. The rate is
    // truncated to an integer first.
    return TimePoint(static_cast<int64_t>((static_cast<__int128>(frames) * 1'000'000'000 + rate - 1) / rate));
}

}  // namespace

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL(const URL& url, AudioError* error) {
    if (!url.isFileURL()) {
        if (error) *error = AudioError::osStatus(AudioError::kUnsupportedFileType, "Only file URLs can be played");
        return nullptr;
    }
    SF_INFO info{};
    SoundFile file = openSoundFileForReading(url.path(), info, error);
    if (!file) return nullptr;
    // The whole file is decoded: what counts is what plays, not what the header claims.
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(info.channels));
    int64_t frames = 0;
    for (;;) {
        sf_count_t read = soundLibrary().sf_readf_float(file.get(), chunk.data(), kChunkFrames);
        // Zero marks the end; a read error also ends the loop and is caught just below.
        if (read <= 0) break;
        frames += read;
    }
    if (soundLibrary().sf_error(file.get()) != SF_ERR_NO_ERROR) {
        if (error) {
            *error = AudioError::osStatus(AudioError::kUnsupportedFileType,
                                          std::string("The audio file is damaged: ") +
                                              soundLibrary().sf_strerror(file.get()));
        }
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<AVAudioPlayer> player(new AVAudioPlayer(url));
    player->frames_ = frames;
    player->sampleRate_ = info.samplerate;
    player->channels_ = info.channels;
    player->format_ = info.format;
    return player;
}

// For example, 88200 frames at 44100 Hz give 2.0 seconds.
double AVAudioPlayer::duration() const { return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0; }

bool AVAudioPlayer::play() {
    if (isPlaying()) return true;
    auto session = AVAudioSession::sharedInstance();
    if (session->isOutputRefused() || !session->categoryAllowsPlayback()) return false;
    TimePoint length = playingTime(frames_, sampleRate_);
    // A position at or past the end restarts from zero, so the end timer is never set in the past.
    if (playedBefore_ >= length) playedBefore_ = TimePoint{};
    auto& loop = RunLoop::main();
    startedAt_ = loop.now();
    // The timer's hold keeps a playing player alive until it ends.
    endTimer_ = loop.postAt(startedAt_ + (length - playedBefore_), [self = shared_from_this()] { self->finish(); });
    // `endTimer_` is already set here, so the session sees a player that reports playing.
    session->playerStarted(shared_from_this());
    return true;
}

void AVAudioPlayer::pause() {
    if (!isPlaying()) return;
    // Banks the time since the last start, so a later `play` schedules only the remainder.
    playedBefore_ += RunLoop::main().now() - startedAt_;
    RunLoop::main().cancel(endTimer_);
    endTimer_ = 0;
    AVAudioSession::sharedInstance()->playerEnded(this);
}

void AVAudioPlayer::stop() {
    pause();
    playedBefore_ = TimePoint{};
}

double AVAudioPlayer::currentTime() const {
    TimePoint played = playedBefore_;
    if (isPlaying()) played += RunLoop::main().now() - startedAt_;
    return std::chrono::duration_cast<Seconds>(played).count();
}

void AVAudioPlayer::finish() {
    // Cleared before the delegate runs, so the player reports not playing and the delegate may
    // call `play` again.
    endTimer_ = 0;
    playedBefore_ = TimePoint{};
    // Keeps a strong pointer to hand to the delegate.
    auto self = shared_from_this();
    AVAudioSession::sharedInstance()->playerEnded(this);
    if (auto delegate = delegate_.lock()) delegate->audioPlayerDidFinishPlaying(self, true);
}

}  // namespace platform::audio
