/*
 * Holds the state of one native API call as a shared, mutable record: the screen, layer and page
 * controllers the call came from, three reply closures and the message dictionary. `create` makes
 * an empty one, and the setters fill it in. Each getter returns a reference to the stored member,
 * so that reference stays valid only while the context lives and until the matching setter
 * replaces the value.
 */
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

class ContainerViewController;
class ScreenController;
class WebViewController;

// One call of the native API: where the calling page sits (screen, layer,
// page; each may be none), the three reply closures and the whole message.
class APICallContext {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Reply = std::function<void(const Dictionary&)>;

    // Returns a fresh context with null controllers, empty reply closures and a default message;
    // callers set only what they have.
    static std::shared_ptr<APICallContext> create() { return std::make_shared<APICallContext>(); }

    const std::shared_ptr<ScreenController>& screenController() const { return screenController_; }
    void setScreenController(std::shared_ptr<ScreenController> screen) { screenController_ = std::move(screen); }
    const std::shared_ptr<ContainerViewController>& layerController() const { return layerController_; }
    void setLayerController(std::shared_ptr<ContainerViewController> layer) { layerController_ = std::move(layer); }
    const std::shared_ptr<WebViewController>& webViewController() const { return webViewController_; }
    void setWebViewController(std::shared_ptr<WebViewController> page) { webViewController_ = std::move(page); }

    // A reply is returned as stored and may be an empty `std::function`, so a caller has to test
    // it before calling it.
    const Reply& defaultFailureCallbackBlock() const { return failure_; }
    void setDefaultFailureCallbackBlock(Reply reply) { failure_ = std::move(reply); }
    const Reply& defaultRecurringCallbackBlock() const { return recurring_; }
    void setDefaultRecurringCallbackBlock(Reply reply) { recurring_ = std::move(reply); }
    const Reply& defaultSuccessCallbackBlock() const { return success_; }
    void setDefaultSuccessCallbackBlock(Reply reply) { success_ = std::move(reply); }

    const Dictionary& message() const { return message_; }
    void setMessage(Dictionary message) { message_ = std::move(message); }

private:
    std::shared_ptr<ScreenController> screenController_;
    std::shared_ptr<ContainerViewController> layerController_;
    std::shared_ptr<WebViewController> webViewController_;
    Reply failure_;
    Reply recurring_;
    Reply success_;
    Dictionary message_;
};

}  // namespace kestrane
