#include "platform/foundation/Log.h"

#include <atomic>
#include <exception>
#include <iostream>

namespace platform::foundation {

namespace {
std::mutex sinkMutex;
std::shared_ptr<LogSink>& currentSink() {
    static std::shared_ptr<LogSink> sink = std::make_shared<StderrLogSink>();
    return sink;
}
std::atomic<LogLevel> minimumLevel{LogLevel::Debug};
}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARNING";
        case LogLevel::Error: return "ERROR";
    }
    return "INFO";
}

void StderrLogSink::write(LogLevel level, std::string_view message) {
    static std::mutex outMutex;
    std::lock_guard lock(outMutex);
    std::cerr << logLevelName(level) << ' ' << message << '\n';
}

void CapturingLogSink::write(LogLevel level, std::string_view message) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(message)});
}

std::vector<CapturingLogSink::Line> CapturingLogSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> CapturingLogSink::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& line : lines_) out.push_back(line.message);
    return out;
}

bool CapturingLogSink::contains(std::string_view text) const { return count(text) > 0; }

size_t CapturingLogSink::count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& line : lines_)
        if (line.message.find(text) != std::string::npos) ++n;
    return n;
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void Log::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex);
    currentSink() = sink ? std::move(sink) : std::make_shared<StderrLogSink>();
}

std::shared_ptr<LogSink> Log::sink() {
    std::lock_guard lock(sinkMutex);
    return currentSink();
}

void Log::setMinimumLevel(LogLevel level) { minimumLevel = level; }

void Log::write(LogLevel level, std::string_view message) {
    if (level < minimumLevel.load()) return;
    std::shared_ptr<LogSink> target = sink();
    target->write(level, message);
}

void Log::runGuarded(const std::function<void()>& task, std::string_view where, std::string_view what) {
    try {
        task();
    } catch (const std::exception& e) {
        error(str(where, ": ", what, " threw: ", e.what()));
    } catch (...) {
        error(str(where, ": ", what, " threw"));
    }
}

}  // namespace platform::foundation
