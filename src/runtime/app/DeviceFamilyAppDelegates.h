#pragma once

#include "runtime/app/AppDelegate.h"

namespace kestrane {

// Delegates of the device-family builds: the base launch, then the older
// flow's state manager learns whether it runs on a pad.
class NorvalisAppDelegate_iPhone : public AppDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                  const platform::foundation::Dictionary& options) override;
};

class NorvalisAppDelegate_iPad : public AppDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                  const platform::foundation::Dictionary& options) override;
};

}  // namespace kestrane
