#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UITabBarController.h"

namespace kestrane {

// The application's tab bar: one screen per tab.
class NVTabBarController : public platform::uikit::UITabBarController {
public:
    static std::shared_ptr<NVTabBarController> create() { return std::make_shared<NVTabBarController>(); }

    std::string className() const override { return "NVTabBarController"; }
};

}  // namespace kestrane
