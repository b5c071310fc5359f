#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

#include "platform/audio/AudioError.h"
#include "platform/foundation/SharedLibrary.h"

namespace platform::audio {

// The functions of the sound file library (libsndfile), loaded with its codecs
// when a sound is first read or recorded, not when a process starts.
#define KESTRANE_SOUND_LIBRARY_FUNCTIONS(X)                                                                  \
    X(sf_open) X(sf_open_fd) X(sf_close) X(sf_strerror) X(sf_error) X(sf_format_check) X(sf_command)        \
    X(sf_readf_float) X(sf_writef_float)

struct SoundLibrary {
    KESTRANE_SOUND_LIBRARY_FUNCTIONS(KESTRANE_LIBRARY_MEMBER)

    // The library; null when it cannot be loaded (logged once). Thread-safe.
    static const SoundLibrary* get();
};

// The library where it is known to be loaded: a sound file is open, or
// `SoundLibrary::get` answered it.
inline const SoundLibrary& soundLibrary() { return *SoundLibrary::get(); }

// An open libsndfile handle, closed when it goes (which also writes the
// header of a file being written).
struct SoundFileCloser {
    void operator()(SNDFILE* file) const { soundLibrary().sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Opens `path` for reading: a regular file libsndfile reads, or none with `error`.
SoundFile openSoundFileForReading(const std::string& path, SF_INFO& info, AudioError* error);

}  // namespace platform::audio
