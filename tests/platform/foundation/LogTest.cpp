/*
 * Tests the logging front end. Log's level functions and write drop lines below the minimum level,
 * escape control characters and pass each message to the current sink. The capturing sink reached
 * through log keeps every line with its level. Other tests swap the sink, check StderrLogSink's
 * output format, log from eight threads at once and cover the helpers logLevelName, escapedForLog
 * and str.
 */
#include "support/RuntimeTest.h"

#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/LogText.h"

using namespace platform::foundation;

namespace kestrane::test {

class LogTest : public RuntimeTest {
protected:
    // Restoring Debug here means a test that raises the minimum level cannot hide lines from the
    // tests that run after it.
    void TearDown() override {
        // The minimum level is process state that the fixture does not reset.
        Log::setMinimumLevel(LogLevel::Debug);
        RuntimeTest::TearDown();
    }
};

TEST_F(LogTest, CapturingSinkKeepsEveryLineWithItsLevel) {
    Log::debug("starting");
    Log::info("port 31337");
    Log::warning("slow answer");
    Log::error("Live Reload request failed -> http://10.0.0.2/");

    auto lines = log->lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].level, LogLevel::Debug);
    EXPECT_EQ(lines[1].level, LogLevel::Info);
    EXPECT_EQ(lines[2].level, LogLevel::Warning);
    EXPECT_EQ(lines[3].level, LogLevel::Error);
    EXPECT_EQ(log->messages(), (std::vector<std::string>{"starting", "port 31337", "slow answer",
                                                         "Live Reload request failed -> "
                                                         "http://10.0.0.2/"}));
    // contains matches a substring of any captured message.
    EXPECT_TRUE(log->contains("request failed"));
    EXPECT_FALSE(log->contains("succeeded"));
    // "starting", "slow answer" and the request line each hold an s; "port 31337" does not, so the
    // count is 3.
    EXPECT_EQ(log->count("s"), 3u);  // lines, not occurrences
    log->clear();
    EXPECT_TRUE(log->lines().empty());
    // With no lines captured, even the empty text matches nothing, so contains needs at least one
    // line to succeed.
    EXPECT_FALSE(log->contains(""));
}

TEST_F(LogTest, LinesBelowTheMinimumLevelAreDropped) {
    const LogLevel levels[] = {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error};
    // For each minimum, all four levels are written and the expected list is those at or above it.
    // For example, minimum Warning leaves WARNING and ERROR. The >= comparison relies on LogLevel
    // ordering Debug, Info, Warning, Error.
    for (LogLevel minimum : levels) {
        log->clear();
        Log::setMinimumLevel(minimum);
        for (LogLevel level : levels) Log::write(level, logLevelName(level));
        std::vector<std::string> expected;
        for (LogLevel level : levels)
            if (level >= minimum) expected.push_back(logLevelName(level));
        EXPECT_EQ(log->messages(), expected) << logLevelName(minimum);
    }
}

TEST_F(LogTest, ReplacingTheSinkRedirectsLines) {
    auto other = std::make_shared<CapturingLogSink>();
    // Log::sink() hands back the same shared_ptr that was set.
    Log::setSink(other);
    EXPECT_EQ(Log::sink(), other);
    Log::info("to the other sink");
    EXPECT_TRUE(other->contains("to the other sink"));
    EXPECT_FALSE(log->contains("to the other sink"));

    // No sink means standard error again.
    Log::setSink(nullptr);
    // setSink(nullptr) installs a StderrLogSink instead of leaving no sink; the dynamic cast
    // checks its type.
    ASSERT_NE(Log::sink(), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<StderrLogSink>(Log::sink()), nullptr);
}

TEST_F(LogTest, StderrSinkWritesLevelThenMessage) {
    StderrLogSink sink;
    testing::internal::CaptureStderr();
    sink.write(LogLevel::Warning, "disk almost full");
    sink.write(LogLevel::Debug, "detail");
    // Each write is one line: the level name, a space, the message and a newline. Called directly,
    // the sink writes a Debug line too.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING disk almost full\nDEBUG detail\n");
}

TEST_F(LogTest, LevelNames) {
    EXPECT_STREQ(logLevelName(LogLevel::Debug), "DEBUG");
    EXPECT_STREQ(logLevelName(LogLevel::Info), "INFO");
    EXPECT_STREQ(logLevelName(LogLevel::Warning), "WARNING");
    EXPECT_STREQ(logLevelName(LogLevel::Error), "ERROR");
}

TEST_F(LogTest, LinesFromManyThreadsAreAllKept) {
    // 8 threads of 200 lines each must give 1600 captured lines, and exactly 200 of them from
    // thread 3. Any lost or merged line changes these counts.
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // t is captured by value, so each thread keeps its own number after the loop moves on.
            for (int i = 0; i < kLines; ++i) Log::info(str("thread ", t, " line ", i));
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(log->lines().size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(log->count("thread 3 line "), static_cast<size_t>(kLines));
}

// Whatever a message holds, the sink gets one line: control characters
// escaped on the way in, everything else as it was.
TEST_F(LogTest, EveryMessageReachesTheSinkWithItsControlCharactersEscaped) {
    struct Case {
        std::string message;
        std::string line;
    } cases[] = {
        {"plain text", "plain text"},
        {"one\nERROR [Other.cpp:1 run] forged", "one\\nERROR [Other.cpp:1 run] forged"},
        {"cr\r tab\t", "cr\\r tab\\t"},
        {"esc\x1b[2J bell\x07 del\x7f", "esc\\u001b[2J bell\\u0007 del\\u007f"},
        {std::string("nul\0end", 7), "nul\\u0000end"},
        {"c1 \xc2\x9b\xc2\x85", "c1 \\u009b\\u0085"},
        // Text beyond ASCII is no control character, nor is a backslash.
        {"h\xc3\xa9 \xe2\x80\x94 \xc2\xa0 a\\nb", "h\xc3\xa9 \xe2\x80\x94 \xc2\xa0 a\\nb"},
    };
    for (const auto& c : cases) {
        log->clear();
        Log::error(c.message);
        EXPECT_EQ(log->messages(), std::vector<std::string>{c.line}) << c.line;
        // The standalone helper yields exactly the text the sink received.
        EXPECT_EQ(escapedForLog(c.message), c.line);
        // Escaping what is escaped changes nothing.
        EXPECT_EQ(escapedForLog(c.line), c.line);
    }
}

TEST_F(LogTest, StrJoinsStreamableValues) {
    // str streams each argument in order with no separator, so 1.5 prints as 1.5 and -2 after "-"
    // gives "--2".
    EXPECT_EQ(str("port ", 31337), "port 31337");
    EXPECT_EQ(str("a", 'b', 1.5, "-", -2), "ab1.5--2");
    EXPECT_EQ(str(std::string("only")), "only");
}

}  // namespace kestrane::test
