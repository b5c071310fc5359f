#pragma once

// Notifications of the bridge framework that its plug-ins observe.
namespace platform::web {

// Object: the opened URL (platform::foundation::URL, posted by value).
inline constexpr const char* BridgePluginHandleOpenURLNotification = "BridgePluginHandleOpenURLNotification";
// Object: the platform's local notification.
inline constexpr const char* BridgeLocalNotification = "BridgeLocalNotification";
// Object: the web view (UIWebView) whose page started loading; its plug-ins were reset.
inline constexpr const char* BridgePluginResetNotification = "BridgePluginResetNotification";
// Object: the web view (UIWebView) whose page finished loading.
inline constexpr const char* BridgePageDidLoadNotification = "BridgePageDidLoadNotification";

}  // namespace platform::web
