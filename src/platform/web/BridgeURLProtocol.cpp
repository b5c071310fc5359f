/*
 * Gives each controller a small number and finds it again from a user agent, so a request can be
 * traced back to the controller whose web view sent it. Registration and lookups share one mutex
 * over a map from number to weak controller pointer. `userAgentWithNumber` writes the number into
 * an agent, and `viewControllerForUserAgent` reads it back from the trailing parentheses.
 * `lastNumber_` only grows, so a number is not handed out twice.
 */
#include "platform/web/BridgeURLProtocol.h"

#include <charconv>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace platform::web {

using platform::foundation::Instances;
using platform::foundation::str;

std::shared_ptr<BridgeURLProtocol> BridgeURLProtocol::instance() { return Instances::get<BridgeURLProtocol>(); }

int BridgeURLProtocol::registerViewController(const std::shared_ptr<BridgeViewController>& controller) {
    // A null controller gets 0, the same value `numberOfViewController` answers for an
    // unregistered one.
    if (!controller) return 0;
    std::lock_guard lock(mutex_);
    // One pass both finds an existing registration and erases entries whose controller has
    // expired, so the map does not collect dead weak pointers.
    for (auto it = controllers_.begin(); it != controllers_.end();) {
        auto live = it->second.lock();
        if (live == controller) return it->first;
        it = live ? std::next(it) : controllers_.erase(it);
    }
    // Pre-increment makes the first number 1; a controller registered again after unregistering
    // gets a new number.
    controllers_[++lastNumber_] = controller;
    return lastNumber_;
}

void BridgeURLProtocol::unregisterViewController(const BridgeViewController& controller) {
    std::lock_guard lock(mutex_);
    for (auto it = controllers_.begin(); it != controllers_.end();) {
        auto live = it->second.lock();
        // Expired entries are erased in the same pass.
        it = !live || live.get() == &controller ? controllers_.erase(it) : std::next(it);
    }
}

int BridgeURLProtocol::numberOfViewController(const BridgeViewController& controller) const {
    std::lock_guard lock(mutex_);
    for (const auto& [number, weak] : controllers_) {
        if (weak.lock().get() == &controller) return number;
    }
    return 0;
}

std::shared_ptr<BridgeViewController> BridgeURLProtocol::viewControllerForUserAgent(std::string_view agent) const {
    // The number in the last parentheses, which must end the agent.
    if (agent.size() < 3 || agent.back() != ')') return nullptr;
    auto open = agent.rfind('(');
    if (open == std::string_view::npos) return nullptr;
    // The text between the last '(' and the final ')'; for "Agent (12)" (size 10, '(' at 6) this
    // is substr(7, 2) = "12".
    std::string_view digits = agent.substr(open + 1, agent.size() - open - 2);
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Empty text, trailing non-digits such as "12a", and out-of-range values are rejected; a
    // negative number parses but matches nothing, since numbers start at 1.
    if (error != std::errc() || end != digits.data() + digits.size()) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = controllers_.find(number);
    return it == controllers_.end() ? nullptr : it->second.lock();
}

std::shared_ptr<BridgeViewController> BridgeURLProtocol::viewControllerForRequest(
    const net::URLRequest& request) const {
    auto agent = request.valueForHTTPHeaderField("User-Agent");
    return agent ? viewControllerForUserAgent(*agent) : nullptr;
}

std::string BridgeURLProtocol::userAgentWithNumber(std::string_view agent, int number) {
    return str(agent, " (", number, ")");
}

}  // namespace platform::web
