/*
 * Builds the platform's errors from a status code and description, or from an errno and a file
 * path. The description is kept in the user info, and `debugDescription` formats the domain, code,
 * description and user info into one line.
 */
#include "platform/audio/AudioError.h"

#include <cstring>

#include "platform/foundation/Log.h"

namespace platform::audio {

using namespace foundation;

AudioError AudioError::osStatus(int32_t code, const std::string& description) {
    return AudioError{kOSStatusDomain, code, Dictionary{{kLocalizedDescriptionKey, description}}};
}

AudioError AudioError::posix(int error, const std::string& path) {
    // The description is the system's text for the errno; the path goes under its own key.
    return AudioError{kPOSIXDomain, error,
                      Dictionary{{kLocalizedDescriptionKey, std::string(std::strerror(error))}, {kFilePathKey, path}}};
}

std::string AudioError::localizedDescription() const {
    return stringAtKeyPath(userInfo, kLocalizedDescriptionKey, "");
}

std::string AudioError::userInfoDescription() const { return writeJSON(userInfo); }

std::string AudioError::debugDescription() const {
    std::string description = localizedDescription();
    // An empty or missing description prints as "(null)".
    return str("Error Domain=", domain, " Code=", code, " \"", description.empty() ? "(null)" : description,
               "\" UserInfo=", userInfoDescription());
}

}  // namespace platform::audio
