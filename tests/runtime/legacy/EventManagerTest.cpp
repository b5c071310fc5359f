/*
 * Tests EventManager, which collects StructuredLog lines from their event notification into a
 * bounded list on the main loop. It posts them as a multipart form to /norvalis/log_messages once
 * more than 100 have gathered, or when its timer fires. The fixture's server answers with whatever
 * status the test sets, so posts can be made to fail. Lines from a failed post are kept as
 * eventsFailedToPost, written to user defaults on termination together with newer lines, and
 * restored by initialize(). A separate test checks the log line format, which levels post the
 * notification, and how operationName takes a bare name from a function signature.
 */
#include "runtime/legacy/EventManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

class EventManagerTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        // The status is read each time a request arrives, so a test can switch to 500 before it
        // logs.
        server.route("POST", "/norvalis/log_messages", [this](const Request&) { return Response::withStatus(status.load()); });
    }

    // The message of each collected line, without its time stamp.
    static std::vector<std::string> messages(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines) out.push_back(line.substr(line.find(' ') + 1));
        return out;
    }
    static std::vector<std::string> numbered(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
        return out;
    }
    void logLines(int from, int to) {
        for (const auto& line : numbered(from, to)) StructuredLog::info(line);
    }
    // The manager holds one observer of the event notification while it runs and none after
    // termination.
    size_t eventObservers() { return NotificationCenter::defaultCenter().observerCount(StructuredLog::kEventNotification); }
    void post(const char* name) { NotificationCenter::defaultCenter().post(name); }

    // Atomic because the server's handler reads it on the server's thread while the test writes it
    // on its own.
    std::atomic<int> status{200};
};

class StructuredLogTest : public RuntimeTest {};

TEST_F(StructuredLogTest, TheLineAndItsNotification) {
    std::vector<Dictionary> posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        StructuredLog::kEventNotification, [&](const Notification& n) { posted.push_back(n.userInfo); });

    // The expected number is that of the next statement, which the prefix shows as file:line.
    int line = __LINE__ + 1;
    StructuredLog::info("hello 42");
    StructuredLog::error("bad thing");
    StructuredLog::normal("a call came");
    auto lines = log->lines();
    ASSERT_EQ(lines.size(), 3u);
    // The sink writes the level in front of info and error lines.
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[0].message, "[EventManagerTest.cpp:" + std::to_string(line) + " TestBody] hello 42");
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    EXPECT_TRUE(lines[1].message.starts_with("[EventManagerTest.cpp:"));
    EXPECT_TRUE(lines[2].message.starts_with("NORMAL [EventManagerTest.cpp:"));
    // Only the info and error lines post a notification; the normal one does not. Its "event"
    // entry holds the bare message, without the bracketed prefix.
    EXPECT_EQ(posted, (std::vector<Dictionary>{{{"event", "hello 42"}}, {{"event", "bad thing"}}}));

    // The result is the function's own name before its argument list: no return type, namespaces
    // or class. For a lambda it is the name of the enclosing function.
    EXPECT_EQ(StructuredLog::operationName("void kestrane::FeatureService::loadZipFrom(const string&)"), "loadZipFrom");
    EXPECT_EQ(StructuredLog::operationName("kestrane::A::run()::<lambda()>"), "run");
    EXPECT_EQ(StructuredLog::operationName("int main()"), "main");
    NotificationCenter::defaultCenter().removeObserver(token);
}

// Exactly 100 lines stay gathered with no request. The 101st starts a post at once and empties the
// list.
TEST_F(EventManagerTest, MoreThanAHundredLinesArePostedAsAForm) {
    auto manager = EventManager::instance();
    logLines(1, 100);
    runUntilIdle();
    EXPECT_EQ(messages(manager->eventsArray()), numbered(1, 100));
    EXPECT_FALSE(manager->requestInProgress());
    EXPECT_EQ(server.requestCount(), 0u);

    logLines(101, 101);
    ASSERT_TRUE(manager->requestInProgress());
    EXPECT_TRUE(manager->eventsArray().empty());
    ASSERT_TRUE(waitFor([&] { return !manager->requestInProgress(); }));
    ASSERT_EQ(server.requestCount(), 1u);
    Request sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_TRUE(sent.header("Content-Type")->starts_with("multipart/form-data"));
    EXPECT_NE(sent.body.find("name=\"log\""), std::string::npos);
    // Each line, time stamp first, ended by a line break, in order.
    size_t at = 0;
    for (const auto& line : numbered(1, 101)) {
        // Each search starts where the previous line was found, so the lines must appear in order.
        // The leading space means each line is preceded by a time stamp.
        size_t found = sent.body.find(" " + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
    EXPECT_EQ(manager->eventsFailedToPost(), std::nullopt);
}

// With every post answered 500, the post started by the 101st line fails, and all 101 lines end up
// in eventsFailedToPost.
TEST_F(EventManagerTest, FailedPostsAndTheLinesSinceComeBackAfterATermination) {
    status = 500;
    auto manager = EventManager::instance();
    logLines(1, 101);
    ASSERT_TRUE(waitFor([&] { return !manager->requestInProgress(); }));
    ASSERT_TRUE(manager->eventsFailedToPost());
    EXPECT_EQ(messages(*manager->eventsFailedToPost()), numbered(1, 101));
    logLines(102, 103);

    // Termination removes the observer and stops the timer (0). It persists the failed lines
    // together with the 2 gathered since: 101 + 2 = 103.
    post(platform::uikit::UIApplicationWillTerminateNotification);
    EXPECT_EQ(eventObservers(), 0u);
    EXPECT_EQ(manager->postLogFilesTimer(), 0u);
    auto kept = UserDefaults::standard().arrayForKey(EventManager::kPersistedEventsKey);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 103u);
    // Logged while no observer exists, so this line is neither collected nor restored later.
    StructuredLog::info("not collected while terminated");

    // initialize() restores all 103 lines, removes the stored key, and adds back one observer and
    // a timer.
    manager->initialize();
    EXPECT_EQ(messages(manager->eventsArray()), numbered(1, 103));
    EXPECT_FALSE(UserDefaults::standard().objectForKey(EventManager::kPersistedEventsKey));
    EXPECT_EQ(eventObservers(), 1u);
    EXPECT_NE(manager->postLogFilesTimer(), 0u);
}

TEST_F(EventManagerTest, ReturningToTheForegroundAddsNothingAndLosesNothing) {
    auto manager = EventManager::instance();
    logLines(1, 3);
    size_t timers = loop().pendingTimerCount();
    // Posted twice on purpose: neither post may add an observer or a timer, and the gathered lines
    // stay.
    post(platform::uikit::UIApplicationWillEnterForegroundNotification);
    post(platform::uikit::UIApplicationWillEnterForegroundNotification);
    EXPECT_EQ(eventObservers(), 1u);
    EXPECT_EQ(loop().pendingTimerCount(), timers);
    StructuredLog::info("line 4");
    EXPECT_EQ(messages(manager->eventsArray()), numbered(1, 4));
}

TEST_F(EventManagerTest, TheTimerPostsWhatGathered) {
    auto manager = EventManager::instance();
    // A timer tick with nothing gathered sends no request.
    advance(Seconds(EventManager::kPostInterval));
    EXPECT_FALSE(manager->requestInProgress());
    logLines(1, 2);
    advance(Seconds(EventManager::kPostInterval));
    ASSERT_TRUE(manager->requestInProgress());
    ASSERT_TRUE(waitFor([&] { return !manager->requestInProgress(); }));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/norvalis/log_messages");
}

TEST_F(EventManagerTest, LinesAreBoundedAndCollectedOnTheMainLoop) {
    auto manager = EventManager::instance();
    // Past kMaxLines the oldest lines are dropped. With 1500 added and "e501" first, the newest
    // 1000 remain.
    for (int i = 1; i <= 1500; ++i) manager->addEvent("e" + std::to_string(i));
    auto lines = manager->eventsArray();
    ASSERT_EQ(lines.size(), EventManager::kMaxLines);
    EXPECT_EQ(lines.front(), "e501");
    EXPECT_EQ(lines.back(), "e1500");

    manager->setEventsArray({});
    // A line logged on another thread reaches the list only when the main loop runs, so the list
    // is still empty right after join().
    std::thread([] { StructuredLog::info("from elsewhere"); }).join();
    EXPECT_TRUE(manager->eventsArray().empty());
    runUntilIdle();
    EXPECT_EQ(messages(manager->eventsArray()), std::vector<std::string>{"from elsewhere"});

    // A notification without "event" adds nothing.
    NotificationCenter::defaultCenter().post(StructuredLog::kEventNotification, Dictionary{{"other", 1}});
    EXPECT_EQ(manager->eventsArray().size(), 1u);
}

TEST(EventManagerTextTest, LinesAsText) {
    // Every line, the last included, ends with "\n". A missing array gives nullopt and an empty
    // one gives an empty string.
    EXPECT_EQ(EventManager::parseEventsFromArray(std::vector<std::string>{"a", "b"}), "a\nb\n");
    EXPECT_EQ(EventManager::parseEventsFromArray(std::nullopt), std::nullopt);
    EXPECT_EQ(EventManager::eventsToData({}), "");
}

}  // namespace
}  // namespace kestrane::test
