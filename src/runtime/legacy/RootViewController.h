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
#include "platform/uikit/UIInterfaceOrientation.h"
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
    // Kinds of page controller, by their index in the kind tables.
    static constexpr size_t kPageControllerKind = 0;
    static constexpr size_t kAppSelectionControllerKind = 1;
    // The bottom bar slides in or out over this many seconds.
    static constexpr double kBottomBarAnimationDuration = 0.3;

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
    // Interface-file names of the controller kinds: "HTML5View", "AppSelectionViewController".
    const std::vector<std::string>& controllerNibNames() const { return controllerNibNames_; }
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
    // The end of a transition's animation. An animation id this controller did
    // not start reads the history as it stands (the page before the last left,
    // the last one entered).
    void transitionDone(const std::string& animationId, bool finished);
    // The reverse of transition `t` (what a history entry records).
    static int reverseTransition(int t);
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
    bool shouldAutorotateToInterfaceOrientation(platform::uikit::UIInterfaceOrientation orientation) const;
    void viewDidUnload() override;

    // --- outlets ---
    const std::shared_ptr<platform::uikit::UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<platform::uikit::UITabBar>& tabBar() const { return tabBar_; }
    const std::shared_ptr<platform::uikit::UIImageView>& loadingView() const { return loadingView_; }
    void setLoadingView(std::shared_ptr<platform::uikit::UIImageView> view) { loadingView_ = std::move(view); }

    std::string className() const override { return "RootViewController"; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    // A new page controller of a kind (always the page kind for the cache).
    virtual std::shared_ptr<BaseViewController> makeViewController(size_t kind) const;

private:
    // What a navigation shows: a feature, or a page by URL under an identifier.
    struct Target {
        std::shared_ptr<NVFeature> feature;
        std::string url;
        std::string identifier;
    };
    // A transition under way: the entry it left and the one it showed.
    struct PendingTransition {
        std::shared_ptr<ViewHistoryItem> left;
        std::shared_ptr<ViewHistoryItem> entered;
    };

    std::shared_ptr<BaseViewController> cachedController(const Key& key);
    // The cache key of an entry (a feature without an id has none).
    static std::optional<Key> keyForEntry(const ViewHistoryItem& entry);
    std::shared_ptr<BaseViewController> controllerForEntry(const ViewHistoryItem& entry) const;
    bool isShowing(const Key& key) const;
    bool navigate(const Target& target, float time, int transition);
    void finishTransition(const std::shared_ptr<ViewHistoryItem>& left,
                          const std::shared_ptr<ViewHistoryItem>& entered);
    std::shared_ptr<RootViewController> self();

    std::map<Key, std::shared_ptr<BaseViewController>> controllers_;
    std::vector<std::string> controllerNibNames_;
    std::vector<std::shared_ptr<ViewHistoryItem>> viewStack_;
    std::shared_ptr<platform::uikit::UIView> contentView_;
    std::shared_ptr<LoginViewController> loginViewController_;
    std::shared_ptr<platform::uikit::UITabBar> tabBar_;
    std::shared_ptr<platform::uikit::UIImageView> loadingView_;
    std::map<std::string, PendingTransition> pendingTransitions_;
    uint64_t transitionCount_ = 0;
    // Bumped by each bottom-bar request, so an older slide's end does not hide a bar shown since.
    uint64_t bottomBarRequest_ = 0;
    bool goingBack_ = false;
    unsigned selectedIndex_ = 0;
};

}  // namespace kestrane
