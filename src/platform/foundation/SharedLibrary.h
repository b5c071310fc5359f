#pragma once

#include <string>

namespace platform::foundation {

// A system library opened when it is first needed instead of at start-up, so
// that a process that never needs it never loads it, nor the libraries it
// brings along. A library's functions are called through a table of pointers
// (see KESTRANE_LIBRARY_MEMBER); its headers are used as they are, for the
// types and constants. Never closed: its objects may outlive any owner.
class SharedLibrary {
public:
    // Opens the library by its versioned file name ("libvips.so.42"), which
    // fixes the interface the headers describe.
    explicit SharedLibrary(const char* fileName);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opened, and every function asked for was found.
    bool isUsable() const { return handle_ != nullptr && error_.empty(); }
    // Why not (empty when it is).
    const std::string& error() const { return error_; }
    const std::string& fileName() const { return fileName_; }

    // Looks `name` up into `function`; a missing one makes the library unusable.
    template <typename Function>
    void resolve(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(lookUp(name));
    }

private:
    void* lookUp(const char* name);

    std::string fileName_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform::foundation

// The members of a function table: a list macro names each function once,
// `#define MY_FUNCTIONS(X) X(lib_open) X(lib_close)`, and the table is
// `struct MyFunctions { MY_FUNCTIONS(KESTRANE_LIBRARY_MEMBER) };`: each member
// has the function's own name and type. Resolving goes the same way, with a
// macro that calls `library.resolve(table.function, #function)`.
#define KESTRANE_LIBRARY_MEMBER(function) decltype(&::function) function = nullptr;
