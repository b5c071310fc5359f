#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

#include "platform/audio/AudioError.h"

namespace platform::audio {

// An open libsndfile handle, closed when it goes (which also writes the
// header of a file being written).
struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Opens `path` for reading: a regular file libsndfile reads, or none with `error`.
SoundFile openSoundFileForReading(const std::string& path, SF_INFO& info, AudioError* error);

}  // namespace platform::audio
