#pragma once

// In-process notifications that several parts of the runtime post or observe.
namespace kestrane {

// User info {"name": one of the four lifecycle event names}.
inline constexpr const char* NVAppLifeCycleNotification = "NVAppLifeCycleNotification";
inline constexpr const char* NVStatusBarFrameChanged = "NVStatusBarFrameChanged";
inline constexpr const char* NVStatusBarVisibilityChanged = "NVStatusBarVisibilityChanged";
inline constexpr const char* NVNavBarVisibilityChanged = "NVNavBarVisibilityChanged";
inline constexpr const char* NVTabBarVisibilityChanged = "NVTabBarVisibilityChanged";
inline constexpr const char* NVWebViewScrollViewContentInsetChanged = "NVWebViewScrollViewContentInsetChanged";

}  // namespace kestrane
