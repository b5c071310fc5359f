/*
 * Exercises downloadFile and cancelAllDownloads against a local test HTTP server, both as page
 * calls through the FileCallsTest fixture and directly on DownloadService. Page calls are read
 * back by callback name: "ok" for success, "bad" for failure and "again" for each progress report.
 * Tests also check the file left in the documents folder, that no hidden entries remain there and
 * that the service tracks no ongoing download at the end. The cases cover progress with and
 * without a known length, non-200 statuses, stall retries driven by the simulated clock, cancels
 * that race queued completions and later downloads, URLs, headers and paths refused at once,
 * redirects, and a destination folder swapped for a link mid-download.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/net/HTTPClient.h"
#include "runtime/api/FileCallsTest.h"
#include "runtime/core/DownloadService.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using Response = TestHTTPServer::Response;

class DownloadCallsTest : public FileCallsTest {
protected:
    // Counts the downloads the service still tracks; tests expect 0 once a download has ended or
    // been cancelled.
    size_t ongoing() { return DownloadService::instance()->ongoingDownloads().size(); }

    // Starts a download as a page does; answers what came back at once.
    std::vector<Dictionary> download(const std::string& url, const std::string& path, Dictionary headers = {}) {
        // Headers are added only when given, so a call without them carries no "headers" key at
        // all.
        Dictionary parameters{{"url", url}, {"filenameWithPath", path}};
        if (!headers.empty()) parameters["headers"] = std::move(headers);
        return call("downloadFile", parameters);
    }
    // Runs the loop until the page got its success or failure.
    bool waitForResult() {
        // Either a success or a failure ends the wait. `runUntil` gives false if neither arrives,
        // so callers can ASSERT on it.
        return loop().runUntil([&] { return !answersNamed("ok").empty() || !answersNamed("bad").empty(); });
    }
    std::vector<Dictionary> progress() const { return answersNamed("again"); }

    TestHTTPServer server;
};

// Fills the body with repeating a–z so that a truncated or shifted write shows up when compared.
// For example, size 28 gives "abc…xyzab".
std::string bodyOf(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

TEST_F(DownloadCallsTest, KnownLengthReportsProgressAndWritesTheFile) {
    // A 600 KiB body; its progress reports are checked to rise strictly and to end exactly at its
    // length.
    const std::string body = bodyOf(600 * 1024);
    server.route("/data.bin", Response::text(body, "application/octet-stream"));
    auto immediate = download(server.url("/data.bin"), "downloads/new/data.bin",
                              Dictionary{{"X-Token", "a b\tc \xc3\xa9"}, {"Accept", "*/*"}});
    // An accepted download answers nothing during the call and counts as ongoing until it ends.
    EXPECT_TRUE(immediate.empty());
    EXPECT_EQ(ongoing(), 1u);
    ASSERT_TRUE(waitForResult());

    auto success = answersNamed("ok");
    ASSERT_EQ(success.size(), 1u);
    EXPECT_TRUE(answersNamed("bad").empty());
    EXPECT_EQ(parameter(success[0], "fileURL"), fileURL(documents() / "downloads/new/data.bin"));
    EXPECT_EQ(readFile(documents() / "downloads/new/data.bin"), body);
    auto reports = progress();
    ASSERT_FALSE(reports.empty());
    int64_t last = 0;
    for (const auto& report : reports) {
        // Each report carries the total from Content-Length, a downloaded count above the previous
        // one, and a non-empty rate.
        EXPECT_EQ(parameter(report, "size"), std::to_string(body.size()));
        int64_t downloaded = std::stoll(parameter(report, "downloaded"));
        EXPECT_GT(downloaded, last);
        last = downloaded;
        EXPECT_FALSE(parameter(report, "rate").empty());
    }
    EXPECT_EQ(last, static_cast<int64_t>(body.size()));
    // The page's headers reach the server unchanged.
    auto request = server.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("X-Token"), "a b\tc \xc3\xa9");
    EXPECT_EQ(ongoing(), 0u);
    // Once the download succeeds, no hidden entry is left in the documents folder.
    EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
}

TEST_F(DownloadCallsTest, ChunkedBodyWithoutLength) {
    // A chunked body has no Content-Length, so every report gives size "0". The downloaded count
    // ends at 18, the length of "first second third" (6 + 7 + 5).
    server.route("/chunked", Response::slowChunks({"first ", "second ", "third"}, std::chrono::milliseconds(0)));
    download(server.url("/chunked"), "c.txt");
    ASSERT_TRUE(waitForResult());
    ASSERT_EQ(answersNamed("ok").size(), 1u);
    EXPECT_EQ(readFile(documents() / "c.txt"), "first second third");
    auto reports = progress();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(parameter(reports.back(), "downloaded"), "18");
    for (const auto& report : reports) EXPECT_EQ(parameter(report, "size"), "0");
}

TEST_F(DownloadCallsTest, AStatusOtherThan200KeepsThePagesEarlierFile) {
    struct Case {
        int status;
        const char* message;
    } cases[] = {{404, "HTTP/1.1 404 Not Found"}, {204, "HTTP/1.1 204 No Content"}, {500, "HTTP/1.1 500 Internal Server Error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Clear the previous case's answers so `answersNamed` sees only this case.
        socket->sent.clear();
        home->write("Documents/keep.txt", "the old file");
        server.route("/answer", Response::withStatus(c.status, c.status == 204 ? "" : "error page"));
        download(server.url("/answer"), "keep.txt");
        ASSERT_TRUE(waitForResult());
        auto failures = answersNamed("bad");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_TRUE(answersNamed("ok").empty());
        EXPECT_EQ(parameter(failures[0], "errorDescription"), c.message);
        EXPECT_EQ(readFile(documents() / "keep.txt"), "the old file");
        EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
        EXPECT_EQ(ongoing(), 0u);
    }
}

TEST_F(DownloadCallsTest, AStallIsRetriedFiveTimesAndTheCountsStartAgainEachTime) {
    home->write("Documents/keep.bin", "the old file");
    // Declares 100 bytes but sends only the 8 in "abcd" and "efgh", so each attempt stalls at 8
    // downloaded.
    auto stalling = Response::slowChunks({"abcd", "efgh"}, std::chrono::milliseconds(0), true);
    stalling.header("Content-Length", "100");
    server.route("/stall", stalling);
    download(server.url("/stall"), "keep.bin");
    // Six attempts: the first plus five retries. Each waits until progress shows 8 bytes and the
    // server has counted that many requests, then advances the clock by the default timeout so
    // that attempt times out.
    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(loop().runUntil([&] {
            auto reports = progress();
            return !reports.empty() && parameter(reports.back(), "downloaded") == "8" &&
                   server.requestCount() == static_cast<size_t>(attempt);
        }));
        for (const auto& report : progress()) {
            EXPECT_EQ(parameter(report, "size"), "100");
            // Counts restart with each attempt, so no report goes past 8 even after six attempts.
            EXPECT_LE(std::stoll(parameter(report, "downloaded")), 8);
        }
        EXPECT_TRUE(answersNamed("bad").empty());
        advance(Seconds(platform::net::HTTPRequest::kDefaultTimeOutSeconds));
    }
    runUntilIdle();
    auto failures = answersNamed("bad");
    ASSERT_EQ(failures.size(), 1u);
    // After the sixth timeout comes a single failure with the timeout description, and the earlier
    // keep.bin stays as it was.
    EXPECT_EQ(parameter(failures[0], "errorDescription"), "The request timed out");
    EXPECT_EQ(server.requestCount(), 6u);
    EXPECT_EQ(readFile(documents() / "keep.bin"), "the old file");
    EXPECT_EQ(ongoing(), 0u);
    // The last attempt's partial body is removed by the client's transfer thread as it lets go of it.
    EXPECT_TRUE(loop().runUntil([&] { return hiddenEntries(documents()).empty(); }));
}

TEST_F(DownloadCallsTest, CancelAllWhileACompletionIsQueuedCallsNothing) {
    home->write("Documents/done.txt", "the old file");
    server.route("/quick", Response::text("new contents"));
    server.route("/stall", Response::stall());
    download(server.url("/quick"), "done.txt");
    download(server.url("/stall"), "stalled.txt");
    EXPECT_EQ(ongoing(), 2u);
    // The quick one's end is on the run loop, not yet delivered.
    auto client = platform::net::HTTPClient::instance();
    // Spin, with a 20 s real-time limit, until the HTTP client holds the quick download's end
    // queued but undelivered, so the cancel lands in exactly that window.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client->endsOnTheirWay() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_EQ(client->endsOnTheirWay(), 1u);

    // The cancel answers "ok" during the call and empties the service's list at once.
    auto answers = call("cancelAllDownloads");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(callbackOf(answers[0]), "ok");
    EXPECT_EQ(ongoing(), 0u);
    // Note how many messages were sent so far; none may follow while the loop and 60 s of clock
    // run on.
    size_t sent = socket->sent.size();
    runUntilIdle();
    advance(Seconds(60));
    EXPECT_EQ(client->endsOnTheirWay(), 0u);
    EXPECT_EQ(socket->sent.size(), sent) << "no closure of a cancelled download runs";
    EXPECT_TRUE(answersNamed("bad").empty());
    // The queued completion never wrote its file: done.txt keeps its old contents and stalled.txt
    // never appears.
    EXPECT_EQ(readFile(documents() / "done.txt"), "the old file");
    EXPECT_FALSE(fs::exists(documents() / "stalled.txt"));
    EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
}

TEST_F(DownloadCallsTest, ANewDownloadRightAfterACancelKeepsItsFile) {
    // The cancelled transfer still holds its partial body and lets go of it later, on its own
    // thread: the next download to the same destination must not lose its file to that clean-up.
    auto stalling = Response::slowChunks({"abcd"}, std::chrono::milliseconds(0), true);
    // Declares 100 bytes but sends only 4, so the first download stays open until it is cancelled.
    stalling.header("Content-Length", "100");
    server.route("/stall", stalling);
    server.route("/quick", Response::text("the new file"));
    download(server.url("/stall"), "same.bin");
    // Wait for a progress report so the first transfer already holds its partial body when it is
    // cancelled.
    ASSERT_TRUE(loop().runUntil([&] { return !progress().empty(); }));
    call("cancelAllDownloads");
    download(server.url("/quick"), "same.bin");
    // The first "ok" is cancelAllDownloads' own answer.
    ASSERT_TRUE(loop().runUntil([&] { return answersNamed("ok").size() == 2 || !answersNamed("bad").empty(); }));
    EXPECT_TRUE(answersNamed("bad").empty());
    // Once the cancelled transfer's hidden entries are gone, the new download's file must still
    // hold its contents.
    EXPECT_TRUE(loop().runUntil([&] { return hiddenEntries(documents()).empty(); }));
    EXPECT_EQ(readFile(documents() / "same.bin"), "the new file");
}

TEST_F(DownloadCallsTest, RefusedAtOnce) {
    struct Case {
        const char* what;
        std::string url;
        Dictionary headers;
    };
    // Every case must be refused during the call with "bad" and a description, before any request
    // goes out. The cases are a file URL, an ftp URL, an unparsable or missing URL, a CR LF, LF or
    // NUL in a header value, a header name with a space, and a header value that is not a string.
    const Case cases[] = {
        {"a file URL", "file:///etc/hostname", {}},
        {"another scheme", "ftp://127.0.0.1/x", {}},
        {"an unparsable URL", "http://[::1", {}},
        {"no URL", "", {}},
        {"a CR LF in a header value", server.url("/x"), Dictionary{{"X-A", "a\r\nX-Injected: 1"}}},
        {"a LF in a header value", server.url("/x"), Dictionary{{"X-A", "a\nb"}}},
        {"a NUL in a header value", server.url("/x"), Dictionary{{"X-A", std::string("a\0b", 3)}}},
        {"a header name that is no token", server.url("/x"), Dictionary{{"X A", "b"}}},
        {"a header value that is no text", server.url("/x"), Dictionary{{"X-A", Dictionary{}}}},
    };
    home->write("Documents/keep.txt", "the old file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        socket->sent.clear();
        auto answers = download(c.url, "keep.txt", c.headers);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(callbackOf(answers[0]), "bad");
        EXPECT_FALSE(parameter(answers[0], "errorDescription").empty());
        EXPECT_EQ(ongoing(), 0u) << "no download left behind";
    }
    runUntilIdle();
    // Across all cases the server saw no request and keep.txt was not touched.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(readFile(documents() / "keep.txt"), "the old file");
    EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
}

TEST_F(DownloadCallsTest, ARedirectToAFileURLFails) {
    home->write("Documents/keep.txt", "the old file");
    // A redirect to a file URL fails the download, and the earlier keep.txt stays as it was.
    server.route("/jump", Response::redirect("file:///etc/passwd"));
    download(server.url("/jump"), "keep.txt");
    ASSERT_TRUE(waitForResult());
    ASSERT_EQ(answersNamed("bad").size(), 1u);
    EXPECT_TRUE(answersNamed("ok").empty());
    EXPECT_EQ(readFile(documents() / "keep.txt"), "the old file");
    EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());

    // A redirect to http is followed.
    socket->sent.clear();
    // A redirect to another http address on the same server is followed, and the target's body is
    // written.
    server.route("/moved", Response::redirect(server.url("/target")));
    server.route("/target", Response::text("arrived"));
    download(server.url("/moved"), "moved.txt");
    ASSERT_TRUE(waitForResult());
    ASSERT_EQ(answersNamed("ok").size(), 1u);
    EXPECT_EQ(readFile(documents() / "moved.txt"), "arrived");
}

TEST_F(DownloadCallsTest, DestinationPaths) {
    server.route("/file", Response::text("downloaded"));
    // `outside` lies outside the documents folder and `packaged` is a folder in the home's
    // Bundle.app; each gets a link inside documents. After every case the loop checks that each
    // folder still holds exactly its one original file.
    fs::path outside = home->write("outside/x.txt", "outside").parent_path();
    fs::path packaged = home->write("Bundle.app/index.html", "packaged").parent_path();
    fs::create_directory_symlink(outside, documents() / "out");
    fs::create_directory_symlink(packaged, documents() / "Application");
    struct Case {
        std::string path;
        std::optional<std::string> lands;
    } cases[] = {
        {"a/b.txt", "a/b.txt"}, {"/a.txt", "a.txt"}, {"../x", std::nullopt}, {"a/../../x", std::nullopt},
        {"", std::nullopt}, {".", std::nullopt}, {"/", std::nullopt}, {"out/x.txt", std::nullopt},
        {"Application/index.html", std::nullopt}, {std::string(255, 'd'), std::string(255, 'd')},
    };
    for (const auto& c : cases) {
        // Trace a short label in place of the 255-byte name.
        SCOPED_TRACE(c.path.size() > 40 ? "a 255-byte name" : c.path);
        socket->sent.clear();
        auto immediate = download(server.url("/file"), c.path);
        if (c.lands) {
            EXPECT_TRUE(immediate.empty());
            ASSERT_TRUE(waitForResult());
            ASSERT_EQ(answersNamed("ok").size(), 1u);
            EXPECT_EQ(parameter(answersNamed("ok")[0], "fileURL"), fileURL(documents() / *c.lands));
            EXPECT_EQ(readFile(documents() / *c.lands), "downloaded");
        } else {
            ASSERT_EQ(immediate.size(), 1u);
            EXPECT_EQ(callbackOf(immediate[0]), "bad");
        }
        EXPECT_EQ(readFile(outside / "x.txt"), "outside");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        EXPECT_EQ(readFile(packaged / "index.html"), "packaged");
        EXPECT_EQ(std::distance(fs::directory_iterator(packaged), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(home->path() / "x"));
        EXPECT_EQ(ongoing(), 0u);
        EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
    }
}

// The destination's folder is swapped for a link to a folder outside while
// the download waits for its body: no byte ever lands outside, and the
// download fails instead of answering a file that is not where it says.
TEST_F(DownloadCallsTest, AFolderSwappedForALinkMeanwhileReceivesNothing) {
    fs::path outside = home->path() / "outside";
    fs::create_directories(outside);
    // The promise holds the server's response back until the test has swapped the folder. A
    // shared_future can be copied into the route's lambda.
    auto swap = std::make_shared<std::promise<void>>();
    std::shared_future<void> swapped = swap->get_future().share();
    server.route("/slow", [swapped](const TestHTTPServer::Request&) {
        // The body waits for the swap (bounded, should the test fail first).
        swapped.wait_for(std::chrono::seconds(10));
        return Response::slowChunks({bodyOf(64 * 1024), bodyOf(64 * 1024), bodyOf(64 * 1024)},
                                    std::chrono::milliseconds(20));
    });
    bool reachedOutside = false;
    int progressCalls = 0;
    std::vector<Dictionary> results;
    auto record = [&](const Dictionary& d) { results.push_back(d); };
    // Called directly on the service: success and failure both record their result, and each
    // progress call also checks whether the outside folder has gained anything.
    ASSERT_TRUE(DownloadService::downloadWithString(server.url("/slow"), "dl/file.bin", nullptr, record, record,
                                                    [&](const Dictionary&) {
                                                        ++progressCalls;
                                                        reachedOutside |= !fs::is_empty(outside);
                                                    }));
    // Wait until the request has reached the server, so the download is already waiting on its
    // body when the folder is swapped.
    ASSERT_TRUE(server.waitForRequests(1));
    // Move the real folder aside and put a link to `outside` in its place.
    fs::rename(documents() / "dl", documents() / "dl-moved");
    fs::create_directory_symlink(outside, documents() / "dl");
    swap->set_value();
    ASSERT_TRUE(loop().runUntil([&] {
        // Checked on every loop turn as well, so a byte that shows up outside at any moment is
        // caught.
        reachedOutside |= !fs::is_empty(outside);
        return !results.empty();
    }));
    EXPECT_GT(progressCalls, 0);
    EXPECT_FALSE(reachedOutside);
    EXPECT_TRUE(fs::is_empty(outside));
    ASSERT_EQ(results.size(), 1u);
    // The download fails with this description, and its temporary file in the moved folder is
    // removed.
    EXPECT_EQ(stringAtKeyPath(results[0], "errorDescription", ""),
              "The download's folder is no longer at its place in the documents folder");
    EXPECT_TRUE(fs::is_empty(documents() / "dl-moved")) << "the temporary file is gone";
    EXPECT_EQ(ongoing(), 0u);
}

TEST_F(DownloadCallsTest, CancellingTwoRunningDownloadsCallsNeither) {
    server.route("/stall", Response::stall());
    int calls = 0;
    auto count = [&](const Dictionary&) { ++calls; };
    // Two downloads that stall, started directly on the service, share one counter for all their
    // callbacks.
    ASSERT_TRUE(DownloadService::downloadWithString(server.url("/stall"), "one.bin", nullptr, count, count, count));
    ASSERT_TRUE(DownloadService::downloadWithString(server.url("/stall"), "two.bin", nullptr, count, count, count));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(ongoing(), 2u);
    // The cancel takes effect during the call: the count is 0 at once. The loop then runs and 120
    // s of clock pass with no callback.
    DownloadService::cancelAllDownloads();
    EXPECT_EQ(ongoing(), 0u);
    runUntilIdle();
    advance(Seconds(120));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(fs::exists(documents() / "one.bin"));
    EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
}

TEST_F(DownloadCallsTest, AClosureMayCancelEverythingWhileItsDownloadRuns) {
    // The download's own code is still running when the page's closure drops every download.
    server.route("/a", Response::text(bodyOf(200 * 1024)));
    server.route("/b", Response::text("b"));
    int progressCalls = 0;
    int successes = 0;
    int others = 0;
    // The progress callback cancels every download, its own included, while the service is still
    // running that download.
    auto cancelFromProgress = [&](const Dictionary&) {
        ++progressCalls;
        DownloadService::cancelAllDownloads();
    };
    auto cancelFromSuccess = [&](const Dictionary&) {
        ++successes;
        DownloadService::cancelAllDownloads();
    };
    auto other = [&](const Dictionary&) { ++others; };
    ASSERT_TRUE(DownloadService::downloadWithString(server.url("/a"), "a.bin", nullptr, other, other,
                                                    cancelFromProgress));
    ASSERT_TRUE(loop().runUntil([&] { return progressCalls > 0; }));
    // Cancelling from the first progress report drops the download at once.
    EXPECT_EQ(ongoing(), 0u);
    // The second download cancels everything from its own success callback; that success must
    // still arrive exactly once, with no failure.
    ASSERT_TRUE(DownloadService::downloadWithString(server.url("/b"), "b.txt", nullptr, cancelFromSuccess, other,
                                                    nullptr));
    ASSERT_TRUE(loop().runUntil([&] { return successes > 0; }));
    runUntilIdle();
    // Download a reported progress exactly once and stopped at its cancel, so a.bin is never
    // written.
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(readFile(documents() / "b.txt"), "b");
    EXPECT_FALSE(fs::exists(documents() / "a.bin"));
    EXPECT_EQ(ongoing(), 0u);
}

}  // namespace
}  // namespace kestrane::test
