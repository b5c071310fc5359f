#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

namespace kestrane {

// The application delegate: configures the process at launch, takes the
// stand-alone or the preview path, forwards the lifecycle changes as
// in-process notifications and turns opened URLs into preview links or page
// notifications.
class AppDelegate : public platform::uikit::UIApplicationDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    using UIApplication = platform::uikit::UIApplication;

    // `init`: cookie policy and the shared URL cache.
    AppDelegate();
    static std::shared_ptr<AppDelegate> create() { return std::make_shared<AppDelegate>(); }

    bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                  const platform::foundation::Dictionary& options) override;
    bool applicationHandleOpenURL(UIApplication& application,
                                  const std::optional<platform::foundation::URL>& url) override;
    void applicationWillResignActive(UIApplication& application) override;
    void applicationDidEnterBackground(UIApplication& application) override;
    void applicationWillEnterForeground(UIApplication& application) override;
    void applicationDidBecomeActive(UIApplication& application) override;
    void applicationWillTerminate(UIApplication& application) override;
    void applicationDidReceiveLocalNotification(
        UIApplication& application,
        const std::shared_ptr<platform::uikit::UILocalNotification>& notification) override;
    void applicationDidReceiveMemoryWarning(UIApplication& application) override;
    void applicationWillChangeStatusBarFrame(UIApplication& application, platform::uikit::CGRect frame) override;

    std::shared_ptr<platform::uikit::UIWindow> window() const { return window_; }
    void setWindow(std::shared_ptr<platform::uikit::UIWindow> window) { window_ = std::move(window); }

    // Builds, registers and stores the user agent.
    void extendUserAgent();
    // Records whether the status bar overlaps the content.
    void checkForTranslucentStatusBar();

    // The bundle's "KestraneConfig" as read at launch (absent when missing).
    const std::optional<platform::foundation::Dictionary>& config() const { return config_; }

    // The statement that publishes an opened URL to the pages.
    static std::string openedURLStatement(const std::string& absoluteURL);

private:
    void launchStandAlone();
    void launchPreview();
    void postLifeCycleNotification(const char* name);

    std::shared_ptr<platform::uikit::UIWindow> window_;
    std::optional<platform::foundation::Dictionary> config_;
};

// The process entry: refuses a bundle whose Info.plist or KestraneConfig.plist
// is damaged (logged, answers 1), starts the services pages need before any
// web view exists, registers the URL protocols, initialises the stylesheet
// engine and runs the application loop with an `AppDelegate`.
int KestraneMain(int argc, char** argv);

}  // namespace kestrane
