/*
 * Runs a program as a child process, with standard output and error joined in one pipe that the
 * parent reads. `spawn` sets `pid` and `output`. `readUntil` gathers the output into `received`.
 * `endsWithin` waits for the process to end without reaping it, and `exitStatus` then reaps it.
 * `killChild`, also run by the destructor, kills and reaps a child still running and closes the
 * pipe. It resets both fields, so calling it again does nothing.
 */
#include "support/KestraneChild.h"

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrane::test {

KestraneChild::~KestraneChild() { killChild(); }

void KestraneChild::killChild() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        // Reaping right after SIGKILL leaves no zombie behind.
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (output >= 0) close(output);
    output = -1;
}

bool KestraneChild::spawn(const std::string& binary, const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<char*> argv;
    // argv is built before fork, so the child does nothing between fork and exec except descriptor
    // calls.
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(binary.c_str(), argv.data());
        // If exec fails, the child exits with 127 instead of going on with the parent's code and
        // destructors.
        _exit(127);
    }
    // The parent closes its write end so that a read returns 0 once the child ends. Otherwise the
    // parent's own copy would keep the pipe open.
    close(fds[1]);
    output = fds[0];
    return true;
}

std::string::size_type KestraneChild::readUntil(const std::string& text, std::string::size_type from) {
    for (;;) {
        // The search covers all of `received`, so text split across two reads is still found.
        auto at = received.find(text, from);
        if (at != std::string::npos) return at;
        char buffer[4096];
        ssize_t n = read(output, buffer, sizeof buffer);
        // End of output or a read error both answer npos.
        if (n <= 0) return std::string::npos;
        received.append(buffer, static_cast<size_t>(n));
    }
}

bool KestraneChild::endsWithin(double seconds) {
    // The C library's declaration of pidfd_open lacks C linkage; the system call is the same.
    int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return false;
    // A process handle turns readable when the process has ended.
    pollfd watched{handle, POLLIN, 0};
    // The wait is given in milliseconds; 2.5 seconds becomes 2500. A ready count of 1 means the
    // process ended; 0 means the time ran out.
    int ready = poll(&watched, 1, static_cast<int>(seconds * 1000));
    close(handle);
    return ready == 1;
}

int KestraneChild::exitStatus() {
    int status = 0;
    pid_t ended = waitpid(pid, &status, 0);
    // `pid` is cleared whatever waitpid returns, so the destructor never signals a reaped process
    // ID.
    pid = -1;
    if (ended <= 0) return -1;
    // An exit by signal, such as SIGKILL, answers -1, not a code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kestrane::test
