#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "runtime/core/Application.h"

namespace kestrane {

// The running application and the development server it came from, for the
// services below the UI. The application manager publishes both; the
// URL-loading and WebSocket threads read them: immutable snapshots swapped
// atomically.
class CurrentApplication {
public:
    static std::shared_ptr<CurrentApplication> instance();

    std::shared_ptr<const Application> application() const { return application_.load(); }
    void setApplication(std::shared_ptr<const Application> application) { application_.store(std::move(application)); }

    std::optional<std::string> developmentServerOrigin() const {
        auto origin = developmentServerOrigin_.load();
        return origin ? std::optional<std::string>(*origin) : std::nullopt;
    }
    void setDevelopmentServerOrigin(const std::optional<std::string>& origin) {
        developmentServerOrigin_.store(origin ? std::make_shared<const std::string>(*origin) : nullptr);
    }

private:
    std::atomic<std::shared_ptr<const Application>> application_;
    std::atomic<std::shared_ptr<const std::string>> developmentServerOrigin_;
};

}  // namespace kestrane
