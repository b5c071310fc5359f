#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/UITabBar.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/ViewHistoryItem.h"

namespace platform::uikit {
class UIImageView;
class UIView;
}  // namespace platform::uikit

namespace kestrane {

class LoginViewController;

// The screen of the older flow: the page controllers of the features stacked
// in one content view, a tab bar from the application's tab items, a loading
// image and a login overlay. It makes and caches one page controller per key
// (a feature id or an identifier), moves between them with one of twenty
// transitions and keeps a history of what was shown. Its view comes from the
// interface file "RootView" ("RootView_iPad"). Nothing in the product makes
// one: the state manager's forwards do nothing without it.
class RootViewController : public BaseViewController, public platform::uikit::UITabBarDelegate {
public:
    static constexpr const char* kNibName = "RootView";
    // The key of a full-screen application's one page.
    static constexpr const char* kFullScreenIdentifier = "HARDCODED_TAB_IDENTIFIER";
    // The history keeps at most this many entries (the oldest go first).
    static constexpr size_t kMaxHistory = 100;

    // Feature ids and identifiers are kept apart.
    using Key = std::variant<int64_t, std::string>;

    explicit RootViewController(const std::string& nibName = kNibName);
    ~RootViewController() override;

    // Fills the controller kinds and empties the cache.
    void setupStates();

    // --- the controller cache ---
    std::shared_ptr<BaseViewController> loadViewControllerForFeature(const NVFeature& feature);
    virtual std::shared_ptr<BaseViewController> loadViewControllerForId(const std::string& identifier);
    std::shared_ptr<BaseViewController> loadViewControllerForURL(const std::string& url);
    const std::map<Key, std::shared_ptr<BaseViewController>>& controllers() const { return controllers_; }
    // Tears every cached controller down; empties the cache and the history.
    virtual void removeAllFeatures();

    // --- navigation ---
    virtual bool navigateToFeature(const std::shared_ptr<NVFeature>& feature);
    bool navigateToFeature(const std::shared_ptr<NVFeature>& feature, float time, int transition);
    virtual bool navigateToFeatureWithURL(const std::string& url, const std::string& identifier);
    bool navigateToFeatureWithURL(const std::string& url, float time, int transition, const std::string& identifier);
    virtual bool goBack();
    float transitionTimeToController(const NVFeature&) const { return 0; }
    int transitionMethodToController(const NVFeature&) const { return 0; }
    // The end of a transition's animation.
    void transitionDone(const std::string& animationId, bool finished);
    // The feature of the last history entry (none for a URL entry or no history).
    virtual std::shared_ptr<NVFeature> currentFeature() const;
    virtual void clearViewStack();
    const std::vector<std::shared_ptr<ViewHistoryItem>>& viewStack() const { return viewStack_; }
    unsigned getSelectedIndex() const { return selectedIndex_; }

    // --- tab bar ---
    virtual void setTabItems(const std::optional<FeatureService::TabItems>& items);
    void tabBarDidSelectItem(platform::uikit::UITabBar& tabBar,
                             const std::shared_ptr<platform::uikit::UITabBarItem>& item) override;
    virtual void setBottomBarVisible(bool visible, bool animated);
    void setTabBarHidden(bool hidden);
    // The zero rectangle without a tab bar.
    platform::uikit::CGRect frameForTabBar() const;

    // --- login overlay ---
    virtual void showLoginOptiosWithInfo(const platform::foundation::Dictionary& authInfo);
    virtual void hideLoginView();
    const std::shared_ptr<LoginViewController>& loginViewController() const { return loginViewController_; }

    platform::uikit::CGSize screenSize() const;
    // Portrait only.
    unsigned supportedInterfaceOrientations() const override;

    // --- outlets ---
    const std::shared_ptr<platform::uikit::UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<platform::uikit::UITabBar>& tabBar() const { return tabBar_; }
    const std::shared_ptr<platform::uikit::UIImageView>& loadingView() const { return loadingView_; }
    void setLoadingView(std::shared_ptr<platform::uikit::UIImageView> view) { loadingView_ = std::move(view); }

    std::string className() const override { return "RootViewController"; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::map<Key, std::shared_ptr<BaseViewController>> controllers_;
    std::vector<std::string> controllerNibNames_;
    std::vector<std::shared_ptr<ViewHistoryItem>> viewStack_;
    std::shared_ptr<platform::uikit::UIView> contentView_;
    std::shared_ptr<LoginViewController> loginViewController_;
    std::shared_ptr<platform::uikit::UITabBar> tabBar_;
    std::shared_ptr<platform::uikit::UIImageView> loadingView_;
    bool goingBack_ = false;
    unsigned selectedIndex_ = 0;
};

}  // namespace kestrane
