#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioError.h"
#include "platform/audio/SoundFile.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"

namespace platform::audio {

class AVAudioRecorder;

// Keys of a recorder's settings.
inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
inline constexpr const char* AVLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";
inline constexpr const char* AVLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
// Linear PCM, the one format the recorder writes.
inline constexpr int32_t kAudioFormatLinearPCM = fourCharCode("lpcm");

// Told when a recording has been stopped (held weakly by the recorder).
class AVAudioRecorderDelegate {
public:
    virtual ~AVAudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(const std::shared_ptr<AVAudioRecorder>& recorder, bool successfully) {
        (void)recorder;
        (void)successfully;
    }
};

// Records the session's input into a file as linear PCM (libsndfile). The
// container follows the file's extension: ".wav"/".wave" WAV, ".aif"/".aiff"/
// ".aifc" AIFF, anything else CAF. Samples are taken from the session's sample
// source as the run loop's clock passes: the frames of the time recorded are
// written every `kWriteInterval` while recording, when meters are updated, at a
// pause and at the stop, so a recording of one second on the manual clock
// holds exactly one second of frames. The header is brought up to date with
// each write: the file on disk is always a whole recording of what was written
// so far, and a process that dies keeps all but the last moments. Main thread
// only.
class AVAudioRecorder : public std::enable_shared_from_this<AVAudioRecorder> {
public:
    // How often a running recording writes what it took, on the run loop's clock.
    static constexpr double kWriteInterval = 0.5;

    // Settings: AVFormatIDKey (kAudioFormatLinearPCM; missing means it),
    // AVSampleRateKey (1 to 384000 Hz, missing 44100), AVNumberOfChannelsKey
    // (1 to 32, missing 1), AVLinearPCMBitDepthKey (8, 16, 24 or 32; with
    // AVLinearPCMIsFloatKey 32 or 64; missing 16), AVLinearPCMIsBigEndianKey.
    // The file is made (emptied when it exists) here, never through a link
    // at its own name. None with `error` filled for a URL that is not a file,
    // settings it cannot write ("fmt?"), or a file that cannot be made
    // (POSIX domain, errno).
    static std::shared_ptr<AVAudioRecorder> initWithURL(const foundation::URL& url,
                                                        const foundation::Dictionary& settings, AudioError* error);
    // A recording still running is finished as by `stop` (without the delegate).
    ~AVAudioRecorder();

    const foundation::URL& url() const { return url_; }
    const foundation::Dictionary& settings() const { return settings_; }

    void setDelegate(std::weak_ptr<AVAudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AVAudioRecorderDelegate> delegate() const { return delegate_.lock(); }

    // Makes the file ready (again, empty, after a stop); false when it cannot be made.
    bool prepareToRecord();
    // Starts or resumes; false when the session's category does not record or
    // there is no input, or the file cannot be made.
    bool record();
    void pause();
    // Writes what is due, finishes the file (its header written) and tells the delegate.
    void stop();
    bool isRecording() const { return recording_; }
    // Seconds recorded so far, on the run loop's clock.
    double currentTime() const;
    // Frames written to the file so far.
    int64_t framesWritten() const { return written_; }
    // Removes the file; only while not recording.
    bool deleteRecording();

    bool isMeteringEnabled() const { return metering_; }
    void setMeteringEnabled(bool enabled) { metering_ = enabled; }
    // Writes what is due; the powers below then describe the frames taken
    // since the last update (measured while metering is on). Does nothing
    // without metering.
    void updateMeters();
    // Decibels full scale, -160 for silence.
    float peakPowerForChannel(int channel) const;
    float averagePowerForChannel(int channel) const;

private:
    explicit AVAudioRecorder(foundation::URL url) : url_(std::move(url)) {}
    bool openFile(AudioError* error);
    int64_t framesDue() const;
    // Takes the due frames from the input and writes them, measuring them while metering is on.
    void takeInput();
    // Takes the input and brings the file's header up to the frames written.
    void writeDue();
    void scheduleWrites();
    void cancelWrites();
    void finishFile(bool tellDelegate);

    foundation::URL url_;
    foundation::Dictionary settings_;
    SF_INFO info_{};
    SoundFile file_;
    std::weak_ptr<AVAudioRecorderDelegate> delegate_;
    bool recording_ = false;
    bool writeFailed_ = false;
    foundation::TimePoint startedAt_{};
    int64_t framesBefore_ = 0;  // frames of the parts before the last pause
    int64_t written_ = 0;
    foundation::RunLoop::TimerId writeTimer_ = 0;
    bool metering_ = false;
    // What the frames taken since the last meter update measured.
    std::vector<double> takenPeak_;
    std::vector<double> takenSquares_;
    int64_t takenFrames_ = 0;
    std::vector<float> peak_;
    std::vector<float> average_;
};

}  // namespace platform::audio
