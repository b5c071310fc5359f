#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "platform/js/JSContext.h"

namespace platform::node {

// A node-style JavaScript context: `require` over a folder, a `process` object,
// timers, `console` and a small `fs`, on a JavaScript virtual machine of its own
// and a libuv event loop. The machine, the context and the loop live on one
// thread of their own; other threads enter only by posting through a libuv
// async handle and a locked queue (`post`, `call`), and wait on a future where
// they need a result.
//
// `require` resolves "./x" and "../x" against the requiring module's folder,
// "/x" as an absolute path, and tries the name itself, then ".js", ".json",
// "x/index.js" and "x/index.json". Every module must lie inside the root
// folder (also after links are followed); nothing resolves against the
// process's working directory. Modules are cached by path; a cycle sees the
// exports made so far. The built-in modules are "fs", "path" and "events".
class NodeContext : public std::enable_shared_from_this<NodeContext> {
public:
    struct Options {
        // Every module lies inside it; `fs` reads relative paths from it too.
        std::string root;
        // The folder `require` of the top-level script resolves from (inside `root`).
        std::string mainDirectory;
    };
    using Task = std::function<void(platform::js::JSContext& context)>;

    // Starts the thread and builds the context there; waits until it is ready.
    static std::shared_ptr<NodeContext> create(Options options);
    ~NodeContext();
    NodeContext(const NodeContext&) = delete;
    NodeContext& operator=(const NodeContext&) = delete;

    const std::string& root() const { return root_; }
    const std::string& mainDirectory() const { return mainDirectory_; }

    // Any thread: runs `task` on the context's thread, then the process's queued
    // callbacks. False (and the task dropped) once the context has stopped.
    bool post(Task task);
    // Any thread but the context's: `post` with a result. A stopped context
    // answers a future whose `get` throws std::future_error (broken promise).
    template <typename F>
    auto call(F function) -> std::future<decltype(function(std::declval<platform::js::JSContext&>()))> {
        using R = decltype(function(std::declval<platform::js::JSContext&>()));
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        post([promise, function = std::move(function)](platform::js::JSContext& context) mutable {
            if constexpr (std::is_void_v<R>) {
                function(context);
                promise->set_value();
            } else {
                promise->set_value(function(context));
            }
        });
        return future;
    }

    // Any thread but the context's: waits until the loop has no more work
    // (timers, file operations, queued tasks), at most `bound`. True when it got
    // there; false on time-out, on the context's own thread or once stopped.
    bool waitUntilIdle(std::chrono::milliseconds bound);

    // How long a stop lets scripts run before it ends them.
    static constexpr std::chrono::milliseconds kStopBound{1000};
    // How much longer a stop waits for the thread to end once its scripts are ended.
    static constexpr std::chrono::milliseconds kJoinMargin{3000};

    // Stops the loop without letting it finish its work: the tasks posted
    // before the stop run, then open timers and handles are closed without
    // running, the context is dropped and the thread ends. A script still
    // running `bound` after the stop is ended (an exception no script can
    // catch), so a loop that never returns cannot hold the stop up. The thread
    // is joined, or, when native code still holds it `kJoinMargin` later, left
    // to end on its own. From the context's own thread it only asks the loop
    // to stop. Once only; later calls do nothing.
    void stop(std::chrono::milliseconds bound = kStopBound);
    bool isStopped() const;
    bool isContextThread() const;
    // Ready once the context's thread has ended.
    std::shared_future<void> finished() const;

    // --- the context's thread only ---
    // The context; null once stopped.
    const std::shared_ptr<platform::js::JSContext>& context() const;
    // `require(request)` as the top-level script would call it.
    platform::js::JSResult require(std::string_view request);
    // Runs the process's queued callbacks (`process.nextTick`) until none is left.
    void runProcessAsyncQueue();
    // Marks the process as exiting and emits "exit" with its exit code; once.
    void emitExit();

private:
    // Everything the thread uses: it holds the state itself, so that the
    // state outlives a context released on that thread or left to end alone.
    struct Impl;
    explicit NodeContext(Options options);

    std::string root_;
    std::string mainDirectory_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::node
