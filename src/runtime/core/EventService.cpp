/*
 * Turns a named page event into a notification that is posted synchronously on the default centre,
 * and checks whether a name is one a page may listen to. fireEvent builds the user info through
 * userInfo, which copies the parameters and adds the short name, then posts under the full name.
 * isValidNVEvent scans the sixteen-entry table in order.
 */
#include "runtime/core/EventService.h"

#include <array>

#include "platform/foundation/Instances.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr std::array<const char*, 16> kValidPageEvents{
    NVEvent::layerDidChange,   NVEvent::layerWillChange,  NVEvent::modalDidClose,     NVEvent::modalDidShow,
    NVEvent::modalWillClose,   NVEvent::modalWillShow,    NVEvent::tabDidChange,      NVEvent::tabWillChange,
    NVEvent::drawerWillShow,   NVEvent::drawerDidShow,    NVEvent::drawerWillClose,   NVEvent::drawerDidClose,
    NVEvent::webViewCreated,   NVEvent::webViewPreloaded, NVEvent::webViewUnloaded,   NVEvent::screenAlertDidShow,
};

// Every event name starts with this; pages see the name without it.
constexpr size_t kPrefixLength = 3;

}  // namespace

std::shared_ptr<EventService> EventService::instance() { return Instances::get<EventService>(); }

void EventService::fireEvent(const std::string& event, const Dictionary& params) {
    NotificationCenter::defaultCenter().post(event, userInfo(event, params));
}

Dictionary EventService::userInfo(const std::string& event, const Dictionary& params) {
    Dictionary info = params;
    // The prefix is cut by length alone and its letters are not checked, so "NV_tabdidchange"
    // gives "tabdidchange". A name no longer than three characters gets an empty name.
    info["name"] = event.size() > kPrefixLength ? event.substr(kPrefixLength) : std::string();
    return info;
}

bool EventService::isValidNVEvent(std::string_view name) {
    for (const char* valid : kValidPageEvents) {
        // The comparison is of contents, through string_view, and case-sensitive.
        // modalTransitionEnded is not in the table, so it is refused.
        if (name == valid) return true;
    }
    return false;
}

}  // namespace kestrane
