/*
 * Plays sound files and records the microphone through the platform's audio classes. play and
 * startRecordingAudioToFilePath first turn a documents-relative path into a file path with
 * SafePath. They refuse paths outside the folder, logging for play and through `failure` for
 * recording. Each player starts with this service as a weak delegate. The recorder is held in
 * currentRecorder_ from start to stop: a new start stops and replaces it, and stop takes it out
 * and reports its URL. Callbacks get Dictionaries, and failures carry "errorDescription".
 */
#include "runtime/core/AudioService.h"

#include <cerrno>
#include <filesystem>

#include "platform/audio/AVAudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::audio;

namespace {

void answer(const AudioService::Callback& callback, Dictionary result) {
    // An empty callback is skipped, so callers may pass none.
    if (callback) callback(result);
}

void refuse(const AudioService::Callback& failure, const std::string& description) {
    answer(failure, Dictionary{{"errorDescription", description}});
}

std::string errorText(const char* kind, const AudioError& error) {
    // Gives "kind: domain code description", used as the errorDescription of a failure.
    return str(kind, ": ", error.domain, " ", error.code, " ", error.userInfoDescription());
}

// What a recording replaces at its name: a link there goes, so the recorder
// makes a file of its own instead of writing wherever the link points.
void prepareRecordingTarget(const std::string& path) {
    std::error_code ec;
    // Errors are ignored here; if the folder cannot be made, the recorder's own creation reports
    // the failure.
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Uses symlink_status so the link itself is tested and removed, never the file it points to.
    if (fs::is_symlink(fs::symlink_status(path, ec))) fs::remove(path, ec);
}

}  // namespace

std::shared_ptr<AudioService> AudioService::instance() { return Instances::get<AudioService>(); }

Dictionary AudioService::recordingSettings() {
    return Dictionary{{AVFormatIDKey, kAudioFormatLinearPCM},   {AVSampleRateKey, 44100.0},
                      {AVNumberOfChannelsKey, 2},               {AVLinearPCMBitDepthKey, 16},
                      {AVLinearPCMIsBigEndianKey, false},       {AVLinearPCMIsFloatKey, false}};
}

bool AudioService::start(const std::shared_ptr<AVAudioPlayer>& player) {
    // The delegate is weak, so a player does not keep this service alive.
    player->setDelegate(weak_from_this());
    return player->play();
}

void AudioService::play(const std::string& path) {
    std::string documents = ApplicationPaths::instance()->documentsPath();
    auto file = SafePath::join(documents, path);
    if (!file) {
        // A refused path is logged as an EACCES POSIX error, the same way a failed player creation
        // is logged.
        AudioError refused{AudioError::kPOSIXDomain, EACCES,
                           Dictionary{{AudioError::kLocalizedDescriptionKey, "The path leads out of the documents folder"},
                                      {AudioError::kFilePathKey, path}}};
        Log::error("Audio failed due to error: " + refused.debugDescription());
        return;
    }
    AudioError error;
    auto player = AVAudioPlayer::initWithContentsOfURL(URL::fileURLWithPath(*file), &error);
    if (!player) {
        Log::error("Audio failed due to error: " + error.debugDescription());
        return;
    }
    if (start(player)) {
        Log::info("Audio play started");
    } else {
        Log::error("Audio fail");
    }
}

void AudioService::primeAudioPlayer() {
    std::shared_ptr<AVAudioPlayer> player;
    if (auto resource = Bundle::main()->pathForResource("empty", "aiff")) {
        player = AVAudioPlayer::initWithContentsOfURL(URL::fileURLWithPath(resource->string()), nullptr);
    }
    if (player && start(player)) {
        Log::info("empty.aiff played, audioservice is ready");
    } else {
        Log::error("Failed to play empty sound!");
    }
}

void AudioService::audioPlayerDidFinishPlaying(const std::shared_ptr<AVAudioPlayer>&, bool successfully) {
    Log::info(str("Audio really played: ", successfully ? "YES" : "NO"));
}

void AudioService::startRecordingAudioToFilePath(const std::string& path, const Callback& failure) {
    // confined, unlike join, refuses any path that is not a file inside the documents folder.
    auto file = SafePath::confined(ApplicationPaths::instance()->documentsPath(), path);
    if (!file) {
        refuse(failure, str("Cannot record to \"", path, "\": it is not a file inside the documents folder"));
        return;
    }
    startRecordingAudioToURL(URL::fileURLWithPath(*file), failure);
}

void AudioService::startRecordingAudioToURL(const URL& url, const Callback& failure) {
    auto session = AVAudioSession::sharedInstance();
    AudioError error;
    // setActive runs only once setCategory succeeded, and both fill the same error.
    if (!session->setCategory(AVAudioSessionCategoryPlayAndRecord, &error) || !session->setActive(true, &error)) {
        refuse(failure, errorText("audioSessionError", error));
        return;
    }
    // The running recording keeps what it has: its file is finished before
    // the new recorder takes its place (and perhaps its name).
    if (auto running = std::move(currentRecorder_)) running->stop();
    if (!session->isInputAvailable()) {
        // Nothing would be recorded: no recorder is made, so no empty file
        // replaces what the name held, and a later stop reports no recording.
        refuse(failure, kNoInputMessage);
        return;
    }
    // Only file URLs have a local name to prepare.
    if (url.isFileURL()) prepareRecordingTarget(url.path());
    currentRecorder_ = AVAudioRecorder::initWithURL(url, recordingSettings(), &error);
    if (!currentRecorder_) {
        refuse(failure, errorText("RecorderError", error));
        return;
    }
    currentRecorder_->setDelegate(weak_from_this());
    currentRecorder_->prepareToRecord();
    currentRecorder_->setMeteringEnabled(true);
    // A recorder that will not start is only logged: `failure` is not called, and it stays as
    // currentRecorder_.
    if (!currentRecorder_->record()) Log::error("The recorder did not start: " + url.absoluteString());
}

void AudioService::stopRecordingAudiowithSuccessCallback(const Callback& success, const Callback& failure) {
    // Taking the recorder out first means a second stop finds none and reports
    // kNotRecordingMessage.
    auto recorder = std::move(currentRecorder_);
    currentRecorder_.reset();
    if (!recorder) {
        refuse(failure, kNotRecordingMessage);
        return;
    }
    recorder->stop();
    // The recorder is stopped before its URL is read, so the file is finished when the success
    // callback runs.
    std::string file = recorder->url().absoluteString();
    answer(success, Dictionary{{"filenameWithPath", file}, {"fileURL", file}});
}

}  // namespace kestrane
