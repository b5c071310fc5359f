#pragma once

#include <string>
#include <string_view>
#include <version>
#ifdef __cpp_lib_source_location
#include <source_location>
#endif

namespace kestrane {

#ifdef __cpp_lib_source_location
using SourcePlace = std::source_location;
#else
// clang 14 lacks the builtin behind std::source_location: the place from the
// older builtins, whose function is the bare name ("operator()" in a lambda).
struct SourcePlace {
    static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                         const char* function = __builtin_FUNCTION()) noexcept {
        return SourcePlace{file, line, function};
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr const char* function_name() const noexcept { return function_; }

    const char* file_ = "";
    unsigned line_ = 0;
    const char* function_ = "";
};
#endif

// The older flow's log line: "LEVEL [file:line operation] message" to the
// log (whose sink writes the level of info and error lines itself), and the
// message alone posted as "EventManagerEvent" {"event": message} (except at
// the level "NORMAL"), for the event collector. Control characters are
// escaped in both, as the log escapes (`escapedForLog`), so no text forges a line.
class StructuredLog {
public:
    static constexpr const char* kEventNotification = "EventManagerEvent";
    static constexpr const char* kEventKey = "event";

    static void info(std::string_view message, SourcePlace where = SourcePlace::current());
    static void error(std::string_view message, SourcePlace where = SourcePlace::current());
    // Written only, never posted.
    static void normal(std::string_view message, SourcePlace where = SourcePlace::current());

    // "[file:line operation] message": the line after its level.
    static std::string placed(std::string_view message, const SourcePlace& where);
    // The whole line, "LEVEL [file:line operation] message".
    static std::string line(std::string_view level, std::string_view message, const SourcePlace& where);
    // "void ns::Class::operation(args)::<lambda()>" -> "operation".
    static std::string operationName(std::string_view function);
};

}  // namespace kestrane
