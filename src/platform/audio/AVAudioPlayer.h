#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/audio/AudioError.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"

namespace platform::audio {

class AVAudioPlayer;

// Told when a player has played to its end (held weakly by the player).
class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(const std::shared_ptr<AVAudioPlayer>& player, bool successfully) {
        (void)player;
        (void)successfully;
    }
};

// Plays one sound file (any format libsndfile reads: WAV, AIFF, CAF, FLAC, ...).
// The file is read whole when the player is made, as the platform reads it into
// memory: its format and its duration (the frames that decode, divided by the
// sample rate) come from the samples, so a damaged file is found there. Nothing
// is heard; a playing player ends after the rest of its duration on the run
// loop's clock and tells its delegate. While it plays it holds itself (through
// its end timer), so a caller may let it go at once. Main thread only.
class AVAudioPlayer : public std::enable_shared_from_this<AVAudioPlayer> {
public:
    // A player for the file, or none with `error` filled: a file that cannot be
    // opened (POSIX domain, errno), or that holds no audio read here ("typ?").
    static std::shared_ptr<AVAudioPlayer> initWithContentsOfURL(const foundation::URL& url, AudioError* error);

    const foundation::URL& url() const { return url_; }
    double duration() const;
    int numberOfChannels() const { return channels_; }
    double sampleRate() const { return sampleRate_; }
    int64_t frameCount() const { return frames_; }
    // The file's container and sample format as libsndfile names them (SF_FORMAT_*).
    int fileFormat() const { return format_; }

    void setDelegate(std::weak_ptr<AVAudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AVAudioPlayerDelegate> delegate() const { return delegate_.lock(); }

    bool prepareToPlay() { return true; }
    // Starts (or resumes) playing; false when the session will not play (the
    // record-only category, or an output it refuses).
    bool play();
    // Keeps the position; no delegate call.
    void pause();
    // Back to the start; no delegate call.
    void stop();
    bool isPlaying() const { return endTimer_ != 0; }
    // Seconds played, on the run loop's clock.
    double currentTime() const;

private:
    explicit AVAudioPlayer(foundation::URL url) : url_(std::move(url)) {}
    void finish();

    foundation::URL url_;
    int64_t frames_ = 0;
    double sampleRate_ = 0;
    int channels_ = 0;
    int format_ = 0;
    std::weak_ptr<AVAudioPlayerDelegate> delegate_;
    foundation::RunLoop::TimerId endTimer_ = 0;
    foundation::TimePoint startedAt_{};
    foundation::TimePoint playedBefore_{};
};

}  // namespace platform::audio
