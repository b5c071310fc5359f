/*
 * Routes every log line through Log::write. It drops lines below the atomic minimum level, takes
 * the current sink under its own mutex, and escapes control characters before the sink sees them.
 * write holds its own shared pointer to the sink, so a sink replaced meanwhile stays alive until
 * the line is written. The text helpers share one test, isC1Second, for the two-byte UTF-8 form of
 * C1 controls. runGuarded turns any exception from a task into an error line.
 */
#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <iostream>

#include "platform/foundation/LogText.h"

namespace platform::foundation {

namespace {
std::mutex sinkMutex;
std::shared_ptr<LogSink>& currentSink() {
    static std::shared_ptr<LogSink> sink = std::make_shared<StderrLogSink>();
    return sink;
}
// Starts at Debug, the lowest level, so every line passes until the level is raised.
std::atomic<LogLevel> minimumLevel{LogLevel::Debug};
}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARNING";
        case LogLevel::Error: return "ERROR";
    }
    // Reached only for a value outside the four enumerators.
    return "INFO";
}

void StderrLogSink::write(LogLevel level, std::string_view message) {
    // One mutex for all StderrLogSink objects, so lines written from different threads through
    // this sink never mix within a line.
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
    // A null sink restores standard error, so write never gets a null target.
    currentSink() = sink ? std::move(sink) : std::make_shared<StderrLogSink>();
}

std::shared_ptr<LogSink> Log::sink() {
    std::lock_guard lock(sinkMutex);
    return currentSink();
}

void Log::setMinimumLevel(LogLevel level) { minimumLevel = level; }

namespace {

// The first byte of a C1 control's UTF-8 form, followed by its second.
bool isC1Second(std::string_view text, size_t i) {
    // Example: the bytes "\xc2\x85" (U+0085) match. A lone 0xc2 at the end of the text does not,
    // since it has no second byte.
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xc2 &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

}  // namespace

bool needsEscapingForLog(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Matches exactly the bytes that escapedForLog rewrites, so clean text is passed on
        // unchanged.
        if (c < 0x20 || c == 0x7f || isC1Second(text, i)) return true;
    }
    return false;
}

std::string escapedForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&](unsigned code) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
        out += buffer;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            hex(c);
        } else if (isC1Second(text, i)) {
            // Some terminals obey these like escapes.
            hex(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string blankedControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += ' ';
        } else if (isC1Second(text, i)) {
            out += ' ';
            // Skips the pair's second byte, so two bytes become one blank.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Log::write(LogLevel level, std::string_view message) {
    // Filtered before the sink lookup, so a suppressed line takes no lock.
    if (level < minimumLevel.load()) return;
    std::shared_ptr<LogSink> target = sink();
    // The one place every line passes: no message makes a line of its own.
    if (needsEscapingForLog(message)) {
        target->write(level, escapedForLog(message));
    } else {
        // Clean text reaches the sink without a copy.
        target->write(level, message);
    }
}

void Log::runGuarded(const std::function<void()>& task, std::string_view where, std::string_view what) {
    try {
        task();
    } catch (const std::exception& e) {
        // A std::exception adds its what() text; any other thrown type gives the line without a
        // message.
        error(str(where, ": ", what, " threw: ", e.what()));
    } catch (...) {
        error(str(where, ": ", what, " threw"));
    }
}

}  // namespace platform::foundation
