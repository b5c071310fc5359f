#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"

namespace platform::audio {

// A four-character code as the audio platform packs it into a 32-bit status: "fmt?".
constexpr int32_t fourCharCode(std::string_view code) {
    return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                                (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

// An error of the audio platform: a domain, a code and user info, as the
// players, the recorder and the session hand them back.
struct AudioError {
    // Status codes of the audio system (four-character codes).
    static constexpr const char* kOSStatusDomain = "NSOSStatusErrorDomain";
    // Errors of the operating system's file calls; the code is the errno.
    static constexpr const char* kPOSIXDomain = "NSPOSIXErrorDomain";
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kFilePathKey = "NSFilePath";

    // The file holds no audio this platform reads.
    static constexpr int32_t kUnsupportedFileType = fourCharCode("typ?");
    // The recorder's settings describe no format it can write.
    static constexpr int32_t kUnsupportedFormat = fourCharCode("fmt?");
    // The session does not know the category.
    static constexpr int32_t kSessionBadCategory = fourCharCode("!cat");
    // Another session of higher priority holds the audio hardware.
    static constexpr int32_t kSessionInsufficientPriority = fourCharCode("!pri");
    // The session refuses the change (an interrupted or busy session).
    static constexpr int32_t kSessionCannotStartPlaying = fourCharCode("!pla");

    std::string domain;
    int64_t code = 0;
    foundation::Dictionary userInfo;

    static AudioError osStatus(int32_t code, const std::string& description);
    // `error` is an errno value; the description is the system's, the path the file's.
    static AudioError posix(int error, const std::string& path);

    std::string localizedDescription() const;
    // The user info as compact JSON ("{}" when empty).
    std::string userInfoDescription() const;
    // "Error Domain=<domain> Code=<code> "<description>" UserInfo=<user info>".
    std::string debugDescription() const;

    bool operator==(const AudioError&) const = default;
};

}  // namespace platform::audio
