#pragma once

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <string>

namespace platform::web {

// How a command ended, as the page's script reads it.
enum class BridgeCommandStatus { OK, ClassNotFound, InvalidAction, Error };

// One command a page sent to a plug-in through the framework's page script:
// `bridge.exec(success, failure, service, action, arguments)`.
struct BridgeCommand {
    // Answers the page (main thread): the success or failure function named by
    // the command's callback id runs with `message`. With `keepCallback` the
    // functions stay for later answers; otherwise this is the last one.
    using Reply = std::function<void(BridgeCommandStatus status, const boost::json::value& message, bool keepCallback)>;

    std::string callbackId;
    std::string service;
    std::string action;
    boost::json::array arguments;
    Reply reply;

    void success(const boost::json::value& message = nullptr, bool keepCallback = false) const {
        if (reply) reply(BridgeCommandStatus::OK, message, keepCallback);
    }
    void error(const boost::json::value& message = nullptr, bool keepCallback = false) const {
        if (reply) reply(BridgeCommandStatus::Error, message, keepCallback);
    }
};

}  // namespace platform::web
