/*
 * Tests for NodeContext, the script context with its own thread and event loop. Each test calls
 * start with a folder (the require fixtures or a temporary directory) as the root. Scripts go
 * through run, which evaluates them on the context's thread and hands back JSON text. drain blocks
 * until the loop is idle, and TearDown stops the context. The tests cover how require resolves and
 * caches modules, the order of ticks, timers and immediates, process events, exceptions, console
 * levels, file system calls, and how tasks, idling and stopping behave on the context's thread.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/js/JSContext.h"
#include "platform/node/NodeContext.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using platform::js::JSContext;
using platform::node::NodeContext;

// Bounds every wait on a future or on idleness, so a hung context fails the test instead of
// blocking it.
constexpr std::chrono::seconds kWait{20};

// The require fixture tree, found under the fixtures path given at compile time; most tests use it
// as the root.
std::string requireFixture() { return std::string(KESTRANE_TEST_FIXTURES) + "/node/require"; }

class NodeContextTest : public RuntimeTest {
protected:
    // The main directory defaults to root + "/main", which is why scripts reach the fixture
    // modules as '../lib/...' and '../data/...'.
    void start(const std::string& root, const std::string& mainDirectory = {}) {
        node = NodeContext::create({root, mainDirectory.empty() ? root + "/main" : mainDirectory});
    }
    // Stops the thread before the pointer is dropped and before the base teardown runs; a test
    // that never called start leaves node empty and skips the stop.
    void TearDown() override {
        if (node) node->stop();
        node.reset();
        RuntimeTest::TearDown();
    }

    // Runs `script` on the context's thread and answers JSON.stringify of its value,
    // or {"error": code or message} when it threw.
    std::string run(const std::string& script) {
        // The script is copied into the task because the task runs on the context's thread, not
        // the caller's.
        auto future = node->call([script](JSContext& context) {
            // The parentheses let a script be a comma expression. A thrown error becomes an
            // object, with e.code preferred: a missing module gives {"error":"MODULE_NOT_FOUND"},
            // and a plain Error gives String(e), such as "Error: broken on load".
            auto wrapped = "JSON.stringify((function () { try { return (" + script +
                           "); } catch (e) { return {error: e.code || String(e)}; } })())";
            return context.evaluate(wrapped, "test.js").toString();
        });
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(future.wait_for(kWait), std::future_status::ready) << script;
        return future.get();
    }
    // Waits until the loop has nothing left to do.
    void drain() { ASSERT_TRUE(node->waitUntilIdle(kWait)); }

    // Empty until start is called.
    std::shared_ptr<NodeContext> node;
};

// --- require ------------------------------------------------------------------------------------

TEST_F(NodeContextTest, RequireResolvesModulesInsideTheRoot) {
    start(requireFixture());
    // Expected absolute paths are built from the root as the context reports it.
    const std::string root = node->root();
    struct Case {
        std::string expression;
        std::string json;
    } cases[] = {
        // relative to the top-level folder, with and without the extension
        {"require('../lib/replaced')('you')", R"("hello you")"},
        {"require('../lib/replaced.js')('js')", R"("hello js")"},
        // absolute
        {"require('" + root + "/lib/replaced.js')('abs')", R"("hello abs")"},
        // json, with and without the extension
        {"require('../data/config.json').items", "[1,2,3]"},
        {"require('../data/config').name", R"("fixture config")"},
        // a folder answers its index.js
        {"require('../pkg')", R"({"fromIndex":true})"},
        {"require('../pkg/')", R"({"fromIndex":true})"},
        // a module requires relative to its own folder
        {"require('../lib/nested')", R"({"sibling":"hello nested","json":"fixture config"})"},
        // __filename and __dirname
        {"[require('../lib/counter').file, require('../lib/counter').dir]",
         "[\"" + root + "/lib/counter.js\",\"" + root + "/lib\"]"},
        // a cycle: the second module sees what the first had exported so far
        {"require('../cycle/one')", R"({"early":"one early","late":"one late","twoSaw":"{\"early\":\"one early\"}"})"},
        // missing, outside the root (by climbing, absolute, through a link), bare names
        {"require('../lib/none')", R"({"error":"MODULE_NOT_FOUND"})"},
        {"require('../../outside/secret')", R"({"error":"MODULE_NOT_FOUND"})"},
        {"require('" + root + "/../outside/secret.js')", R"({"error":"MODULE_NOT_FOUND"})"},
        {"require('/etc/hostname')", R"({"error":"MODULE_NOT_FOUND"})"},
        {"require('../lib/link-out')", R"({"error":"MODULE_NOT_FOUND"})"},
        {"require('left-pad')", R"({"error":"MODULE_NOT_FOUND"})"},
        // modules that throw or do not parse pass their exception to the caller
        {"require('../broken/throws')", R"({"error":"Error: broken on load"})"},
        {"typeof require('../broken/syntax')", R"({"error":"SyntaxError: Unexpected token ';'"})"},
    };
    // Each expression runs as its own task, and a failure names the expression that failed.
    for (const auto& c : cases) EXPECT_EQ(run(c.expression), c.json) << c.expression;
}

TEST_F(NodeContextTest, RequireCachesModulesByPathAndRetriesOnesThatThrew) {
    start(requireFixture());
    // The relative and the absolute path name one cache entry, so both requires give the same
    // object, and loads() reports a single run of the module body.
    EXPECT_EQ(run("require('../lib/counter') === require('" + node->root() + "/lib/counter.js')"), "true");
    EXPECT_EQ(run("require('../lib/counter').loads()"), "1");
    // A module that threw is not cached: requiring it again runs it again.
    EXPECT_EQ(run("require('../broken/throws')"), R"({"error":"Error: broken on load"})");
    EXPECT_EQ(run("require('../broken/throws')"), R"({"error":"Error: broken on load"})");
    // The filter counts cache keys that contain "broken"; zero means neither failed load was kept.
    EXPECT_EQ(run("Object.keys(require.cache).filter(function (k) { return /broken/.test(k); }).length"), "0");
}

TEST_F(NodeContextTest, NothingResolvesAgainstTheWorkingDirectory) {
    // The temporary folder holds here.js and becomes the process's working directory. If require
    // used the working directory, './here' would find it.
    TempDir elsewhere;
    elsewhere.write("here.js", "module.exports = 'from the working directory';");
    auto before = fs::current_path();
    fs::current_path(elsewhere.path());
    start(requireFixture());
    EXPECT_EQ(run("require('./here')"), R"({"error":"MODULE_NOT_FOUND"})");
    EXPECT_EQ(run("process.cwd()"), "\"" + node->root() + "\"");
    // EXPECT failures do not return, so the working directory is always restored.
    fs::current_path(before);
}

// --- process, timers, console, fs ---------------------------------------------------------------

TEST_F(NodeContextTest, TicksRunBeforeTimersAndTimersInTheirOrder) {
    start(requireFixture());
    // Five steps are scheduled at once: a 20 ms timer; a 0 ms timer with the extra arguments 'x'
    // and 'y'; an immediate; a tick with argument 1; and a 1 ms timer that is cleared at once. The
    // trailing 0 makes the script's value plain.
    run("global.order = [], setTimeout(function () { order.push('t20'); }, 20), "
        "setTimeout(function (a, b) { order.push('t0 ' + a + b); }, 0, 'x', 'y'), "
        "setImmediate(function () { order.push('immediate'); }), "
        "process.nextTick(function (v) { order.push('tick ' + v); }, 1), "
        "clearTimeout(setTimeout(function () { order.push('cleared'); }, 1)), 0");
    drain();
    // The tick comes first even though it was scheduled fourth. The 0 ms timer receives 'x' and
    // 'y'. The cleared timer never runs.
    EXPECT_EQ(run("order"), R"(["tick 1","t0 xy","immediate","t20"])");
}

TEST_F(NodeContextTest, AnIntervalRunsUntilClearedAndKeepsTheLoopBusyMeanwhile) {
    start(requireFixture());
    // The interval clears itself on its third run; drain only returns after that, so the loop
    // counted as busy while the interval was live.
    run("global.ticks = 0, global.iv = setInterval(function () { if (++ticks === 3) clearInterval(iv); }, 1), 0");
    drain();
    EXPECT_EQ(run("ticks"), "3");
}

TEST_F(NodeContextTest, ProcessEventsAndExitIsEmittedOnceWithTheExitCode) {
    start(requireFixture());
    // 'on' fires for both emits and 'once' only for the first, in the order they were registered,
    // giving on 1, once 1, on 2. The exit listener is added after these emits.
    run("global.seen = [], process.on('custom', function (a) { seen.push('on ' + a); }), "
        "process.once('custom', function (a) { seen.push('once ' + a); }), "
        "process.emit('custom', 1), process.emit('custom', 2), "
        "process.on('exit', function (code) { seen.push('exit ' + code + ' ' + process.exiting); }), "
        "process.exitCode = 3, 0");
    // Both emitExit calls run on the context's thread, and wait() ensures they finish before the
    // check. Only one exit entry appears, carrying exitCode 3 with process.exiting already true.
    node->call([node = node.get()](JSContext&) {
        node->emitExit();
        node->emitExit();
    }).wait();
    EXPECT_EQ(run("seen"), R"(["on 1","once 1","on 2","exit 3 true"])");
}

TEST_F(NodeContextTest, ExceptionsInTimersAndTicksReachTheHandlerAndTheLoopGoesOn) {
    start(requireFixture());
    // seen is filled by the handler on the context's thread and read on the test thread, so both
    // sides take the mutex.
    std::vector<std::string> seen;
    std::mutex mutex;
    // The handler is installed and waited for before the script runs, so no exception can reach
    // the context before the handler is set.
    node->call([&](JSContext& context) {
        context.setExceptionHandler([&](JSContext&, const platform::js::JSException& exception) {
            std::lock_guard lock(mutex);
            seen.push_back(exception.message() + " | " + exception.stack());
        });
    }).wait();
    // The tick is scheduled after the 1 ms timer, but its error is expected first because ticks
    // run before timers. The 5 ms timer proves the loop continued after both throws.
    run("setTimeout(function inTimer() { throw new Error('timer boom'); }, 1), "
        "process.nextTick(function inTick() { throw new Error('tick boom'); }), "
        "setTimeout(function () { global.after = 'ran'; }, 5), 0");
    drain();
    EXPECT_EQ(run("after"), R"("ran")");
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("Error: tick boom | inTick"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("Error: timer boom | inTimer"), std::string::npos) << seen[1];
}

TEST_F(NodeContextTest, ConsoleWritesToTheLogByLevel) {
    start(requireFixture());
    // console.log joins its arguments with spaces and writes objects as JSON, so this becomes
    // "plain 1 {"a":[2]}".
    run("console.log('plain', 1, {a: [2]}), console.warn('careful'), console.error(new Error('bad')), 0");
    EXPECT_TRUE(log->contains("plain 1 {\"a\":[2]}"));
    auto lines = log->lines();
    // Debug is returned when no line matches; neither check expects it, so a missing line fails.
    auto levelOf = [&](const std::string& text) {
        for (const auto& line : lines)
            if (line.message.find(text) != std::string::npos) return line.level;
        return platform::foundation::LogLevel::Debug;
    };
    EXPECT_EQ(levelOf("careful"), platform::foundation::LogLevel::Warning);
    EXPECT_EQ(levelOf("Error: bad"), platform::foundation::LogLevel::Error);
}

TEST_F(NodeContextTest, FileSystemReadsAndWritesThroughTheLoop) {
    // A temporary root, so relative fs paths such as 'in/data.txt' and 'out.txt' resolve inside
    // it.
    TempDir root;
    root.write("in/data.txt", "stored text");
    start(root.path().string());
    run("global.fs = require('fs'), global.results = {}, "
        "fs.readFile('in/data.txt', 'utf8', function (e, text) { results.read = text; }), "
        "fs.readFile('in/none.txt', function (e) { results.missing = e.code; }), "
        "fs.writeFile('out.txt', 'written', function (e) { "
        "  results.writeError = e; fs.appendFile('out.txt', '+more', function () { "
        "    fs.stat('out.txt', function (e, s) { results.size = s.size; results.isFile = s.isFile(); }); }); }), "
        "fs.mkdir('made', function (e) { fs.readdir('.', function (e, names) { results.names = names; }); }), 0");
    drain();
    // The operations end in any order; each result is looked at by name.
    EXPECT_EQ(run("[results.read, results.missing, results.writeError, results.size, results.isFile, results.names]"),
              R"(["stored text","ENOENT",null,12,true,["in","made","out.txt"]])");
    EXPECT_EQ(readFile(root.path() / "out.txt"), "written+more");
    EXPECT_EQ(run("[fs.existsSync('out.txt'), fs.existsSync('nope'), fs.readFileSync('out.txt', 'utf8')]"),
              R"([true,false,"written+more"])");
    // The synchronous read throws an error whose code run's wrapper reports.
    EXPECT_EQ(run("fs.readFileSync('nope')"), R"({"error":"ENOENT"})");
}

// --- the thread ---------------------------------------------------------------------------------

TEST_F(NodeContextTest, WaitUntilIdleWaitsForTimersAndStopDropsWhatIsLeft) {
    TempDir root;
    start(root.path().string());
    // The 30 ms timer is pending, so drain has to wait for it before late.txt can exist.
    run("setTimeout(function () { require('fs').writeFileSync('late.txt', 'ran'); }, 30), 0");
    drain();
    EXPECT_EQ(readFile(root.path() / "late.txt"), "ran");

    // A timer far away does not hold the stop up; it never runs.
    run("setTimeout(function () { require('fs').writeFileSync('never.txt', 'ran'); }, 600000), 0");
    EXPECT_FALSE(node->waitUntilIdle(std::chrono::milliseconds(1)));
    node->stop();
    EXPECT_TRUE(node->isStopped());
    EXPECT_FALSE(fs::exists(root.path() / "never.txt"));
    // After the stop, post refuses work, waiting for idle fails, and a call's future never
    // receives a value, so get throws std::future_error.
    EXPECT_FALSE(node->post([](JSContext&) {}));
    EXPECT_FALSE(node->waitUntilIdle(std::chrono::milliseconds(1)));
    auto never = node->call([](JSContext&) { return 1; });
    EXPECT_THROW(never.get(), std::future_error);
}

TEST_F(NodeContextTest, AStopRunsWhatWasPostedBeforeItAndEndsAScriptThatNeverReturns) {
    TempDir root;
    start(root.path().string());
    // Taken before the stop so it can be checked as soon as stop returns.
    auto ended = node->finished();
    // The interval never clears, so the loop never becomes idle on its own.
    run("setInterval(function () { require('fs').appendFileSync('ticks.txt', 'tick'); }, 1), 0");
    // The thread spins in a script until the stop's bound has passed; what was posted meanwhile still runs.
    node->post([](JSContext& context) { context.evaluate("for (;;) {}", "spin.js"); });
    node->post([](JSContext& context) { context.evaluate("require('fs').writeFileSync('after.txt', 'ran')"); });
    // The spinning script is ended once the 50 ms bound passes, and the write posted after it
    // still runs before stop returns.
    node->stop(std::chrono::milliseconds(50));
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(readFile(root.path() / "after.txt"), "ran");
    EXPECT_TRUE(log->contains("A script was still running when its context stopped: it was ended"));
    EXPECT_FALSE(node->post([](JSContext&) {}));
}

TEST_F(NodeContextTest, TasksRunOnTheContextsOwnThreadInTheOrderPosted) {
    start(requireFixture());
    auto caller = std::this_thread::get_id();
    std::vector<int> order;
    // order is written only on the context's thread.
    for (int i = 0; i < 50; ++i) node->post([&order, i](JSContext&) { order.push_back(i); });
    // Tasks run in the order posted, so once this call's future is ready all 50 pushes have run
    // and order can be read here.
    auto other = node->call([&](JSContext&) { return std::this_thread::get_id() != caller; });
    EXPECT_TRUE(other.get());
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(node->isContextThread());
}

}  // namespace
}  // namespace kestrane::test
