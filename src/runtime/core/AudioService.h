#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/audio/AVAudioPlayer.h"
#include "platform/audio/AVAudioRecorder.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"

namespace kestrane {

// Plays the pages' sound files and records the microphone into a file. Each
// sound plays on a player of its own, which holds itself until it ends, so
// several may play at once; one recorder records at a time. Paths are relative
// to the documents folder: a sound is read through SafePath's join (links the
// documents folder holds, such as the stand-alone "Application", are
// followed), a recording is written only where SafePath::confined allows,
// never through a link. Main thread only.
class AudioService : public platform::audio::AVAudioPlayerDelegate,
                     public platform::audio::AVAudioRecorderDelegate,
                     public std::enable_shared_from_this<AudioService> {
public:
    using Callback = std::function<void(const platform::foundation::Dictionary&)>;

    static constexpr const char* kNotRecordingMessage = "recording not active, nothing to stop";
    static constexpr const char* kNoInputMessage = "No audio available";

    static std::shared_ptr<AudioService> instance();

    // The settings every recording uses: linear PCM, 44100 Hz, 2 channels,
    // 16-bit little-endian integers.
    static platform::foundation::Dictionary recordingSettings();

    // Plays documents folder + `path`; failures are only logged.
    void play(const std::string& path);
    // Plays the bundle's silent "empty.aiff" once, so the first real sound starts at once.
    void primeAudioPlayer();

    // Records to documents folder + `path` (missing folders are made). A path
    // that is not a file inside the documents folder is refused through
    // `failure` before anything changes. Nothing is answered when the
    // recording starts.
    void startRecordingAudioToFilePath(const std::string& path, const Callback& failure);
    // A recording already running is stopped and its file finished first.
    void startRecordingAudioToURL(const platform::foundation::URL& url, const Callback& failure);
    // Success {"filenameWithPath", "fileURL"}: both the recorded file's URL text.
    void stopRecordingAudiowithSuccessCallback(const Callback& success, const Callback& failure);

    const std::shared_ptr<platform::audio::AVAudioRecorder>& currentRecorder() const { return currentRecorder_; }

    void audioPlayerDidFinishPlaying(const std::shared_ptr<platform::audio::AVAudioPlayer>& player,
                                     bool successfully) override;

private:
    // Starts `player` with this service as its delegate; false when it would not start.
    bool start(const std::shared_ptr<platform::audio::AVAudioPlayer>& player);

    std::shared_ptr<platform::audio::AVAudioRecorder> currentRecorder_;
};

}  // namespace kestrane
