#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// Reports usage events to the analytics endpoint, keeping failed posts for retry.
class EventNotificationService {
public:
    static std::shared_ptr<EventNotificationService> instance();

    // Re-posts the failed events, then every 60 s.
    void runService();
    bool isRunning() const { return running_; }

    // Builds the event record for `type` with `data` and posts it.
    void postNotification(const std::string& type, const platform::foundation::Dictionary& data);

    // The records posted so far in this process, oldest first.
    const std::vector<platform::foundation::Dictionary>& postedEvents() const { return postedEvents_; }

private:
    std::vector<platform::foundation::Dictionary> postedEvents_;
    bool running_ = false;
};

}  // namespace kestrane
