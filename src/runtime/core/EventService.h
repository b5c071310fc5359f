#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"

namespace kestrane {

// Page events: "NV_" and a lower-case word. The notification of an event has
// that full name.
namespace NVEvent {
inline constexpr const char* layerDidChange = "NV_layerdidchange";
inline constexpr const char* layerWillChange = "NV_layerwillchange";
inline constexpr const char* modalDidClose = "NV_modaldidclose";
inline constexpr const char* modalDidShow = "NV_modaldidshow";
inline constexpr const char* modalWillClose = "NV_modalwillclose";
inline constexpr const char* modalWillShow = "NV_modalwillshow";
inline constexpr const char* tabDidChange = "NV_tabdidchange";
inline constexpr const char* tabWillChange = "NV_tabwillchange";
inline constexpr const char* drawerWillShow = "NV_drawerwillshow";
inline constexpr const char* drawerDidShow = "NV_drawerdidshow";
inline constexpr const char* drawerWillClose = "NV_drawerwillclose";
inline constexpr const char* drawerDidClose = "NV_drawerdidclose";
inline constexpr const char* webViewCreated = "NV_webviewcreated";
inline constexpr const char* webViewPreloaded = "NV_webviewpreloaded";
inline constexpr const char* webViewUnloaded = "NV_webviewunloaded";
inline constexpr const char* screenAlertDidShow = "NV_screenalertdidshow";
// Fired through the bus for in-process observers; no page can listen to it.
inline constexpr const char* modalTransitionEnded = "NV_modaltransitionended";
}  // namespace NVEvent

// The page-event bus: a producer fires an event by name with parameters; the
// event becomes a notification on the default centre, posted synchronously on
// the caller's thread, whose user info is a copy of the parameters with "name"
// set to the event name without its "NV_" prefix.
class EventService {
public:
    using Dictionary = platform::foundation::Dictionary;

    static std::shared_ptr<EventService> instance();

    // Every observer has run when these return.
    void fireEvent(const std::string& event, const Dictionary& params = {});
    template <typename T>
    void fireEvent(const std::string& event, const Dictionary& params, const std::shared_ptr<T>& source) {
        auto& center = platform::foundation::NotificationCenter::defaultCenter();
        if (source) {
            center.post(event, source, userInfo(event, params));
        } else {
            center.post(event, userInfo(event, params));
        }
    }

    // True exactly for the sixteen events a page may listen to (exact letter case).
    static bool isValidNVEvent(std::string_view name);

private:
    static Dictionary userInfo(const std::string& event, const Dictionary& params);
};

}  // namespace kestrane
