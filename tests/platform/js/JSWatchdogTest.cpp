#include "support/RuntimeTest.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/js/JSContext.h"

using namespace platform::js;

namespace kestrane::test {
namespace {

class JSWatchdogTest : public RuntimeTest {
protected:
    void TearDown() override {
        machine->clearWatchdog();
        RuntimeTest::TearDown();
    }

    std::shared_ptr<JSVirtualMachine> machine = JSVirtualMachine::create();
    std::shared_ptr<JSContext> page = JSContext::create(machine);
};

TEST_F(JSWatchdogTest, AScriptThatNeverReturnsIsEndedUncaughtAndTheMachineGoesOn) {
    int checks = 0;
    JSVirtualMachine::Watchdog watchdog;
    watchdog.interval = 0.01;
    watchdog.shouldEnd = [&](const JSVirtualMachine::RunInfo&) { return ++checks == 3; };
    machine->setWatchdog(watchdog);

    JSResult ended = page->evaluate("var caught = false; try { for (;;) {} } catch (e) { caught = true; }");
    ASSERT_TRUE(ended.threw());
    EXPECT_NE(ended.exception()->message().find("terminated"), std::string::npos) << ended.exception()->message();
    EXPECT_EQ(checks, 3);
    // The page cannot catch it; its next script runs as usual.
    EXPECT_EQ(page->evaluate("String(caught)").toString(), "false");
    EXPECT_EQ(page->evaluate("6 * 7").toString(), "42");

    // A call into the page's functions is a run of its own, ended the same way.
    page->evaluate("function spin() { for (;;) {} }");
    checks = 0;
    EXPECT_TRUE(page->global("spin").call().threw());
    EXPECT_EQ(checks, 3);
}

TEST_F(JSWatchdogTest, TheOutermostRunNamesWhoseScriptRunsAndEachRunsEndIsHeard) {
    auto library = JSContext::create(machine);
    library->evaluate("function work(callback) { return callback(); }");
    std::vector<const JSContext*> checked;
    std::vector<const JSContext*> ended;
    JSVirtualMachine::Watchdog watchdog;
    watchdog.interval = 0.01;
    watchdog.shouldEnd = [&](const JSVirtualMachine::RunInfo& run) {
        checked.push_back(run.context);
        return true;
    };
    watchdog.afterRun = [&](const JSVirtualMachine::RunInfo& run) { ended.push_back(run.context); };
    machine->setWatchdog(watchdog);

    // The page's code runs inside a function of another context, called from native code
    // that names the page first: the page's run, one run however deep.
    page->evaluate("function spin() { for (;;) {} }");
    ended.clear();
    {
        JSVirtualMachine::Run run(*page);
        EXPECT_TRUE(library->global("work").call({page->global("spin")}).threw());
    }
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0], page.get());
    EXPECT_EQ(ended, std::vector<const JSContext*>{page.get()});
    EXPECT_FALSE(machine->isRunning());

    // Without a name, the run is the library's.
    checked.clear();
    ended.clear();
    EXPECT_TRUE(library->global("work").call({page->global("spin")}).threw());
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0], library.get());
    EXPECT_EQ(ended.back(), library.get());
    // Reading a value may run a getter: a run too.
    JSValue object = page->evaluate("({})").value();
    ended.clear();
    EXPECT_TRUE(object.get("missing").isUndefined());
    EXPECT_EQ(ended, std::vector<const JSContext*>{page.get()});
}

TEST_F(JSWatchdogTest, WithoutAWatchdogScriptsRunAsLongAsTheyLike) {
    int checks = 0;
    JSVirtualMachine::Watchdog watchdog;
    watchdog.interval = 0.01;
    watchdog.shouldEnd = [&](const JSVirtualMachine::RunInfo&) { return ++checks > 0; };
    machine->setWatchdog(watchdog);
    machine->clearWatchdog();
    // Long enough for several checks, had there been any.
    EXPECT_EQ(page->evaluate("var n = 0; for (var i = 0; i < 3e7; i++) n += i % 3; n > 0").toString(), "true");
    EXPECT_EQ(checks, 0);
}

}  // namespace
}  // namespace kestrane::test
