/*
 * Holds the process's audio category, whether it is active, an optional input sample source and a
 * weak list of playing players. `setCategory` and `setActive` are refused while a test has set an
 * error, and the category changes only on success. The recorder reads the category's recording
 * permission and pulls samples through `readInput`. Players add themselves when they start and
 * remove themselves when they end, and entries whose player has gone are dropped.
 */
#include "platform/audio/AVAudioSession.h"

#include <algorithm>
#include <array>

#include "platform/foundation/Instances.h"

namespace platform::audio {

using namespace foundation;

namespace {

// The only names `setCategory` accepts; `std::find` compares each one to the given string.
constexpr std::array kCategories{AVAudioSessionCategoryAmbient,   AVAudioSessionCategorySoloAmbient,
                                 AVAudioSessionCategoryPlayback,  AVAudioSessionCategoryRecord,
                                 AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryMultiRoute};

}  // namespace

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() { return Instances::get<AVAudioSession>(); }

bool AVAudioSession::setCategory(const std::string& category, AudioError* error) {
    // A set category error wins even over a valid name.
    std::optional<AudioError> refusal = categoryError_;
    if (!refusal && std::find(kCategories.begin(), kCategories.end(), category) == kCategories.end()) {
        refusal = AudioError::osStatus(AudioError::kSessionBadCategory, "Unknown audio session category " + category);
    }
    if (refusal) {
        if (error) *error = *refusal;
        return false;
    }
    category_ = category;
    return true;
}

bool AVAudioSession::setActive(bool active, AudioError* error) {
    // The error refuses deactivation as well as activation.
    if (activationError_) {
        if (error) *error = *activationError_;
        return false;
    }
    active_ = active;
    return true;
}

bool AVAudioSession::categoryAllowsRecording() const {
    return category_ == AVAudioSessionCategoryRecord || category_ == AVAudioSessionCategoryPlayAndRecord ||
           category_ == AVAudioSessionCategoryMultiRoute;
}

// Every category except Record lets players play.
bool AVAudioSession::categoryAllowsPlayback() const { return category_ != AVAudioSessionCategoryRecord; }

void AVAudioSession::readInput(std::span<float> interleaved, int channels, double sampleRate,
                               int64_t firstFrame) const {
    if (inputSource_) {
        inputSource_(interleaved, channels, sampleRate, firstFrame);
    } else {
        std::fill(interleaved.begin(), interleaved.end(), 0.0f);
    }
}

std::vector<std::shared_ptr<AVAudioPlayer>> AVAudioSession::playingPlayers() const {
    std::vector<std::shared_ptr<AVAudioPlayer>> players;
    // Players that have already gone are skipped.
    for (const auto& weak : playing_)
        if (auto player = weak.lock()) players.push_back(std::move(player));
    return players;
}

void AVAudioSession::playerStarted(const std::shared_ptr<AVAudioPlayer>& player) {
    // Removing the player first keeps one entry per player and moves a restarted player to the
    // end.
    playerEnded(player.get());
    playing_.push_back(player);
}

void AVAudioSession::playerEnded(const AVAudioPlayer* player) {
    std::erase_if(playing_, [player](const std::weak_ptr<AVAudioPlayer>& weak) {
        auto held = weak.lock();
        // Expired entries are dropped along the way.
        return !held || held.get() == player;
    });
}

}  // namespace platform::audio
