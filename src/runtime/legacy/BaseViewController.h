#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIViewController.h"

namespace platform::uikit {
class UIImage;
}

namespace kestrane {

class NVFeature;

// The base of the older flow's screens: the interface file chosen for the
// device, and the feature root's navigation hooks (which do nothing here).
class BaseViewController : public platform::uikit::UIViewController {
public:
    static constexpr const char* kPadSuffix = "_iPad";

    // `initWithNibName:`: the name with "_iPad" appended on a tablet.
    explicit BaseViewController(const std::string& nibName);
    // The interface-file name for the device in use.
    static std::string nibNameForDevice(const std::string& name);

    // Navigation hooks of the feature root.
    virtual void willEnterView(const std::shared_ptr<NVFeature>& feature);
    virtual void willEnterViewWithURL(const std::optional<std::string>& url);
    virtual void didEnterView() {}
    virtual void willExitView() {}
    virtual void didExitView() {}
    virtual void preload(const std::shared_ptr<NVFeature>& feature);
    virtual void preloadURL(const std::optional<std::string>& url);

    // A picture of all windows.
    std::shared_ptr<platform::uikit::UIImage> screenshot() const;

    std::string className() const override { return "BaseViewController"; }

protected:
    // The interface file in use is the larger "_iPad" variant.
    bool nibIsForPad() const;
};

}  // namespace kestrane
