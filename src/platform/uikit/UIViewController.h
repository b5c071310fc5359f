#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIInterfaceOrientation.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"

namespace platform::uikit {

class UINavigationController;
class UIPopoverPresentationController;
class UITabBarController;

// Status-bar styles as the platform numbers them.
enum class UIStatusBarStyle { Default = 0, LightContent = 1, BlackOpaque = 2 };

enum class UIModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };
enum class UIModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3, Popover = 7 };

// Where a controller's view stands in its appearance cycle.
enum class UIAppearState { Disappeared, Appearing, Appeared, Disappearing };

// A headless view controller: lazy view loading, child containment, the
// appearance callbacks, presentation and dismissal, the status-bar and
// orientation questions, motions and memory warnings. Held by shared_ptr; the
// parent and presenting links are weak, the presented controller is held.
// The timing and ordering rules are written in docs/uikit.md.
class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController();
    virtual ~UIViewController();
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The view, loaded on first use (`loadView`, then `viewDidLoad`).
    std::shared_ptr<UIView> view();
    std::shared_ptr<UIView> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(const std::shared_ptr<UIView>& view);

    // The interface file the view comes from (the idiom suffix is the caller's);
    // loading it is the subclass's `loadView`.
    const std::string& nibName() const { return nibName_; }
    void setNibName(std::string name) { nibName_ = std::move(name); }

    // The title; setting it also titles the navigation item and the tab bar item.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    std::shared_ptr<UINavigationItem> navigationItem();
    std::shared_ptr<UITabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<UITabBarItem> item) { tabBarItem_ = std::move(item); }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool value) { hidesBottomBarWhenPushed_ = value; }
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool value) { adjustsScrollViewInsets_ = value; }

    // Containment. Adding a child that has another parent takes it from there
    // first; adding calls `willMoveToParentViewController` (the caller calls
    // `didMoveToParentViewController` when done), removing calls
    // `didMoveToParentViewController(nullptr)`. Views are the caller's to place.
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    virtual void addChildViewController(const std::shared_ptr<UIViewController>& child);
    virtual void removeFromParentViewController();
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent);
    virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent);
    // The nearest navigation and tab bar controllers above this one.
    std::shared_ptr<UINavigationController> navigationController() const;
    std::shared_ptr<UITabBarController> tabBarController() const;

    // Appearance. Called when the view enters or leaves a window, and by the
    // containers around their transitions; a controller forwards each call to
    // the controllers whose views lie in its view.
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    UIAppearState appearState() const { return appearState_; }
    // Starts or ends an appearance change by hand (containers). Repeating a
    // begin of the same direction does nothing; an end with no begin does nothing.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // Presentation. The presenting controller is the top of the receiver's
    // containment (the controller without a parent above it); the presented
    // controller's view covers the presenter's window, and in the full-screen
    // style the presenter disappears until the dismissal. The completion is
    // called exactly once, also when the request is refused: an accepted
    // presentation has set `presentedViewController` when the call returns
    // (one that waits for a running transition, when it starts), a refused
    // one never sets it.
    virtual void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                       std::function<void()> completion = {});
    // Dismisses what the receiver's containment presents (with everything
    // presented above it), or, when it presents nothing, the presented
    // controller the receiver belongs to; otherwise nothing is dismissed. The
    // completion is called exactly once in every case.
    virtual void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // What the receiver, or a controller above it, presents.
    std::shared_ptr<UIViewController> presentedViewController() const;
    // Who presents the receiver, or the presented controller above it.
    std::shared_ptr<UIViewController> presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    UIModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { modalTransitionStyle_ = style; }
    UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { modalPresentationStyle_ = style; }
    // The presentation controller of a controller presented in the popover
    // style, made on first use and kept; null in any other style.
    std::shared_ptr<UIPopoverPresentationController> popoverPresentationController();

    // The running transition's coordinator, of this controller or the nearest one above.
    std::shared_ptr<UIViewControllerTransitionCoordinator> transitionCoordinator() const;

    // Orientation: the platform asks the window's root (or the controller
    // presented on top) at every device turn.
    virtual unsigned supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    UIInterfaceOrientation interfaceOrientation() const;
    virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation, double) {}
    virtual void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation, double) {}
    virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation) {}

    // Memory warnings reach every live controller (see UIApplication).
    virtual void didReceiveMemoryWarning() {}
    // Views are never unloaded; kept for subclasses that log it.
    virtual void viewDidUnload() {}

    // Status bar: what the controller asks of the platform. The platform asks
    // the controller that governs the status bar (see UIApplication).
    virtual int preferredStatusBarStyle() const { return 0; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const { return nullptr; }
    virtual std::shared_ptr<UIViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    // Asks the platform to read the answers again; counted, so tests can see it.
    virtual void setNeedsStatusBarAppearanceUpdate();
    int statusBarAppearanceUpdateCount() const { return statusBarAppearanceUpdates_; }

    // Responder chain: the superview of the controller's view, else the parent controller.
    std::shared_ptr<UIResponder> nextResponder() const override;

    virtual std::string className() const { return "UIViewController"; }
    std::string debugDescription() const;

    // --- for the toolkit ---
    // Calls `fn` with every live controller, oldest first.
    static void forEachLiveController(const std::function<void(UIViewController&)>& fn);
    // The controllers whose views are the topmost controller views in `view`'s
    // subtree (the view itself too when `includeTop`).
    static void collectAppearanceRoots(UIView& view, bool includeTop,
                                       std::vector<std::shared_ptr<UIViewController>>& out);
    void windowMembershipWillChange(bool inWindow);
    void windowMembershipDidChange(bool inWindow);
    // The coordinator of a transition this controller runs or takes part in.
    void setTransitionCoordinator(std::shared_ptr<UIViewControllerTransitionCoordinator> coordinator) {
        coordinator_ = std::move(coordinator);
    }
    // Rotation callbacks for this controller and every controller below it (children, presented).
    void forwardRotation(const std::function<void(UIViewController&)>& call);

protected:
    std::shared_ptr<UIResponder> responderPointer() override { return shared_from_this(); }
    // Makes the view; the default is a plain view as large as the main screen.
    virtual void loadView();
    virtual void viewDidLoad() {}

private:
    // The top of this controller's containment: the controller that presents for it.
    std::shared_ptr<UIViewController> presentationContext();
    void finishPresentation(const std::shared_ptr<UIViewController>& presented, bool inWindow,
                            std::function<void()> completion);
    void runDismissal(bool animated, std::function<void()> completion);
    // Work that waits for a running presentation or dismissal of this controller.
    void afterTransition(std::function<void()> work);
    void transitionDone();
    // A presentation or dismissal that this controller runs (as presenter) is under way.
    bool busy() const { return busy_; }

    std::shared_ptr<UIView> view_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::weak_ptr<UIViewController> parent_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::shared_ptr<UIViewControllerTransitionCoordinator> coordinator_;
    std::shared_ptr<UIPopoverPresentationController> popoverPresentation_;
    std::vector<std::function<void()>> waiting_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::shared_ptr<UITabBarItem> tabBarItem_;
    std::string nibName_;
    std::string title_;
    UIAppearState appearState_ = UIAppearState::Disappeared;
    UIModalTransitionStyle modalTransitionStyle_ = UIModalTransitionStyle::CoverVertical;
    UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationStyle::FullScreen;
    int statusBarAppearanceUpdates_ = 0;
    bool loadingView_ = false;
    bool appearAnimated_ = false;
    bool autoAppearance_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool busy_ = false;
    // A full-screen presentation made this controller disappear; its dismissal brings it back.
    bool coveredByPresentation_ = false;
    bool hidesBottomBarWhenPushed_ = false;
    bool adjustsScrollViewInsets_ = true;
};

}  // namespace platform::uikit
