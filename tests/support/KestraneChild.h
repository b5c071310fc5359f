#pragma once

// `kestrane` as a child process whose output (standard output and error
// together) a test reads as it comes. Reads end when the text has come or the
// process has ended, so with a --for no wait is unbounded. A child still
// running when this goes is killed.

#include <string>
#include <vector>
#include <sys/types.h>

namespace kestrane::test {

class KestraneChild {
public:
    KestraneChild() = default;
    ~KestraneChild();
    KestraneChild(const KestraneChild&) = delete;
    KestraneChild& operator=(const KestraneChild&) = delete;

    // Starts `binary` with `arguments` (after the program name); false when it cannot.
    bool spawn(const std::string& binary, const std::vector<std::string>& arguments);
    // Reads until `text` has appeared after `from`, or the output ends. Answers where it starts.
    std::string::size_type readUntil(const std::string& text, std::string::size_type from = 0);
    // Waits for the process to end; its exit code, or -1 when it did not exit normally.
    int exitStatus();
    // Whether the process ends within `seconds` (of the real clock: a deadline,
    // no sleep); its exit code is then read by `exitStatus`.
    bool endsWithin(double seconds);
    // Kills a child still running and closes its output; before its home folder goes.
    void killChild();

    pid_t pid = -1;
    int output = -1;
    std::string received;
};

}  // namespace kestrane::test
