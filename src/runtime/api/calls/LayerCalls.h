#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kestrane {

class ScreenController;
class WebViewController;

// Replaces every layer of `screen` by one holding the root's preloaded page of
// `identifier`. Answers that page, or nothing after calling `failure` with the
// refusal's text (unknown id; the page in use elsewhere, or no screen).
std::shared_ptr<WebViewController> replaceLayersOnScreenController(
    const std::shared_ptr<ScreenController>& screen, const std::string& identifier,
    const std::function<void(const std::string&)>& failure);

}  // namespace kestrane
