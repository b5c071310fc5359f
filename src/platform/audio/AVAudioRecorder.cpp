/*
 * Turns a URL and a settings dictionary into a libsndfile write format, creates the file, then
 * writes input frames at the pace of the run loop's clock. `initWithURL` checks the URL, rate,
 * channel count and format, then `openFile` creates the file and resets the counters. `record`
 * sets `startedAt_` and starts a repeating timer whose `writeDue` calls `takeInput`. `takeInput`
 * works out from the elapsed time how many frames are due, pulls them from the session in chunks,
 * writes them and adds them to the meter sums. `pause` folds what was written into
 * `framesBefore_`, `stop` writes the rest, closes the file and tells the delegate, and
 * `updateMeters` turns the sums into decibels and clears them.
 */
#include "platform/audio/AVAudioRecorder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include "platform/audio/AVAudioSession.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace platform::audio {

using namespace foundation;

namespace {

// Largest read and write in `takeInput`: 10,000 due frames go as 4096, 4096 and 1808, so the
// buffer never holds more than 4096 × channels samples.
constexpr int64_t kRecordChunkFrames = 4096;
// Floor for every power reading; 20·log10 reaches it at an amplitude of 10^-8.
constexpr float kSilencePower = -160.0f;

// Lowercased first, so "WAV" and "Wav" both choose WAV; any other extension, the empty one
// included, falls through to CAF.
int containerForExtension(std::string extension) {
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "wav" || extension == "wave") return SF_FORMAT_WAV;
    if (extension == "aif" || extension == "aiff" || extension == "aifc") return SF_FORMAT_AIFF;
    return SF_FORMAT_CAF;
}

// The libsndfile format of the settings, or none (0) with the reason.
int formatForSettings(const Dictionary& settings, int container, std::string& reason) {
    // A missing format key passes; a present one must be a number equal to linear PCM.
    if (const Value* format = settings.if_contains(AVFormatIDKey);
        format && !(isNumber(*format) && integerValue(*format) == kAudioFormatLinearPCM)) {
        reason = "Only linear PCM can be recorded";
        return 0;
    }
    int depth = static_cast<int>(integerAtKeyPath(settings, AVLinearPCMBitDepthKey, 16));
    bool isFloat = boolAtKeyPath(settings, AVLinearPCMIsFloatKey, false);
    bool bigEndian = boolAtKeyPath(settings, AVLinearPCMIsBigEndianKey, false);
    int samples = 0;
    if (isFloat) {
        // Float samples exist only at 32 and 64 bits, so a 16-bit float request leaves 0 and the
        // reason "No linear PCM of 16-bit floating-point samples".
        samples = depth == 32 ? SF_FORMAT_FLOAT : depth == 64 ? SF_FORMAT_DOUBLE : 0;
    } else {
        switch (depth) {
            // 8-bit WAV samples are unsigned, 8-bit samples in the other containers signed.
            case 8: samples = container == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8; break;
            case 16: samples = SF_FORMAT_PCM_16; break;
            case 24: samples = SF_FORMAT_PCM_24; break;
            case 32: samples = SF_FORMAT_PCM_32; break;
            default: break;
        }
    }
    if (!samples) {
        reason = str("No linear PCM of ", depth, isFloat ? "-bit floating-point" : "-bit integer", " samples");
        return 0;
    }
    // Single bytes have no byte order, so 8-bit formats take the file's default; wider ones get
    // the endianness asked for.
    int endian = depth == 8 ? SF_ENDIAN_FILE : bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
    // Container, sample type and byte order are separate bit fields of one SF_INFO format word, so
    // OR combines them.
    return container | samples | endian;
}

float decibels(double amplitude) {
    // Zero, negative and NaN amplitudes all land here, because every comparison with NaN is false.
    if (!(amplitude > 0)) return kSilencePower;
    // Amplitude 1.0 gives 0 dB and 0.5 gives about -6.02 dB.
    return std::max(kSilencePower, static_cast<float>(20.0 * std::log10(amplitude)));
}

}  // namespace

std::shared_ptr<AVAudioRecorder> AVAudioRecorder::initWithURL(const URL& url, const Dictionary& settings,
                                                              AudioError* error) {
    auto refuse = [&](AudioError reason) {
        if (error) *error = std::move(reason);
        return std::shared_ptr<AVAudioRecorder>();
    };
    if (!url.isFileURL() || url.path().empty()) {
        return refuse(AudioError::osStatus(AudioError::kUnsupportedFormat, "A recording needs a file URL"));
    }
    double rate = doubleAtKeyPath(settings, AVSampleRateKey, 44100.0);
    int64_t channels = integerAtKeyPath(settings, AVNumberOfChannelsKey, 1);
    // The range test is negated so that a NaN rate is refused too.
    if (!(rate >= 1 && rate <= 384000) || channels < 1 || channels > 32) {
        return refuse(AudioError::osStatus(AudioError::kUnsupportedFormat,
                                           str("No recording at ", rate, " Hz with ", channels, " channels")));
    }
    std::string reason;
    int format = formatForSettings(settings, containerForExtension(url.pathExtension()), reason);
    SF_INFO info{};
    // The rate is rounded to whole hertz, so 44100.4 becomes 44100.
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = static_cast<int>(channels);
    info.format = format;
    // This check must come before `sf_format_check`, because `soundLibrary()` dereferences a null
    // table when the library is not loaded. Each later check runs only while `format` is still
    // set, so the first reason is the one reported.
    if (format && !SoundLibrary::get()) {
        reason = "Sound files cannot be written here";
        format = 0;
    }
    if (format && !soundLibrary().sf_format_check(&info)) {
        reason = "The file type cannot hold these samples";
        format = 0;
    }
    if (!format) return refuse(AudioError::osStatus(AudioError::kUnsupportedFormat, reason));

    // The constructor is private, so `make_shared` cannot reach it.
    std::shared_ptr<AVAudioRecorder> recorder(new AVAudioRecorder(url));
    recorder->settings_ = settings;
    recorder->info_ = info;
    AudioError openError;
    // On success the file exists and is empty; on failure the recorder is dropped and the caller
    // gets `openFile`'s error.
    if (!recorder->openFile(&openError)) return refuse(std::move(openError));
    return recorder;
}

AVAudioRecorder::~AVAudioRecorder() {
    // The end of a recording nobody stopped is kept; during a reset of the
    // process state there is no clock or input left to take it from.
    bool live = Instances::existing<RunLoop>() != nullptr;
    // With no run loop there is no clock, so nothing is due and the timer has nothing to be
    // cancelled from.
    if (live) cancelWrites();
    if (recording_ && live && Instances::existing<AVAudioSession>()) takeInput();
    // Closing writes the final header. The delegate is not told, which also keeps
    // `shared_from_this` out of the destructor.
    if (file_) soundLibrary().sf_close(file_.release());
}

bool AVAudioRecorder::openFile(AudioError* error) {
    std::string path = url_.path();
    // O_NOFOLLOW: a link at the file's name is never written through.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // errno is read straight after the failed `open`, before any other call can change it.
    if (fd < 0) {
        if (error) *error = AudioError::posix(errno, path);
        return false;
    }
    // A copy is passed, because `sf_open_fd` may write into it; `info_` keeps the settings for
    // later reopens.
    SF_INFO info = info_;
    SoundFile file(soundLibrary().sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
    // With SF_TRUE libsndfile owns the descriptor, and the empty file that O_CREAT left is
    // removed.
    if (!file) {
        if (error) {
            *error = AudioError::osStatus(AudioError::kUnsupportedFormat,
                                          std::string("The recording cannot be written: ") +
                                              soundLibrary().sf_strerror(nullptr));
        }
        ::unlink(path.c_str());
        return false;
    }
    // Input beyond full scale is clipped, not wrapped round.
    soundLibrary().sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Every counter and meter sum starts again, so a reopen after `stop` begins a new recording at
    // frame zero.
    file_ = std::move(file);
    written_ = 0;
    framesBefore_ = 0;
    writeFailed_ = false;
    takenPeak_.clear();
    takenSquares_.clear();
    takenFrames_ = 0;
    return true;
}

bool AVAudioRecorder::prepareToRecord() {
    // After `stop` the handle is null, so preparing again truncates the earlier recording.
    if (file_) return true;
    return openFile(nullptr);
}

bool AVAudioRecorder::record() {
    // A second `record` does not restart the clock.
    if (recording_) return true;
    auto session = AVAudioSession::sharedInstance();
    // The session's refusals are checked before any file is created or emptied.
    if (!session->categoryAllowsRecording() || !session->isInputAvailable()) return false;
    if (!prepareToRecord()) return false;
    // This is the origin of the current part; earlier parts are counted by `framesBefore_`.
    startedAt_ = RunLoop::main().now();
    recording_ = true;
    scheduleWrites();
    return true;
}

void AVAudioRecorder::pause() {
    if (!recording_) return;
    cancelWrites();
    // This must run while `recording_` is still true, or `takeInput` returns early and the frames
    // since the last tick are lost.
    writeDue();
    // A resumed part counts on from the frames actually written.
    framesBefore_ = written_;
    recording_ = false;
}

void AVAudioRecorder::stop() {
    cancelWrites();
    // Frames are taken before `recording_` is cleared, for the same reason as in `pause`. A paused
    // or only-prepared file is still finished and reported.
    if (recording_) takeInput();
    recording_ = false;
    // A second `stop` finds the handle null and does not tell the delegate again.
    if (file_) finishFile(true);
}

void AVAudioRecorder::scheduleWrites() {
    cancelWrites();
    // The timer holds only a weak pointer, so it never keeps the recorder alive, and a tick after
    // its destruction does nothing.
    std::weak_ptr<AVAudioRecorder> weak = weak_from_this();
    writeTimer_ = RunLoop::main().scheduleRepeating(Seconds(kWriteInterval), [weak] {
        if (auto self = weak.lock()) self->writeDue();
    });
}

void AVAudioRecorder::cancelWrites() {
    if (writeTimer_) RunLoop::main().cancel(writeTimer_);
    // Zero means no timer is scheduled.
    writeTimer_ = 0;
}

void AVAudioRecorder::writeDue() {
    takeInput();
    // The header's lengths follow the frames written, so the file reads whole as it is.
    if (file_) soundLibrary().sf_command(file_.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

double AVAudioRecorder::currentTime() const {
    // 22,050 due frames at 44,100 Hz give 0.5 s.
    return info_.samplerate > 0 ? static_cast<double>(framesDue()) / info_.samplerate : 0;
}

bool AVAudioRecorder::deleteRecording() {
    // A paused recording can be deleted; its handle is closed first, so a later `prepareToRecord`
    // creates the file again.
    if (recording_) return false;
    if (file_) soundLibrary().sf_close(file_.release());
    return ::unlink(url_.path().c_str()) == 0;
}

void AVAudioRecorder::updateMeters() {
    if (!metering_) return;
    takeInput();
    const size_t channels = static_cast<size_t>(info_.channels);
    peak_.assign(channels, kSilencePower);
    average_.assign(channels, kSilencePower);
    // Channels with nothing measured stay at -160, including every channel right after metering is
    // turned on.
    for (size_t channel = 0; channel < takenPeak_.size() && channel < channels && takenFrames_ > 0; ++channel) {
        peak_[channel] = decibels(takenPeak_[channel]);
        // The average is the RMS: constant 0.5 samples give a sum of 0.25 per frame, a root of 0.5
        // and about -6.02 dB, the same as the peak.
        average_[channel] = decibels(std::sqrt(takenSquares_[channel] / static_cast<double>(takenFrames_)));
    }
    // The next update then measures only frames taken after this one.
    takenPeak_.assign(channels, 0.0);
    takenSquares_.assign(channels, 0.0);
    takenFrames_ = 0;
}

float AVAudioRecorder::peakPowerForChannel(int channel) const {
    // A negative or too large channel, or any channel before the first update, reads -160.
    return channel >= 0 && static_cast<size_t>(channel) < peak_.size() ? peak_[static_cast<size_t>(channel)]
                                                                         : kSilencePower;
}

float AVAudioRecorder::averagePowerForChannel(int channel) const {
    return channel >= 0 && static_cast<size_t>(channel) < average_.size() ? average_[static_cast<size_t>(channel)]
                                                                            : kSilencePower;
}

int64_t AVAudioRecorder::framesDue() const {
    // While paused or stopped, time stands still at the frames of the earlier parts.
    if (!recording_) return framesBefore_;
    // Whole numbers: a second of a 44,100 Hz recording is 44,100 frames, never one short.
    __int128 elapsed = (RunLoop::main().now() - startedAt_).count();
    // Multiplying before dividing keeps the result exact and truncates only the last fraction:
    // 0.25 s at 44,100 Hz gives 11,025 frames.
    return framesBefore_ + static_cast<int64_t>(elapsed * info_.samplerate / 1'000'000'000);
}

void AVAudioRecorder::takeInput() {
    const int channels = info_.channels;
    int64_t due = framesDue();
    // There is no work without an open file, outside recording, or when the clock has not moved
    // past what was written.
    if (!file_ || !recording_ || due <= written_) return;
    if (metering_) {
        // `resize` keeps the existing sums and only sizes the vectors when metering was switched
        // on after the last update.
        takenPeak_.resize(static_cast<size_t>(channels), 0.0);
        takenSquares_.resize(static_cast<size_t>(channels), 0.0);
    }
    auto session = AVAudioSession::sharedInstance();
    std::vector<float> chunk;
    while (written_ < due) {
        int64_t frames = std::min(kRecordChunkFrames, due - written_);
        // The buffer is filled with zeros, so samples a source leaves untouched record as silence.
        chunk.assign(static_cast<size_t>(frames * channels), 0.0f);
        session->readInput(chunk, channels, info_.samplerate, written_);
        // A short write is remembered for the delegate, but `written_` still advances so the file
        // stays in step with the clock.
        if (soundLibrary().sf_writef_float(file_.get(), chunk.data(), frames) != frames) writeFailed_ = true;
        written_ += frames;
        if (!metering_) continue;
        for (size_t i = 0; i < chunk.size(); ++i) {
            // Magnitudes are capped at 1, so input beyond full scale reads as 0 dB, as the
            // clipping file records it.
            double sample = std::min(1.0, std::fabs(static_cast<double>(chunk[i])));
            // Samples are interleaved, so sample i belongs to channel i mod channels.
            size_t channel = i % static_cast<size_t>(channels);
            takenPeak_[channel] = std::max(takenPeak_[channel], sample);
            takenSquares_[channel] += sample * sample;
        }
        // Counted in frames, not samples, because each channel's sum of squares holds one sample
        // per frame.
        takenFrames_ += frames;
    }
}

void AVAudioRecorder::finishFile(bool tellDelegate) {
    // Closing writes the header with the final length.
    if (soundLibrary().sf_close(file_.release()) != 0) writeFailed_ = true;
    if (!tellDelegate) return;
    // `shared_from_this` works here because every recorder is made inside a `shared_ptr` by
    // `initWithURL`. Success means that neither a write nor the close failed.
    if (auto delegate = delegate_.lock()) delegate->audioRecorderDidFinishRecording(shared_from_this(), !writeFailed_);
}

}  // namespace platform::audio
