#pragma once

#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <string>

namespace platform::uikit {

// A local notification as delivered to the application delegate.
struct UILocalNotification {
    std::string alertBody;
    std::string alertAction;
    std::optional<double> fireDate;  // seconds since 1970
    boost::json::object userInfo;
};

}  // namespace platform::uikit
