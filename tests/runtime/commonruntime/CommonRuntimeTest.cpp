/*
 * Runs a module in the common runtime on its own thread and checks what reaches the page, the
 * module's journal and the log. Each test copies a fixture bundle into a temporary folder, starts
 * the runtime on it and attaches it to a fresh root controller. Pages reach it with
 * executeOnCommonRuntime messages whose callbacks answer on one fake socket. The runtime works in
 * real time, so waits are bounded by kWait and are done by running the main loop until answers
 * arrive, while settle drains the runtime's loop synchronously. Stop is checked both when called
 * inline and from a detached thread that may outlive a stop that hangs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/js/JSContext.h"
#include "platform/node/NodeContext.h"
#include "runtime/api/CommonRuntime.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "support/RuntimeTest.h"
#include "../api/FakeWebSocket.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

// The runtime's own thread runs in real time: waits on it are bounded by this.
constexpr std::chrono::seconds kWait{20};

// A fixture bundle copied into a folder of the test's own, where its module
// keeps a journal of what ran.
class CommonRuntimeTest : public RuntimeTest {
protected:
    // A root controller is registered for every test, because a page's call reaches the runtime
    // through the current root; with no root, nothing answers.
    void SetUp() override {
        RuntimeTest::SetUp();
        root = ApplicationViewController::create();
        ApplicationManager::instance()->setCurrentRootViewController(root);
    }
    // The runtime is stopped while the root still holds it. A test that already stopped it is
    // covered, since a second stop is shown below to do nothing.
    void TearDown() override {
        if (runtime) runtime->stop();
        runtime.reset();
        root.reset();
        RuntimeTest::TearDown();
    }

    void startRuntime(const std::string& fixture) {
        // Copies the fixture's files into the bundle folder recursively; the folder is fresh per
        // test, and the table tests replace it per case.
        fs::copy(std::string(KESTRANE_TEST_FIXTURES) + "/commonruntime/" + fixture, bundle->path(),
                 fs::copy_options::recursive);
        // Starting loads the module at once: the tests read start in the journal right after this
        // returns.
        runtime = CommonRuntime::initWithBundleFolder(bundle->path().string());
        root->setCommonRuntime(runtime);
    }
    std::string journal() const {
        auto path = bundle->path() / "journal.txt";
        // Gives empty text when the module never wrote its journal, as when no module loaded.
        return fs::exists(path) ? readFile(path) : std::string();
    }

    // What a page sends; the answers land on `socket`.
    void pageSends(const std::string& parameters, const std::string& callbacks = kCallbacks) {
        // The parameters and callbacks are spliced in as JSON text, so each must already be valid
        // JSON.
        NVNativeAPI::instance()->callWithMessage(
            R"({"method": "executeOnCommonRuntime", "parameters": )" + parameters + R"(, "callbacks": )" + callbacks + "}",
            socket);
    }
    // Runs the main run loop until `count` answers came (the runtime's own timers are real).
    bool waitForAnswers(size_t count) {
        return loop().runUntil([&] { return socket->sent.size() >= count; });
    }
    // Lets the runtime's loop finish and the main run loop take what it posted.
    void settle() {
        ASSERT_TRUE(runtime->runEventLoopSync());
        runUntilIdle();
    }
    // Stops the runtime from a thread of its own; false when the stop has not
    // returned within `kWait` (the thread is then left to it).
    bool stopReturns() {
        // The promise is shared with the thread, so it stays valid after this function stops
        // waiting and returns.
        auto returned = std::make_shared<std::promise<void>>();
        auto future = returned->get_future();
        // The thread holds its own reference to the runtime, keeping it alive even if the fixture
        // drops its reference during teardown.
        std::thread([held = runtime, returned] {
            held->stop();
            returned->set_value();
        }).detach();
        return future.wait_for(kWait) == std::future_status::ready;
    }
    void postLifeCycle(const std::string& name) {
        NotificationCenter::defaultCenter().post(NVAppLifeCycleNotification, Dictionary{{"name", name}});
    }

    // Success, failure and recurring callbacks are named ok, ko and again; the expected answers
    // below use these names.
    static constexpr const char* kCallbacks = R"({"success": "ok", "failure": "ko", "recurring": "again"})";

    std::unique_ptr<TempDir> bundle = std::make_unique<TempDir>();
    std::shared_ptr<ApplicationViewController> root;
    std::shared_ptr<CommonRuntime> runtime;
    std::shared_ptr<FakeWebSocket> socket = FakeWebSocket::create();
};

// Builds the message a callback sends: the callback name with the parameters parsed from JSON
// text, which must parse.
Dictionary answer(const std::string& callback, const std::string& parametersJSON) {
    return Dictionary{{"callback", callback}, {"parameters", *parseJSON(parametersJSON)}};
}

TEST_F(CommonRuntimeTest, WithoutARuntimeNothingIsAnswered) {
    // First with a root but no runtime attached, then with no root at all, the call is dropped
    // without any reply.
    pageSends(R"({"action": "describe"})");
    runUntilIdle();
    ApplicationManager::instance()->setCurrentRootViewController(nullptr);
    pageSends(R"({"action": "describe"})");
    runUntilIdle();
    EXPECT_TRUE(socket->sent.empty());
}

TEST_F(CommonRuntimeTest, TheModuleGetsTheParametersAndThreeCallbackFunctions) {
    startRuntime("module");
    EXPECT_EQ(journal(), "start\n");
    // An unknown udid does not stop the call: the module gets the parameters unchanged, nested
    // list included.
    pageSends(R"({"action": "describe", "udid": "no such page", "list": [1, "two", {"three": 3}]})");
    ASSERT_TRUE(waitForAnswers(1));
    // kinds lists the type of each extra argument the module received: three functions, one per
    // callback.
    EXPECT_EQ(socket->answers()[0],
              answer("ok", R"({"parameters": {"action": "describe", "udid": "no such page",
                                              "list": [1, "two", {"three": 3}]},
                               "kinds": ["function", "function", "function"]})"));
}

TEST_F(CommonRuntimeTest, CallbacksFromTimersAndTicksReachThePage) {
    startRuntime("module");
    pageSends(R"({"action": "later", "value": "from a timer"})");
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(socket->answers()[0], answer("ok", R"({"later": "from a timer"})"));

    pageSends(R"({"action": "fail", "value": "this"})");
    ASSERT_TRUE(waitForAnswers(2));
    // The failure callback carries errorDescription, built by the module from value.
    EXPECT_EQ(socket->answers()[1], answer("ko", R"({"errorDescription": "refused: this"})"));

    // A callback the page gave no name for sends nothing.
    pageSends(R"({"action": "later", "value": "unnamed"})", R"({"failure": "ko"})");
    // settle drains the runtime so the timer has fired before the count is read, and there are
    // still only two messages.
    settle();
    EXPECT_EQ(socket->sent.size(), 2u);
}

TEST_F(CommonRuntimeTest, ExecuteAnswersWhatTheModuleReturned) {
    startRuntime("module");
    // Calling execute directly with no callbacks gives a future holding what the module returned,
    // here the parameters echoed back.
    auto returned = runtime->execute({*parseJSON(R"({"action": "return"})"), {}, {}, {}});
    ASSERT_EQ(returned.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(returned.get(), parseJSON(R"({"action": "return"})"));
}

TEST_F(CommonRuntimeTest, LifeCycleChangesReachNotify) {
    startRuntime("module");
    // The listen reply is the first answer; each lifecycle post then adds one recurring answer, at
    // indexes 1 and 2.
    pageSends(R"({"action": "listen"})");
    ASSERT_TRUE(waitForAnswers(1));
    postLifeCycle("applicationDidEnterBackground");
    postLifeCycle("applicationWillEnterForeground");
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_EQ(socket->answers()[1],
              answer("again", R"({"name": "appLifeCycle", "type": "applicationDidEnterBackground"})"));
    EXPECT_EQ(socket->answers()[2],
              answer("again", R"({"name": "appLifeCycle", "type": "applicationWillEnterForeground"})"));
    EXPECT_EQ(journal(), "start\nnotify applicationDidEnterBackground\nnotify applicationWillEnterForeground\n");
}

TEST_F(CommonRuntimeTest, TerminationRunsNotifyAndStopAndTheirTimersBeforeItReturns) {
    startRuntime("module");
    postLifeCycle("applicationWillTerminate");
    // The post has returned: the module's work is done, timers included.
    EXPECT_EQ(journal(), "start\nnotify applicationWillTerminate\nstop\ntimer set in stop\n");
    // The module's stop ran, but the notification does not mark the runtime itself as stopped.
    EXPECT_FALSE(runtime->isStopped());
}

TEST_F(CommonRuntimeTest, AnExceptionInATimerIsLoggedWithItsStackAndTheNextCallWorks) {
    startRuntime("module");
    pageSends(R"({"action": "throwLater"})");
    // The exception is logged from the runtime's thread, so the main loop runs until the line
    // appears; the stack names the throwing function.
    ASSERT_TRUE(loop().runUntil([&] { return log->contains("CommonRuntime - Exception handler: Error: boom in a timer"); }));
    EXPECT_TRUE(log->contains("Error: boom in a timer -> stack: inTimer@"));
    pageSends(R"({"action": "later", "value": "still here"})");
    // throwLater sent no answer, so the new call's answer is the first on the socket.
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(socket->answers()[0], answer("ok", R"({"later": "still here"})"));
}

TEST_F(CommonRuntimeTest, TheModuleCallsTheNativeAPIThroughTheBridgeAndGetsNoAnswers) {
    startRuntime("module");
    pageSends(R"({"action": "bridge"})");
    ASSERT_TRUE(waitForAnswers(1));
    // Settling lets the replies of the bridge calls come back before the socket is counted.
    settle();
    EXPECT_EQ(socket->answers()[0], answer("ok", R"({"bridge": "object"})"));
    EXPECT_TRUE(log->contains("API: logging: through the bridge"));
    // The bridge's own answers have no page to go to.
    EXPECT_EQ(socket->sent.size(), 1u);
}

TEST_F(CommonRuntimeTest, AfterStopNothingIsDeliveredAndNothingReachesTheModule) {
    startRuntime("module");
    pageSends(R"({"action": "listen"})");
    ASSERT_TRUE(waitForAnswers(1));
    // A delayed answer is still pending when stop is called, and it must never arrive.
    pageSends(R"({"action": "later", "value": "too late", "delay": 20})");
    runtime->stop();
    EXPECT_TRUE(runtime->isStopped());
    // Stop removes the runtime's observers, both from its own list and from the notification
    // center.
    EXPECT_TRUE(runtime->notificationObservers().empty());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(NVAppLifeCycleNotification), 0u);
    EXPECT_TRUE(log->contains("Stoping the JSCore context. -> will call the CommonRuntime stop function."));
    EXPECT_TRUE(log->contains("Stoping the JSCore context. -> will call context emitExit()"));
    // The loop stops without finishing its work: the timer set in `stop` never runs.
    EXPECT_EQ(journal(), "start\nstop\nexit 0\n");

    postLifeCycle("applicationDidEnterBackground");
    pageSends(R"({"action": "describe"})");
    runUntilIdle();
    // Only the listen reply is there: neither the lifecycle post nor the new call gets through
    // after stop.
    EXPECT_EQ(socket->sent.size(), 1u);
    EXPECT_EQ(journal(), "start\nstop\nexit 0\n");
    runtime->stop();  // once only
    // The module's stop is logged once, so the second stop did nothing.
    EXPECT_EQ(log->count("will call the CommonRuntime stop function"), 1u);
}

TEST_F(CommonRuntimeTest, TheRootsStopStopsAndDropsItsRuntime) {
    startRuntime("module");
    root->stopApplication();
    // stopApplication both stops the runtime and detaches it from the root.
    EXPECT_EQ(root->commonRuntime(), nullptr);
    EXPECT_TRUE(runtime->isStopped());
    EXPECT_EQ(journal(), "start\nstop\nexit 0\n");
}

TEST_F(CommonRuntimeTest, AnIntervalDoesNotHoldTheStopUp) {
    startRuntime("module");
    pageSends(R"({"action": "interval"})");
    ASSERT_TRUE(waitForAnswers(1));
    runtime->stop();
    // Nothing runs after the module's stop and the exit: no tick, no timer.
    EXPECT_EQ(journal(), "start\nstop\nexit 0\n");
    // No message about an unfinished stop is logged.
    EXPECT_FALSE(log->contains("did not finish"));
}

TEST_F(CommonRuntimeTest, ScriptsThatNeverReturnAreEndedAndTheStopReturns) {
    // Each case makes a script spin. It then checks that stop still returns within kWait, that the
    // script was ended, that the journal reaches exit and that the context is released.
    struct Case {
        const char* action;
        const char* journal;
    } cases[] = {
        // A timer spinning on the runtime's thread (it answered first): the
        // module's stop runs once the timer's script is ended.
        {"runAway", "start\nrunning away\nstop\nexit 0\n"},
        // The module's own `stop` spinning: "exit" is still emitted after it.
        {"runAwayInStop", "start\nstop\nexit 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Each case gets a fresh bundle and log. The socket is shared, so answers are counted from
        // a baseline.
        bundle = std::make_unique<TempDir>();
        log->clear();
        startRuntime("module");
        size_t answered = socket->sent.size();
        pageSends(std::string(R"({"action": ")") + c.action + "\"}");
        ASSERT_TRUE(waitForAnswers(answered + 1));
        ASSERT_TRUE(stopReturns());
        EXPECT_EQ(journal(), c.journal);
        EXPECT_TRUE(log->contains("A script was still running when its context stopped: it was ended"));
        EXPECT_TRUE(runtime->context() == nullptr);
    }
}

TEST_F(CommonRuntimeTest, ARuntimeReleasedOnItsOwnThreadStopsThereAndTheThreadEnds) {
    // Releases the last reference on the runtime's own thread, and checks that stop then runs
    // there and the thread finishes.
    startRuntime("module");
    // The root lets go, leaving the fixture's reference as the only one the test holds.
    root->setCommonRuntime(nullptr);
    auto node = runtime->context();
    auto ended = node->finished();
    // The thread waits at a gate while the last reference moves into a task of its own.
    std::promise<void> gate;
    // The first task blocks the thread until the gate opens, so the second task is queued before
    // the thread can run it.
    node->post([opened = gate.get_future().share()](platform::js::JSContext&) { opened.wait_for(kWait); });
    // The fixture's reference moves into the task; when the task is destroyed, the runtime is
    // released on that thread.
    node->post([last = std::move(runtime)](platform::js::JSContext&) {});
    // The test's context pointer is dropped too, so only the thread's own references remain.
    node.reset();
    gate.set_value();
    // finished becomes ready once the thread has ended.
    ASSERT_EQ(ended.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(journal(), "start\nstop\nexit 0\n");
}

// A missing module and one that throws while loading are both logged. Afterwards, neither calls
// nor lifecycle posts produce any reply, and stop still works.
TEST_F(CommonRuntimeTest, AMissingOrThrowingModuleIsLoggedAndAnswersNothing) {
    struct Case {
        std::string fixture;
        std::string logged;
    } cases[] = {
        {"missing", "CommonRuntime - Exception handler: Error: Cannot find module '../CommonRuntime/index.js'"},
        {"throwing", "CommonRuntime - Exception handler: Error: the module cannot load -> stack: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        bundle = std::make_unique<TempDir>();
        startRuntime(c.fixture);
        EXPECT_TRUE(log->contains(c.logged));
        pageSends(R"({"action": "describe"})");
        postLifeCycle("applicationDidEnterBackground");
        settle();
        EXPECT_TRUE(socket->sent.empty());
        runtime->stop();
        EXPECT_TRUE(runtime->isStopped());
    }
}

TEST_F(CommonRuntimeTest, WithoutABundleFolderNoModuleLoadsNotEvenFromTheWorkingDirectory) {
    // Working from bundle/www, the relative path in the message would reach the copied module, yet
    // the module is still not loaded.
    fs::copy(std::string(KESTRANE_TEST_FIXTURES) + "/commonruntime/module", bundle->path(), fs::copy_options::recursive);
    fs::create_directories(bundle->path() / "www");
    auto before = fs::current_path();
    fs::current_path(bundle->path() / "www");
    runtime = CommonRuntime::initWithBundleFolder("");
    // The working directory is restored before the checks, so a failing check does not leave it
    // changed.
    fs::current_path(before);
    EXPECT_TRUE(log->contains("Cannot find module '../CommonRuntime/index.js'"));
    EXPECT_EQ(journal(), "");
}

}  // namespace
}  // namespace kestrane::test
