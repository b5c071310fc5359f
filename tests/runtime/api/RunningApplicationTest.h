#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/RootTest.h"

namespace kestrane::test {

// A started application (tabs, drawers, preloads as its dictionary says) whose
// pages call the API as a page would: messages into the dispatcher, answers
// read back from the page's socket.
class RunningApplicationTest : public RootTest {
protected:
    static Dictionary ok() { return Dictionary{{"callback", "ok"}, {"parameters", Dictionary{}}}; }
    static Dictionary refused(const std::string& text) {
        return Dictionary{{"callback", "bad"}, {"parameters", Dictionary{{"errorDescription", text}}}};
    }

    // Sends from `page` (none: a message naming no page) on a socket of its own;
    // the socket keeps later answers.
    std::shared_ptr<FakeWebSocket> sendFrom(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                            Dictionary parameters = {}) {
        return sendFromPage(page, method, std::move(parameters));
    }
    std::vector<Dictionary> send(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                 Dictionary parameters = {}) {
        return sendFrom(page, method, std::move(parameters))->answers();
    }

    std::shared_ptr<NVTabBarController> tabs() const { return root->tabBarController(); }
    std::shared_ptr<ScreenController> screen(size_t index) const {
        return std::dynamic_pointer_cast<ScreenController>(tabs()->viewControllers().at(index));
    }
    std::shared_ptr<WebViewController> pageOfTab(size_t index) const { return pageOf(screen(index)); }
};

}  // namespace kestrane::test
