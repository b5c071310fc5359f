#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioError.h"

namespace platform::audio {

class AVAudioPlayer;

inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
inline constexpr const char* AVAudioSessionCategoryMultiRoute = "AVAudioSessionCategoryMultiRoute";

// The process's audio session: its category, whether it is active, and the
// audio hardware behind it. There is no sound card here: the input is a sample
// source (silence unless one is set) and the output plays nothing, yet players
// and recorders keep the platform's timing on the run loop's clock. The
// device's refusals (a category or an activation error, no input, an output
// that will not start) are set by tests. Main thread only.
class AVAudioSession {
public:
    // Fills `interleaved` (frames x channels samples in -1..1) with the input's
    // next frames; `firstFrame` counts the frames the recording asked for before.
    using SampleSource =
        std::function<void(std::span<float> interleaved, int channels, double sampleRate, int64_t firstFrame)>;

    static std::shared_ptr<AVAudioSession> sharedInstance();

    // Solo ambient until set.
    const std::string& category() const { return category_; }
    // False with `error` filled for a name that is no category, or while a
    // category error is set; the category stays then.
    bool setCategory(const std::string& category, AudioError* error);
    bool isActive() const { return active_; }
    // False with `error` filled while an activation error is set.
    bool setActive(bool active, AudioError* error);
    // Whether the category lets a recorder record, and a player play.
    bool categoryAllowsRecording() const;
    bool categoryAllowsPlayback() const;

    bool isInputAvailable() const { return inputAvailable_; }

    // The input's samples, silence without a source.
    void readInput(std::span<float> interleaved, int channels, double sampleRate, int64_t firstFrame) const;

    // Players now playing, in the order they started (each holds itself until it ends).
    std::vector<std::shared_ptr<AVAudioPlayer>> playingPlayers() const;

    // --- the device, as tests set it ---
    // Every later `setCategory` fails with this error until it is cleared.
    void setCategoryError(std::optional<AudioError> error) { categoryError_ = std::move(error); }
    // Every later `setActive` fails with this error until it is cleared.
    void setActivationError(std::optional<AudioError> error) { activationError_ = std::move(error); }
    void setInputAvailable(bool available) { inputAvailable_ = available; }
    // The microphone; none is silence.
    void setInputSource(SampleSource source) { inputSource_ = std::move(source); }
    // While set, players do not start (the output is taken by another session).
    void setOutputRefused(bool refused) { outputRefused_ = refused; }
    bool isOutputRefused() const { return outputRefused_; }

    // Called by players.
    void playerStarted(const std::shared_ptr<AVAudioPlayer>& player);
    void playerEnded(const AVAudioPlayer* player);

private:
    std::string category_ = AVAudioSessionCategorySoloAmbient;
    bool active_ = false;
    bool inputAvailable_ = true;
    bool outputRefused_ = false;
    std::optional<AudioError> categoryError_;
    std::optional<AudioError> activationError_;
    SampleSource inputSource_;
    std::vector<std::weak_ptr<AVAudioPlayer>> playing_;
};

}  // namespace platform::audio
