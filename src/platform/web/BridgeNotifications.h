#pragma once

// Notifications of the bridge framework that its plug-ins observe.
namespace platform::web {

// Object: the opened URL (platform::foundation::URL, posted by value).
inline constexpr const char* BridgePluginHandleOpenURLNotification = "BridgePluginHandleOpenURLNotification";
// Object: the platform's local notification.
inline constexpr const char* BridgeLocalNotification = "BridgeLocalNotification";

}  // namespace platform::web
