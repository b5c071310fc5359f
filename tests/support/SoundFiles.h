#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/SoundFile.h"

namespace kestrane::test::sounds {

using platform::audio::soundLibrary;

// A sound file as libsndfile reads it back.
struct SoundFileContents {
    SF_INFO info{};
    // The file's samples are big-endian on this (little-endian) machine.
    bool bigEndianSamples = false;
    std::vector<float> samples;  // interleaved

    int container() const { return info.format & SF_FORMAT_TYPEMASK; }
    int sampleFormat() const { return info.format & SF_FORMAT_SUBMASK; }
    float sample(int64_t frame, int channel) const {
        return samples.at(static_cast<size_t>(frame * info.channels + channel));
    }
};

inline std::optional<SoundFileContents> readSoundFile(const std::filesystem::path& path) {
    if (!platform::audio::SoundLibrary::get()) return std::nullopt;
    SoundFileContents contents;
    SNDFILE* file = soundLibrary().sf_open(path.c_str(), SFM_READ, &contents.info);
    if (!file) return std::nullopt;
    contents.bigEndianSamples =
        soundLibrary().sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    contents.samples.resize(static_cast<size_t>(contents.info.frames * contents.info.channels));
    sf_count_t read = soundLibrary().sf_readf_float(file, contents.samples.data(), contents.info.frames);
    soundLibrary().sf_close(file);
    if (read != contents.info.frames) return std::nullopt;
    return contents;
}

// Writes `frames` frames (folders made) of `value(frame, channel)`; true when it worked.
inline bool writeSoundFile(const std::filesystem::path& path, int format, int sampleRate, int channels, int64_t frames,
                           const std::function<float(int64_t, int)>& value = {}) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!platform::audio::SoundLibrary::get()) return false;
    SNDFILE* file = soundLibrary().sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> samples(static_cast<size_t>(frames * channels), 0.0f);
    for (int64_t frame = 0; frame < frames && value; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples[static_cast<size_t>(frame * channels + channel)] = value(frame, channel);
    bool written = soundLibrary().sf_writef_float(file, samples.data(), frames) == frames;
    return soundLibrary().sf_close(file) == 0 && written;
}

// A tone that differs per channel, so channels mixed up or frames dropped show:
// channel c is a sine of 440 * (c + 1) Hz at amplitude 0.5.
inline float tone(int64_t frame, int channel, double sampleRate) {
    return static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * (channel + 1) * static_cast<double>(frame) / sampleRate));
}

}  // namespace kestrane::test::sounds
