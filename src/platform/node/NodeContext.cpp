/*
 * Runs a Node-like JavaScript environment on a thread of its own, driven by a libuv loop. `create`
 * starts that thread in `Impl::main`, which makes the JS context, installs native bindings through
 * the bootstrap script, then alternates between draining tasks posted by other threads and running
 * the loop for timers and file operations. `post`, `waitUntilIdle` and `stop` coordinate with it
 * through one mutex, a condition variable and the loop's async handle; `stop` also sets a deadline
 * that the engine's time-limit callback uses to end a script still running. Teardown releases the
 * JS values and closes every loop handle on the context's own thread.
 */
#include "platform/node/NodeContext.h"

#include <uv.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace platform::node {

namespace fs = std::filesystem;
using foundation::Log;
using foundation::LogLevel;
using js::JSContext;
using js::JSException;
using js::JSResult;
using js::JSValue;

// Exported by the engine, though absent from its public headers: once a
// script has run `limit` seconds, the callback decides whether it ends.
extern "C" {
// Returning true ends the running script; `context` is the pointer given along with the limit.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit, JSShouldTerminateCallback callback,
                                         void* context);
}

namespace {

// `install` evaluates this source and calls the function it yields with the native bindings and
// the global object.
constexpr const char* kBootstrap =
#include "platform/node/NodeBootstrap.js.inc"
    ;

// True when `path` (normal, absolute) is `root` or lies below it.
bool isInside(const fs::path& path, const fs::path& root) {
    // lexically_relative gives an empty path when the two cannot be related and "." when they are
    // equal; a first element ".." means the path climbs out of root. Example: /srv/app/x.js
    // against /srv/app gives "x.js" (inside); /srv/other gives "../other" (outside).
    auto relative = path.lexically_relative(root);
    if (relative.empty()) return false;
    auto first = relative.begin();
    return first == relative.end() || *first != "..";
}

// libuv names errors by negated errno values; errors of any other category all report as EIO.
std::string errorCodeName(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return uv_err_name(-error.value());
    return "EIO";
}

// One file operation of `fs`, done with the standard library on a loop worker
// (or at once for the synchronous forms).
struct FileOperation {
    // `data` is pointed back at this operation so both libuv callbacks can find it.
    uv_work_t request{};
    std::string op;
    std::string path;
    std::string data;
    int64_t callbackId = 0;
    void* impl = nullptr;  // the context's state, which outlives the loop's work
    // The outcome.
    std::optional<boost::json::object> failure;
    // A string for read, an array for readdir, an object for stat; it stays null for the other
    // operations.
    boost::json::value result;

    // Filesystem errors are collected through error_code overloads and stream states rather than
    // exceptions, and exactly one of `failure` or `result` describes the outcome.
    void run() {
        std::error_code error;
        // Builds Node's error shape, e.g. code ENOENT with message "ENOENT: no such file or
        // directory, open '/srv/app/a.txt'".
        auto fail = [&](const std::error_code& code, const std::string& what) {
            failure = boost::json::object{{"code", errorCodeName(code)},
                                          {"message", foundation::str(errorCodeName(code), ": ", what, " '", path, "'")}};
        };
        if (op == "read") {
            // A stream can open a directory, so this case is caught first to report EISDIR.
            if (fs::is_directory(path, error)) return fail(std::make_error_code(std::errc::is_a_directory), "illegal operation on a directory, read");
            std::ifstream in(path, std::ios::binary);
            // A zero errno falls back to ENOENT so the failure always carries an error code.
            if (!in) return fail(std::error_code(errno ? errno : ENOENT, std::generic_category()), "no such file or directory, open");
            std::ostringstream text;
            text << in.rdbuf();
            result = text.str();
        } else if (op == "write" || op == "append") {
            // Append adds to the end; write truncates the file or creates it.
            std::ofstream out(path, std::ios::binary | (op == "append" ? std::ios::app : std::ios::trunc));
            if (!out) return fail(std::error_code(errno ? errno : ENOENT, std::generic_category()), "cannot open for writing");
            out << data;
            out.flush();
            // The flush makes write errors show in the stream state now, so they are reported as
            // EIO instead of surfacing only in the destructor.
            if (!out) return fail(std::make_error_code(std::errc::io_error), "write failed");
        } else if (op == "unlink") {
            // remove returns false without setting an error when the file is absent; that case is
            // reported as ENOENT.
            if (!fs::remove(path, error)) return fail(error ? error : std::make_error_code(std::errc::no_such_file_or_directory), "no such file or directory, unlink");
        } else if (op == "mkdir") {
            // create_directory returns false without an error when the directory already exists,
            // reported as EEXIST; parent directories are not created.
            if (!fs::create_directory(path, error)) return fail(error ? error : std::make_error_code(std::errc::file_exists), "file already exists, mkdir");
        } else if (op == "readdir") {
            boost::json::array names;
            std::vector<std::string> sorted;
            // The error_code form stops at the first error instead of throwing; sorting afterwards
            // makes the order independent of the directory's own order.
            for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
                sorted.push_back(it->path().filename().string());
            if (error) return fail(error, "cannot read directory, scandir");
            std::sort(sorted.begin(), sorted.end());
            for (auto& name : sorted) names.emplace_back(name);
            result = std::move(names);
        } else if (op == "stat") {
            auto status = fs::status(path, error);
            if (error || !fs::exists(status)) return fail(error ? error : std::make_error_code(std::errc::no_such_file_or_directory), "no such file or directory, stat");
            bool regular = fs::is_regular_file(status);
            // Only regular files are asked for a size; directories and other kinds report 0.
            auto size = regular ? fs::file_size(path, error) : 0;
            auto written = fs::last_write_time(path, error);
            auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(written.time_since_epoch()).count();
            // Numbers go out as doubles because JavaScript numbers are doubles.
            result = boost::json::object{{"size", static_cast<double>(size)},
                                         {"file", regular},
                                         {"directory", fs::is_directory(status)},
                                         {"mtimeMs", static_cast<double>(millis)}};
        } else {
            // An unrecognised op becomes an ordinary ENOSYS error for the script.
            failure = boost::json::object{{"code", "ENOSYS"}, {"message", "unknown file operation " + op}};
        }
    }
};

}  // namespace

// Shared between NodeContext and its thread: the thread holds its own shared_ptr, so this state
// lives on after a NodeContext destroyed while the thread still runs.
struct NodeContext::Impl {
    // One heap-allocated libuv timer per script timer id; `handle.data` points back here so the C
    // callback can find the id and Impl, and it is deleted only in the close callback.
    struct Timer {
        uv_timer_t handle{};
        int64_t id = 0;
        Impl* impl = nullptr;
    };

    // How often a running script asks whether the stop's bound has passed.
    static constexpr double kTerminationCheck = 0.1;

    // Empty when no root was given; then `resolve` finds nothing and relative fs paths become
    // empty.
    fs::path root;
    std::string rootText;
    std::string mainDirectory;
    uv_loop_t loop{};
    // Signalled by `post` and `stop` from other threads; its callback drains the queue on the loop
    // thread.
    uv_async_t async{};
    std::thread thread;
    std::thread::id threadId;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> queue;
    bool stopping = false;
    // `idle` is set while the thread sleeps with an empty queue and no loop work; `idleAt` records
    // `posted` at that moment, so `waitUntilIdle` can tell whether the quiet point came after its
    // caller's posts.
    bool idle = false;
    uint64_t posted = 0;
    uint64_t idleAt = 0;
    // When scripts still running are ended (steady clock, nanoseconds); 0 while none is set.
    std::atomic<int64_t> terminateAt{0};
    // `ended` is fulfilled as the thread's last step; `finished` is its shared future, waited on
    // by `stop` and handed out by `finished()`.
    std::promise<void> ended;
    std::shared_future<void> finished = ended.get_future().share();

    // The context's thread only.
    std::shared_ptr<JSContext> jsContext;
    // The object the bootstrap's function returned, holding the hooks called below (runTicks,
    // fireTimer, fsDone, emitExit); empty when the bootstrap threw and after teardown.
    JSValue internals;
    // Entries are erased before their handles close, so an id found here names a live timer.
    std::unordered_map<int64_t, Timer*> timers;

    JSContext* context() { return jsContext.get(); }

    static int64_t steadyNow() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Called by the engine on the context's thread while a script runs. A
    // running script is asked again every `kTerminationCheck`: the engine
    // checks a time limit once unless it is set anew.
    static bool shouldTerminate(JSContextRef ctx, void* data) {
        auto* impl = static_cast<Impl*>(data);
        int64_t at = impl->terminateAt.load();
        // A deadline of 0 means no stop is pending. Example: a stop with a 500 ms bound sets the
        // deadline to now plus 500 ms; the checks every 0.1 s return false until it has passed.
        if (at != 0 && steadyNow() >= at) {
            Log::error("A script was still running when its context stopped: it was ended");
            return true;
        }
        JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(ctx), kTerminationCheck, &Impl::shouldTerminate, impl);
        return false;
    }

    void runTicks() {
        // Does nothing before the bootstrap installed the internals or after teardown cleared
        // them.
        if (!jsContext || internals.isEmpty()) return;
        internals.get("runTicks").call();
    }

    // Tasks queued from other threads, in order. Once stopping, the ones
    // posted before the stop still run, and the loop then stops.
    void runQueued() {
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) {
                    // The stop is acted on only once the queue is empty, so every task posted
                    // before `stop` still runs; uv_stop makes the current uv_run return.
                    if (stopping) uv_stop(&loop);
                    return;
                }
                // The lock is held only to pop one task, so a running task can post more and this
                // loop picks them up.
                task = std::move(queue.front());
                queue.pop_front();
            }
            // With no JS context the task is dropped without running.
            if (auto* ctx = context()) {
                Log::runGuarded([&] { task(*ctx); }, "node context", "task");
                runTicks();
            }
        }
    }

    void startTimer(int64_t id, uint64_t milliseconds, bool repeat) {
        auto* timer = new Timer;
        timer->id = id;
        timer->impl = this;
        uv_timer_init(&loop, &timer->handle);
        timer->handle.data = timer;
        timers[id] = timer;
        // libuv treats a repeat of 0 as one-shot, so a repeating timer of 0 ms repeats every 1 ms
        // instead.
        uv_timer_start(
            &timer->handle,
            [](uv_timer_t* handle) {
                auto* timer = static_cast<Timer*>(handle->data);
                Impl* impl = timer->impl;
                int64_t id = timer->id;
                // Closing a one-shot timer before firing lets its JS callback start a new timer
                // with the same id without this close removing it afterwards.
                if (!uv_timer_get_repeat(handle)) impl->closeTimer(id);
                impl->fire(id);
            },
            milliseconds, repeat ? std::max<uint64_t>(milliseconds, 1) : 0);
    }

    // Unknown ids are ignored, so stopping a timer twice or after it fired does nothing.
    void closeTimer(int64_t id) {
        auto found = timers.find(id);
        if (found == timers.end()) return;
        Timer* timer = found->second;
        timers.erase(found);
        uv_timer_stop(&timer->handle);
        // The Timer is freed only in the close callback, once libuv no longer touches the handle
        // embedded in it.
        uv_close(reinterpret_cast<uv_handle_t*>(&timer->handle),
                 [](uv_handle_t* handle) { delete static_cast<Timer*>(handle->data); });
    }

    void fire(int64_t id) {
        auto* ctx = context();
        if (!ctx) return;
        // Passes the timer id to the bootstrap's `fireTimer` hook, then runs the ticks.
        internals.get("fireTimer").call({JSValue::fromNumber(*ctx, static_cast<double>(id))});
        runTicks();
    }

    JSValue fileOperation(JSContext& ctx, std::string op, std::string path, std::string data, int64_t callbackId) {
        // Relative paths are read from the root, never from the working directory.
        if (!path.empty() && path.front() != '/') path = root.empty() ? std::string() : (root / path).lexically_normal().string();
        auto* operation = new FileOperation;
        operation->op = std::move(op);
        operation->path = std::move(path);
        operation->data = std::move(data);
        operation->callbackId = callbackId;
        operation->impl = this;
        // Callback id 0 selects the synchronous form: the work runs now on this thread and the
        // answer comes back as an object with either "error" or "result".
        if (callbackId == 0) {
            std::unique_ptr<FileOperation> done(operation);
            done->run();
            boost::json::object answer;
            if (done->failure)
                answer["error"] = *done->failure;
            else
                answer["result"] = done->result;
            return JSValue::fromJSON(ctx, answer);
        }
        // Otherwise the work runs on libuv's thread pool, and the after-work callback, back on the
        // loop thread, takes ownership and frees the operation.
        operation->request.data = operation;
        uv_queue_work(
            &loop, &operation->request,
            [](uv_work_t* request) { static_cast<FileOperation*>(request->data)->run(); },
            [](uv_work_t* request, int) {
                std::unique_ptr<FileOperation> done(static_cast<FileOperation*>(request->data));
                auto* impl = static_cast<Impl*>(done->impl);
                auto* ctx = impl->context();
                // After teardown no context remains; the operation is then freed without calling
                // JS.
                if (!ctx) return;
                JSValue failure = done->failure ? JSValue::fromJSON(*ctx, *done->failure) : JSValue::null(*ctx);
                // fsDone gets the callback id, the failure object or null, and the result.
                impl->internals.get("fsDone").call({JSValue::fromNumber(*ctx, static_cast<double>(done->callbackId)),
                                                    failure, JSValue::fromJSON(*ctx, done->result)});
                impl->runTicks();
            });
        return JSValue::undefined(ctx);
    }

    // Candidates come in this order: the exact path, then with ".js", then with ".json", then
    // index.js and index.json inside it; the first regular file within root wins.
    std::optional<std::string> resolve(const std::string& directory, const std::string& request) const {
        if (root.empty()) return std::nullopt;
        fs::path base;
        if (!request.empty() && request.front() == '/') {
            base = request;
        } else if (request == "." || request == ".." || request.starts_with("./") || request.starts_with("../")) {
            base = fs::path(directory) / request;
        } else {
            return std::nullopt;  // bare names: only the built-in modules
        }
        base = base.lexically_normal();
        std::vector<fs::path> candidates;
        // A path ending in a separator has no filename and is tried only as a directory.
        if (base.has_filename()) {
            candidates.push_back(base);
            candidates.push_back(fs::path(base.string() + ".js"));
            candidates.push_back(fs::path(base.string() + ".json"));
        }
        candidates.push_back(base / "index.js");
        candidates.push_back(base / "index.json");
        for (auto& candidate : candidates) {
            // Candidates outside root are skipped lexically before the filesystem is touched.
            if (!isInside(candidate.lexically_normal(), root)) continue;
            std::error_code error;
            if (!fs::is_regular_file(candidate, error)) continue;
            // A link inside the folder may point out of it.
            auto real = fs::canonical(candidate, error);
            if (error || !isInside(real, root)) continue;
            // The lexical path is returned, not the canonical one, so a module's file name keeps
            // the link it was reached through.
            return candidate.lexically_normal().string();
        }
        return std::nullopt;
    }

    // If either the bootstrap or its function throws, `internals` stays empty and every hook that
    // needs it does nothing.
    void install(JSContext& ctx) {
        Impl* impl = this;
        JSValue native = ctx.makeObject({
            {"log",
             [](JSContext& c, const JSContext::Arguments& a) {
                 // Missing arguments give level info and empty text; any level other than error or
                 // warning logs as info.
                 auto level = a.size() > 0 ? a[0].toString() : "info";
                 auto text = a.size() > 1 ? a[1].toString() : "";
                 Log::write(level == "error"     ? LogLevel::Error
                            : level == "warning" ? LogLevel::Warning
                                                 : LogLevel::Info,
                            text);
                 return JSValue::undefined(c);
             }},
            {"report",
             [](JSContext& c, const JSContext::Arguments& a) {
                 // The thrown value goes to the context's exception reporting instead of being
                 // rethrown.
                 if (!a.empty()) c.reportException(JSException::fromThrown(a[0]));
                 return JSValue::undefined(c);
             }},
            {"resolve",
             [impl](JSContext& c, const JSContext::Arguments& a) {
                 // Too few arguments and no match both give undefined.
                 if (a.size() < 2) return JSValue::undefined(c);
                 auto file = impl->resolve(a[0].toString(), a[1].toString());
                 return file ? JSValue::fromString(c, *file) : JSValue::undefined(c);
             }},
            {"read",
             [](JSContext& c, const JSContext::Arguments& a) {
                 std::string path = a.empty() ? "" : a[0].toString();
                 std::ifstream in(path, std::ios::binary);
                 // An unreadable path throws a JS error that names it.
                 if (!in) return c.throwError("Cannot read module '" + path + "'");
                 std::ostringstream text;
                 text << in.rdbuf();
                 return JSValue::fromString(c, text.str());
             }},
            {"compile",
             [](JSContext& c, const JSContext::Arguments& a) {
                 if (a.size() < 2) return c.throwError("compile needs a source and a file name");
                 auto source = a[0].toString();
                 // A first line "#!..." is no JavaScript.
                 if (source.starts_with("#!")) source.insert(0, "//");
                 // The wrapper's first line holds the module's first line, so places stay right.
                 auto result = c.evaluateUnreported(
                     "(function (exports, require, module, __filename, __dirname) {" + source + "\n})", a[1].toString());
                 // A syntax error is rethrown into the calling script instead of being reported;
                 // on success the value is the wrapper function taking exports, require, module,
                 // __filename and __dirname.
                 if (result.threw()) return c.throwValue(result.exception()->value());
                 return result.value();
             }},
            {"dirname",
             [](JSContext& c, const JSContext::Arguments& a) {
                 fs::path path(a.empty() ? "" : a[0].toString());
                 // Example: "/a/b/c.js" gives "/a/b"; "/a/b/" has no filename, keeps its parent
                 // and loses the trailing slash, giving "/a/b"; "c.js" gives an empty parent,
                 // returned as ".".
                 auto parent = path.lexically_normal();
                 if (parent.has_filename()) parent = parent.parent_path();
                 auto text = parent.string();
                 if (text.size() > 1 && text.back() == '/') text.pop_back();
                 return JSValue::fromString(c, text.empty() ? "." : text);
             }},
            {"normalize",
             [](JSContext& c, const JSContext::Arguments& a) {
                 auto text = fs::path(a.empty() ? "" : a[0].toString()).lexically_normal().string();
                 // A trailing separator is dropped except on "/" itself; an empty result becomes
                 // ".".
                 if (text.size() > 1 && text.back() == '/') text.pop_back();
                 return JSValue::fromString(c, text.empty() ? "." : text);
             }},
            {"startTimer",
             [impl](JSContext& c, const JSContext::Arguments& a) {
                 if (a.size() < 3) return c.throwError("startTimer needs an id, a delay and a kind");
                 // Id and delay arrive as JS numbers and are truncated to integers; the third
                 // argument says whether the timer repeats.
                 impl->startTimer(static_cast<int64_t>(a[0].toNumber()), static_cast<uint64_t>(a[1].toNumber()),
                                  a[2].toBool());
                 return JSValue::undefined(c);
             }},
            {"stopTimer",
             [impl](JSContext& c, const JSContext::Arguments& a) {
                 if (!a.empty()) impl->closeTimer(static_cast<int64_t>(a[0].toNumber()));
                 return JSValue::undefined(c);
             }},
            {"fs",
             [impl](JSContext& c, const JSContext::Arguments& a) {
                 if (a.size() < 4) return c.throwError("fs needs an operation, a path, data and a callback id");
                 // Null or undefined data becomes empty text; callback id 0 asks for the
                 // synchronous form.
                 return impl->fileOperation(c, a[0].toString(), a[1].toString(),
                                            a[2].isNullOrUndefined() ? std::string() : a[2].toString(),
                                            static_cast<int64_t>(a[3].toNumber()));
             }},
        });
        // Both strings are empty when no root was given.
        native.set("root", JSValue::fromString(ctx, rootText));
        native.set("mainDirectory", JSValue::fromString(ctx, mainDirectory));
        auto bootstrap = ctx.evaluate(kBootstrap, "node-bootstrap.js");
        if (bootstrap.threw()) return;
        auto made = bootstrap.value().call({native, ctx.globalObject()});
        if (!made.threw()) internals = made.value();
    }

    // The thread's whole life; `self` keeps the state until its very end.
    static void main(const std::shared_ptr<Impl>& self, std::promise<void>& ready) {
        Impl& impl = *self;
        impl.threadId = std::this_thread::get_id();
        uv_loop_init(&impl.loop);
        // `data` is set just below, before `ready` lets `create` return and other threads post.
        uv_async_init(&impl.loop, &impl.async, [](uv_async_t* handle) { static_cast<Impl*>(handle->data)->runQueued(); });
        impl.async.data = &impl;
        // The handle alone never keeps the loop running: "no more work" means no
        // timers, no file operations and nothing queued.
        uv_unref(reinterpret_cast<uv_handle_t*>(&impl.async));
        // Made on this thread so every engine call stays on it.
        impl.jsContext = JSContext::create();
        // The machine is this context's own: the check touches no other context.
        JSContextGroupSetExecutionTimeLimit(impl.jsContext->virtualMachine()->raw(), kTerminationCheck,
                                            &Impl::shouldTerminate, &impl);
        impl.install(*impl.jsContext);
        // Unblocks `create`; from here other threads may post.
        ready.set_value();

        // Each round drains the queue, runs the loop until it has no timers or file operations
        // left or uv_stop ends it, then sleeps on `changed` until a post or a stop.
        for (;;) {
            impl.runQueued();
            {
                // Tasks posted before a stop still run; nothing else does once it came.
                std::lock_guard lock(impl.mutex);
                // A task posted after the drain runs before the loop does.
                if (!impl.queue.empty()) continue;
                if (impl.stopping) break;
            }
            uv_run(&impl.loop, UV_RUN_DEFAULT);
            std::unique_lock lock(impl.mutex);
            if (!impl.queue.empty()) continue;
            if (impl.stopping) break;
            // Idle is marked only with an empty queue and a loop out of work, so `waitUntilIdle`
            // sees a real quiet point.
            impl.idle = true;
            impl.idleAt = impl.posted;
            impl.changed.notify_all();
            // A post wakes this wait through `changed`, since no uv_run is running to take the
            // async signal.
            impl.changed.wait(lock, [&] { return impl.stopping || !impl.queue.empty(); });
            impl.idle = false;
        }

        // Values of the context go on its own thread, before the context.
        impl.internals = JSValue();
        // Iterates a copy because `closeTimer` erases from `timers`.
        for (auto& [id, timer] : std::unordered_map<int64_t, Impl::Timer*>(impl.timers)) impl.closeTimer(id);
        // From here `context()` returns null, so late file-operation callbacks free themselves
        // without calling JS.
        impl.jsContext.reset();
        uv_walk(
            &impl.loop,
            [](uv_handle_t* handle, void*) {
                // Every remaining handle is closed, the async one included, without a callback.
                if (!uv_is_closing(handle)) uv_close(handle, nullptr);
            },
            nullptr);
        // Closes finish and file operations in flight end (their callbacks find no context).
        // A stop seen outside `uv_run` leaves the loop's stop flag set, and the first run
        // then only clears it: run until the loop can close.
        for (int round = 0; round < 8; ++round) {
            // uv_loop_close fails while handles or requests remain; eight rounds bound the
            // attempts.
            uv_run(&impl.loop, UV_RUN_DEFAULT);
            if (uv_loop_close(&impl.loop) == 0) break;
        }
        {
            std::lock_guard lock(impl.mutex);
            // `stopping` is set by now, so `post` refuses new tasks and none can arrive after this
            // clear.
            impl.queue.clear();
            impl.changed.notify_all();
        }
        // Fulfils `finished`, which `stop` waits on before joining.
        impl.ended.set_value();
    }
};

std::shared_ptr<NodeContext> NodeContext::create(Options options) {
    // The thread captures only `impl_`, never the NodeContext, so the context's lifetime stays
    // with its callers.
    std::shared_ptr<NodeContext> context(new NodeContext(std::move(options)));
    std::promise<void> ready;
    auto started = ready.get_future();
    // The thread owns the promise: `set_value` may still be running there when this returns.
    context->impl_->thread = std::thread(
        [self = context->impl_, ready = std::move(ready)]() mutable { Impl::main(self, ready); });
    // Returns only once the JS context and its bindings exist.
    started.wait();
    return context;
}

NodeContext::NodeContext(Options options) : impl_(std::make_shared<Impl>()) {
    // Without a root nothing resolves (never the working directory).
    if (options.root.empty()) return;
    std::error_code error;
    // The error_code overloads keep a bad root from throwing. Example: "./app/" with working
    // directory /home/u ends as "/home/u/app" once the trailing slash is removed below.
    auto root = fs::weakly_canonical(fs::absolute(options.root, error), error);
    root_ = root.lexically_normal().string();
    if (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    // Without a main directory, scripts start from the root.
    auto main = options.mainDirectory.empty() ? root : fs::path(options.mainDirectory);
    mainDirectory_ = main.lexically_normal().string();
    if (mainDirectory_.size() > 1 && mainDirectory_.back() == '/') mainDirectory_.pop_back();
    impl_->root = root_;
    impl_->rootText = root_;
    impl_->mainDirectory = mainDirectory_;
}

NodeContext::~NodeContext() {
    // Here `stop` only sets the flag; the thread finishes its current task, tears down and fulfils
    // `ended` by itself.
    if (isContextThread()) {
        // Released on its own thread (a task held the last reference): the
        // thread cannot join itself. It stops after the task and ends alone,
        // holding its state until then.
        stop();
        if (impl_->thread.joinable()) impl_->thread.detach();
        return;
    }
    // Off the context's thread, `stop` waits for the thread and joins it.
    stop();
}

bool NodeContext::post(Task task) {
    {
        std::lock_guard lock(impl_->mutex);
        // Refused once stopping, so the caller learns the task will never run.
        if (impl_->stopping) return false;
        impl_->queue.push_back(std::move(task));
        // `posted` counts every accepted task; `waitUntilIdle` compares it with `idleAt`.
        ++impl_->posted;
        // `changed` wakes a thread sleeping between rounds; the async send wakes one inside
        // uv_run.
        impl_->changed.notify_all();
        // Sent under the lock: the handle is closed only after `stopping` is set.
        uv_async_send(&impl_->async);
    }
    return true;
}

bool NodeContext::waitUntilIdle(std::chrono::milliseconds bound) {
    // Waiting on the context's own thread could never see it idle, so this returns false at once.
    if (isContextThread()) return false;
    std::unique_lock lock(impl_->mutex);
    if (impl_->stopping) return false;
    // Example: with 5 tasks posted so far, the wait ends only when the thread goes idle with
    // `idleAt` at least 5, that is after all 5 ran; a stop meanwhile makes it return false.
    uint64_t target = impl_->posted;
    return impl_->changed.wait_for(lock, bound, [&] {
        return impl_->stopping || (impl_->idle && impl_->idleAt >= target);
    }) && !impl_->stopping;
}

void NodeContext::stop(std::chrono::milliseconds bound) {
    if (!impl_) return;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) return;
        impl_->stopping = true;
        // The bound counts from now; a script still running after it is ended by
        // `shouldTerminate`.
        impl_->terminateAt = Impl::steadyNow() + std::chrono::nanoseconds(bound).count();
        impl_->changed.notify_all();
        uv_async_send(&impl_->async);
    }
    // On the context's thread, or when the thread was already joined or detached, nothing is
    // waited for.
    if (isContextThread() || !impl_->thread.joinable()) return;
    // The margin beyond the bound gives a script ended at the deadline time to unwind and tear
    // down.
    if (impl_->finished.wait_for(bound + kJoinMargin) == std::future_status::ready) {
        impl_->thread.join();
        return;
    }
    // Native code holds the thread (a script cannot: it was ended). Its state
    // stays with it until it returns.
    Log::error("A node context's thread did not end after its stop: it is left to end on its own");
    impl_->thread.detach();
}

bool NodeContext::isStopped() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stopping;
}

// False before the thread has recorded its id.
bool NodeContext::isContextThread() const { return impl_ && std::this_thread::get_id() == impl_->threadId; }

std::shared_future<void> NodeContext::finished() const { return impl_->finished; }

const std::shared_ptr<JSContext>& NodeContext::context() const { return impl_->jsContext; }

// Calls the script's global `require` directly, so it belongs on the context's thread.
JSResult NodeContext::require(std::string_view request) {
    auto& ctx = *impl_->jsContext;
    return ctx.global("require").call({JSValue::fromString(ctx, request)});
}

// The same tick run that follows every task, timer and file callback.
void NodeContext::runProcessAsyncQueue() { impl_->runTicks(); }

void NodeContext::emitExit() {
    // Does nothing without the bootstrap's internals; otherwise the exit hook runs and then the
    // ticks.
    if (!impl_->jsContext || impl_->internals.isEmpty()) return;
    impl_->internals.get("emitExit").call();
    impl_->runTicks();
}

}  // namespace platform::node
