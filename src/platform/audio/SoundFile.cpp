/*
 * Loads libsndfile the first time it is asked for and resolves each listed function into one
 * shared table, or answers null and logs the failure. `openSoundFileForReading` accepts only
 * regular files, hands their descriptor to libsndfile and refuses files without a sample rate or
 * channels.
 */
#include "platform/audio/SoundFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Log.h"

namespace platform::audio {

const SoundLibrary* SoundLibrary::get() {
    // A function-local static is set once even under concurrent calls, and a failed load stays
    // null without a retry.
    static const SoundLibrary* loaded = []() -> const SoundLibrary* {
        static foundation::SharedLibrary library("libsndfile.so.1");
        static SoundLibrary table;
// Each name in the list is resolved into the table member of the same name.
#define KESTRANE_RESOLVE(function) library.resolve(table.function, #function);
        KESTRANE_SOUND_LIBRARY_FUNCTIONS(KESTRANE_RESOLVE)
#undef KESTRANE_RESOLVE
        if (library.isUsable()) return &table;
        foundation::Log::error(foundation::str("The sound file library cannot be loaded: ", library.error()));
        return nullptr;
    }();
    return loaded;
}

SoundFile openSoundFileForReading(const std::string& path, SF_INFO& info, AudioError* error) {
    auto fail = [&](AudioError reason) {
        if (error) *error = std::move(reason);
        return SoundFile();
    };
    const SoundLibrary* sound = SoundLibrary::get();
    if (!sound) return fail(AudioError::osStatus(AudioError::kUnsupportedFileType, "Sound files cannot be read here"));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(AudioError::posix(errno, path));
    struct stat status {};
    // If `fstat` fails, `status` stays zeroed and the reason is EINVAL; a directory gives EISDIR.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        int reason = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return fail(AudioError::posix(reason, path));
    }
    // The info is cleared because libsndfile reads the format from the file when opening for
    // reading.
    info = SF_INFO{};
    // libsndfile closes the descriptor with the handle, also when the open fails.
    SoundFile file(sound->sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
    if (!file) {
        return fail(AudioError::osStatus(AudioError::kUnsupportedFileType,
                                         std::string("Not an audio file this platform reads: ") +
                                             sound->sf_strerror(nullptr)));
    }
    // A refused file's handle is closed as `file` leaves scope.
    if (info.samplerate <= 0 || info.channels <= 0) {
        return fail(AudioError::osStatus(AudioError::kUnsupportedFileType, "The audio file has no samples to play"));
    }
    return file;
}

}  // namespace platform::audio
