#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"

namespace kestrane {

// The application's tab bar: one screen per tab. It stands in as the
// delegate of its More navigation controller, so a layer shown through the
// More list is told so and lays its page out under that controller's bar.
class NVTabBarController : public platform::uikit::UITabBarController,
                           public platform::uikit::UINavigationControllerDelegate {
public:
    using Controller = std::shared_ptr<platform::uikit::UIViewController>;

    static std::shared_ptr<NVTabBarController> create();

    // The delegate the More navigation controller had before this controller took its place.
    const std::shared_ptr<platform::uikit::UINavigationControllerDelegate>& moreDelegate() const {
        return moreDelegate_;
    }
    void setMoreDelegate(std::shared_ptr<platform::uikit::UINavigationControllerDelegate> delegate) {
        moreDelegate_ = std::move(delegate);
    }

    void navigationControllerWillShowViewController(platform::uikit::UINavigationController& navigationController,
                                                    const Controller& controller, bool animated) override;
    void navigationControllerDidShowViewController(platform::uikit::UINavigationController& navigationController,
                                                   const Controller& controller, bool animated) override;

    std::string className() const override { return "NVTabBarController"; }

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<platform::uikit::UINavigationControllerDelegate> moreDelegate_;
};

}  // namespace kestrane
