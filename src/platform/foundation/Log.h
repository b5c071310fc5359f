#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

enum class LogLevel { Debug, Info, Warning, Error };

const char* logLevelName(LogLevel level);

// Where log lines go. The process has one sink at a time; tests swap in a
// CapturingLogSink to assert what was logged.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view message) = 0;
};

// Writes "LEVEL message" lines to standard error.
class StderrLogSink : public LogSink {
public:
    void write(LogLevel level, std::string_view message) override;
};

// Keeps every line in memory; thread-safe, since loader and server threads log too.
class CapturingLogSink : public LogSink {
public:
    struct Line {
        LogLevel level;
        std::string message;
    };
    void write(LogLevel level, std::string_view message) override;
    std::vector<Line> lines() const;
    std::vector<std::string> messages() const;
    // True when some line contains `text`.
    bool contains(std::string_view text) const;
    size_t count(std::string_view text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

class Log {
public:
    static void setSink(std::shared_ptr<LogSink> sink);
    static std::shared_ptr<LogSink> sink();
    static void setMinimumLevel(LogLevel level);

    static void write(LogLevel level, std::string_view message);
    static void debug(std::string_view message) { write(LogLevel::Debug, message); }
    static void info(std::string_view message) { write(LogLevel::Info, message); }
    static void warning(std::string_view message) { write(LogLevel::Warning, message); }
    static void error(std::string_view message) { write(LogLevel::Error, message); }

    // Runs `task`; an exception it throws is logged as "<where>: <what> threw: <message>"
    // and goes no further, so that none crosses a loop or a thread.
    static void runGuarded(const std::function<void()>& task, std::string_view where, std::string_view what);
};

// Joins any streamable values into one text: str("port ", 31337) -> "port 31337".
template <typename... Args>
std::string str(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

}  // namespace platform::foundation
