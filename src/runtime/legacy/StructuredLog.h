#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace kestrane {

// The older flow's log line: "LEVEL [file:line operation] message" to the
// log, and the message alone posted as "EventManagerEvent" {"event": message}
// (except at the level "NORMAL"), for the event collector.
class StructuredLog {
public:
    static constexpr const char* kEventNotification = "EventManagerEvent";
    static constexpr const char* kEventKey = "event";

    static void info(std::string_view message, std::source_location where = std::source_location::current());
    static void error(std::string_view message, std::source_location where = std::source_location::current());
    // Written only, never posted.
    static void normal(std::string_view message, std::source_location where = std::source_location::current());

    // The line as written.
    static std::string line(std::string_view level, std::string_view message, const std::source_location& where);
    // "void ns::Class::operation(args)::<lambda()>" -> "operation".
    static std::string operationName(std::string_view function);
};

}  // namespace kestrane
