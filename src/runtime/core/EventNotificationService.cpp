#include "runtime/core/EventNotificationService.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace kestrane {

using namespace platform::foundation;

std::shared_ptr<EventNotificationService> EventNotificationService::instance() {
    return Instances::get<EventNotificationService>();
}

void EventNotificationService::runService() { running_ = true; }

void EventNotificationService::postNotification(const std::string& type, const Dictionary& data) {
    Dictionary record{{"type", type}, {"data", data}};
    postedEvents_.push_back(Dictionary{{"event", record}});
    Log::info(str("Analytics event ", type, " ", writeJSON(data)));
}

}  // namespace kestrane
