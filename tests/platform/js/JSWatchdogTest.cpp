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

// Chains of jobs that queue each other, each job short: one run with the script
// that started them, checked as it goes, and gone once ended.
TEST_F(JSWatchdogTest, AChainOfMicrotasksIsPartOfItsRunAndEndsWithIt) {
    struct Case {
        const char* name;
        const char* chain;
    };
    const Case cases[] = {
        {"then", "function f() { n++; Promise.resolve().then(f); } f();"},
        {"await", "async function f() { for (;;) { n++; await null; } } f();"},
        {"chained then", "var p = Promise.resolve(); (function step() { n++; p = p.then(step); })();"},
        {"rejections", "function f() { n++; Promise.reject(n).catch(f); } f();"},
    };
    int checks = 0;
    std::vector<const JSContext*> checked;
    JSVirtualMachine::Watchdog watchdog;
    watchdog.interval = 0.01;
    watchdog.shouldEnd = [&](const JSVirtualMachine::RunInfo& run) {
        checked.push_back(run.context);
        return ++checks == 3;
    };
    machine->setWatchdog(watchdog);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checks = 0;
        checked.clear();
        page->evaluate("var n = 0;");
        // The script itself returns; its jobs run before the run ends, and are ended there.
        JSResult result = page->evaluate(c.chain);
        EXPECT_FALSE(result.threw());
        EXPECT_EQ(checks, 3);
        EXPECT_EQ(checked, std::vector<const JSContext*>(3, page.get()));
        double jobs = page->evaluate("n").value().toNumber();
        EXPECT_GT(jobs, 1000);
        // The jobs still queued went with it; the next scripts and their own jobs run as usual.
        EXPECT_EQ(page->evaluate("n").value().toNumber(), jobs);
        EXPECT_EQ(page->evaluate("var done = 0; Promise.resolve(7).then(function (v) { done = v; }); done").value().toNumber(), 0);
        EXPECT_EQ(page->evaluate("done").value().toNumber(), 7);
    }
}

TEST_F(JSWatchdogTest, MicrotasksRunWhenTheOutermostRunEnds) {
    page->evaluate("var order = [];");
    {
        JSVirtualMachine::Run run(*page);
        page->evaluate("Promise.resolve().then(function () { order.push('job'); }); order.push('script');");
        // A run inside a run: its jobs wait for the outer one, as they wait for the script
        // that called native code.
        page->evaluate("order.push('inner')");
        EXPECT_EQ(page->evaluate("order.join()").toString(), "script,inner");
    }
    EXPECT_EQ(page->evaluate("order.join()").toString(), "script,inner,job");
    // A job that throws is reported by the engine; the jobs after it run.
    page->evaluate("Promise.resolve().then(function () { throw new Error('job'); });"
                   "Promise.resolve().then(function () { order.push('after'); });");
    EXPECT_EQ(page->evaluate("order[order.length - 1]").toString(), "after");
}

// A page's code that native code calls from inside another page's script (an
// event of the application delivered while the other page shows a dialog) is a
// run of its own: the check names it, and its time is not the other's.
TEST_F(JSWatchdogTest, ARunApartNestedInAnotherIsNamedAndTimedApart) {
    auto other = JSContext::create(machine);
    other->setRunsApart(true);
    page->setRunsApart(true);
    other->evaluate("function spin() { for (;;) {} }");
    JSValue spin = other->global("spin");
    page->exportFunction("callOther", [spin](JSContext& context, const JSContext::Arguments&) {
        spin.call();
        return JSValue::undefined(context);
    });
    std::vector<const JSContext*> outermost, innermost;
    std::vector<JSVirtualMachine::RunInfo> ended;
    JSVirtualMachine::Watchdog watchdog;
    watchdog.interval = 0.01;
    watchdog.shouldEnd = [&](const JSVirtualMachine::RunInfo& run) {
        outermost.push_back(run.context);
        innermost.push_back(machine->innermostRun().context);
        return true;
    };
    watchdog.afterRun = [&](const JSVirtualMachine::RunInfo& run) { ended.push_back(run); };
    machine->setWatchdog(watchdog);

    page->evaluate("callOther()");
    ASSERT_FALSE(outermost.empty());
    EXPECT_EQ(outermost[0], page.get());
    EXPECT_EQ(innermost[0], other.get());
    // Each heard its end, the nested one first; the outer one's time leaves out the nested one's.
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].context, other.get());
    EXPECT_EQ(ended[1].context, page.get());
    EXPECT_GT(ended[1].nestedSeconds, 0.0);
    EXPECT_EQ(ended[0].nestedSeconds, 0.0);

    // A context that does not run apart (a shared library working for the page) is the page's run.
    other->setRunsApart(false);
    ended.clear();
    innermost.clear();
    page->evaluate("callOther()");
    ASSERT_FALSE(innermost.empty());
    EXPECT_EQ(innermost[0], page.get());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].nestedSeconds, 0.0);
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
