/*
 * Two device-family delegates run the base launch unchanged and then tell the state manager
 * whether the application runs on a pad: false for the phone delegate, true for the pad delegate.
 * Each returns the base launch's result as is.
 */
#include "runtime/app/DeviceFamilyAppDelegates.h"

#include "runtime/legacy/StateManager.h"

namespace kestrane {

bool NorvalisAppDelegate_iPhone::applicationDidFinishLaunchingWithOptions(
    UIApplication& application, const platform::foundation::Dictionary& options) {
    bool result = AppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    // Set only after the base launch, so code run during that launch does not see this value yet.
    StateManager::instance()->setApplicationIsiPad(false);
    return result;
}

bool NorvalisAppDelegate_iPad::applicationDidFinishLaunchingWithOptions(
    UIApplication& application, const platform::foundation::Dictionary& options) {
    bool result = AppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    StateManager::instance()->setApplicationIsiPad(true);
    return result;
}

}  // namespace kestrane
