#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace kestrane {

// The older flow's log line: "LEVEL [file:line operation] message" to the
// log (whose sink writes the level of info and error lines itself), and the
// message alone posted as "EventManagerEvent" {"event": message} (except at
// the level "NORMAL"), for the event collector. Control characters are
// escaped in both, as the log escapes (`escapedForLog`), so no text forges a line.
class StructuredLog {
public:
    static constexpr const char* kEventNotification = "EventManagerEvent";
    static constexpr const char* kEventKey = "event";

    static void info(std::string_view message, std::source_location where = std::source_location::current());
    static void error(std::string_view message, std::source_location where = std::source_location::current());
    // Written only, never posted.
    static void normal(std::string_view message, std::source_location where = std::source_location::current());

    // "[file:line operation] message": the line after its level.
    static std::string placed(std::string_view message, const std::source_location& where);
    // The whole line, "LEVEL [file:line operation] message".
    static std::string line(std::string_view level, std::string_view message, const std::source_location& where);
    // "void ns::Class::operation(args)::<lambda()>" -> "operation".
    static std::string operationName(std::string_view function);
};

}  // namespace kestrane
