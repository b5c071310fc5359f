#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/uikit/UIImage.h"
#include "support/KestraneChild.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kOlderServerPort = 4567;

// A socket bound to 127.0.0.1:4567 as the server binds it (address reuse, so connections an earlier
// run left in TIME_WAIT do not count); -1 when something else holds the port.
int bindOlderServerPort() {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return -1;
    int reuse = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kOlderServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(socket);
        return -1;
    }
    return socket;
}

// `kestrane run --older-flow` as a child process whose output the test reads
// as it comes (it stops by itself after its --for).
class OlderFlowRunTest : public ::testing::Test, protected KestraneChild {
protected:
    void SetUp() override {
        // Another program on the machine may hold the port the server must take.
        int probe = bindOlderServerPort();
        if (probe < 0) GTEST_SKIP() << "something else holds 127.0.0.1:4567";
        close(probe);
    }

    // The child goes before its home folder.
    void TearDown() override { killChild(); }

    void start(double seconds, const fs::path& bundle = KESTRANE_OLDER_FLOW_BUNDLE) {
        ASSERT_TRUE(spawn(KESTRANE_BINARY, {"run", "--older-flow", bundle.string(), "--home", home.path().string(),
                                            "--for", std::to_string(seconds)}));
    }

    // The older flow's tree printed for `reason`, once it is whole (its last line is "on top").
    std::string tree(const std::string& reason, std::string::size_type from = 0) {
        auto begin = readUntil("Older flow (" + reason + "):\n", from);
        if (begin == std::string::npos) return {};
        auto last = readUntil("\n  on top: ", begin);
        if (last == std::string::npos) return {};
        auto end = readUntil("\n", last + 1);
        if (end == std::string::npos) return {};
        return received.substr(begin, end - begin + 1);
    }

    TempDir home;
};

// One request to the running older server; the whole answer as received.
std::string askOlderServer(const std::string& request) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kOlderServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(socket, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = read(socket, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    }
    close(socket);
    return answer;
}

// The URL of a feature's page as the older server serves it.
std::string page(const std::string& feature, const std::string& file = "index.html") {
    return "http://127.0.0.1:4567/features/" + feature + "-base/" + file;
}

void expectLines(const std::string& text, const std::vector<std::string>& lines) {
    for (const auto& line : lines) EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\n" << text;
}

// The tab bar's items as the tree shows them: each title, and the selected one marked.
std::vector<std::string> tabItems(const std::string& tree) {
    std::vector<std::string> items;
    for (auto at = tree.find("\n    item "); at != std::string::npos; at = tree.find("\n    item ", at + 1)) {
        std::string line = tree.substr(at + 10, tree.find('\n', at + 1) - at - 10);
        std::string title = line.substr(line.find(' ') + 1);
        title = title.substr(0, title.find('"', 1) + 1);
        items.push_back(title + (line.ends_with(" selected") ? " selected" : ""));
    }
    return items;
}

TEST_F(OlderFlowRunTest, GoesFromTheAppSelectionScreenThroughTheLoginToTheSecondTabAndBack) {
    start(60);
    std::string started = tree("started");
    ASSERT_FALSE(started.empty()) << received;

    // What the user did, and what the older server was asked on the way: the
    // document of application "1" (no PIN shown), every archive, the session and the pages.
    expectLines(received, {
                              "Typing http://127.0.0.1:4567 into the app-selection screen's host field",
                              "Pressing Start, as its user would",
                              "older server: GET /norvalis/api/applications/1.json?schema=client",
                              "older server: GET /norvalis/archives/resources.zip -> 200",
                              "older server: GET /norvalis/archives/home-base.zip -> 200",
                              "older server: GET /norvalis/archives/home-assets.zip -> 200",
                              "older server: GET /norvalis/archives/about-assets.zip -> 200",
                              "(no login), as its user would",
                              "older server: POST /client_api/sessions.json -> 201",
                              "Got session: {\"id\":1001,\"links\":[{\"type\":\"anonymous\"}]}",
                              "older server: GET /features/home-base/index.html -> 200",
                              "older server: GET /features/news-base/index.html -> 200",
                              "older server: GET /features/about-base/index.html -> 200",
                              "older server: GET /features/resources/js/older-page.js -> 200",
                          });
    // The session's credentials never reach the log.
    EXPECT_EQ(received.find("api_password"), std::string::npos) << received;
    EXPECT_EQ(received.find("api_login"), std::string::npos) << received;
    // The document and the archives are in the documents folder; the session's password in the secure store.
    EXPECT_TRUE(fs::is_regular_file(home.path() / "Documents/Application/application.json"));
    EXPECT_TRUE(fs::is_regular_file(home.path() / "Library/SecureStore/session.api_password"));

    // The features started: three tabs, the first selected and its page on top,
    // every page preloaded from the older server with its title.
    expectLines(started, {
                             "  app selection: none\n",
                             "  login overlay: hidden\n",
                             "  history (1)\n",
                             "    0 tab 0 \"Home\": ViewHistoryItem: (state=",
                             "    tab 0 \"Home\" HTML5ViewController " + page("home") + " \"Older flow: Home\" shown\n",
                             "    tab 1 \"News\" HTML5ViewController " + page("news") +
                                 " \"Older flow: News\" not shown\n",
                             "    tab 2 \"About\" HTML5ViewController " + page("about") +
                                 " \"Older flow: About\" not shown\n",
                             "  on top: tab 0 \"Home\" HTML5ViewController " + page("home"),
                         });
    EXPECT_EQ(tabItems(started), (std::vector<std::string>{"\"Home\" selected", "\"News\"", "\"About\""}))
        << started;
    // A tap on the second tab shows its page (which opens its top story); the first one's left the content view.
    std::string second = tree("tab 2", received.find(started) + started.size());
    ASSERT_FALSE(second.empty()) << received;
    EXPECT_NE(received.find("Tapping the second tab (\"News\"), as its user would"), std::string::npos) << received;
    expectLines(second, {
                            "  history (2)\n",
                            "    1 tab 1 \"News\": ViewHistoryItem: (state=",
                            "    tab 0 \"Home\" HTML5ViewController " + page("home") +
                                " \"Older flow: Home\" not shown\n",
                            "    tab 1 \"News\" HTML5ViewController " + page("news", "story.html") +
                                " \"Older flow: News story\" shown\n",
                            "  on top: tab 1 \"News\" HTML5ViewController " + page("news", "story.html"),
                        });
    EXPECT_EQ(tabItems(second), (std::vector<std::string>{"\"Home\"", "\"News\" selected", "\"About\""}))
        << second;

    // Back on the first tab, its page is on top again.
    std::string home = tree("back home", received.find(second) + second.size());
    ASSERT_FALSE(home.empty()) << received;
    EXPECT_NE(received.find("Tapping the first tab (\"Home\") again, as its user would"), std::string::npos)
        << received;
    expectLines(home, {
                          "  history (3)\n",
                          "    2 tab 0 \"Home\": ViewHistoryItem: (state=",
                          "  on top: tab 0 \"Home\" HTML5ViewController " + page("home"),
                      });
    EXPECT_EQ(tabItems(home), (std::vector<std::string>{"\"Home\" selected", "\"News\"", "\"About\""})) << home;

    // SIGUSR1 prints the tree again; SIGTERM stops the run.
    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    std::string again = tree("SIGUSR1", received.find(home) + home.size());
    ASSERT_FALSE(again.empty()) << received;
    expectLines(again, {"  history (3)\n", "  on top: tab 0 \"Home\" HTML5ViewController " + page("home")});
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_NE(readUntil("Kestrane stopped"), std::string::npos) << received;
    EXPECT_EQ(exitStatus(), 0) << received;
    // The pages' style sheets come from their features' assets: a first run warns of nothing.
    EXPECT_EQ(received.find("WARNING"), std::string::npos) << received;
}

// The lines a page's entry in the tree shows, in order.
std::vector<std::string> pageLines(const std::string& tree, const std::string& pageEntry) {
    std::vector<std::string> lines;
    auto at = tree.find(pageEntry);
    if (at == std::string::npos) return lines;
    for (at = tree.find('\n', at) + 1; tree.compare(at, 11, "      line ") == 0; at = tree.find('\n', at) + 1)
        lines.push_back(tree.substr(at + 11, tree.find('\n', at) - at - 11));
    return lines;
}

// Rows of the picture that hold dark text: some dark pixels, but far from a whole row of them
// (which bars and their edges are). The URL's grey and the tabs' titles are lighter.
std::vector<int> darkTextRows(const platform::uikit::UIImage& image) {
    int width = static_cast<int>(image.pixelSize().width);
    int height = static_cast<int>(image.pixelSize().height);
    std::vector<int> rows;
    for (int y = 0; y < height; ++y) {
        int dark = 0;
        for (int x = 0; x < width; ++x) {
            size_t at = (size_t(y) * size_t(width) + size_t(x)) * size_t(image.bands());
            int brightness = int(static_cast<unsigned char>(image.pixels()[at])) +
                             static_cast<unsigned char>(image.pixels()[at + 1]) +
                             static_cast<unsigned char>(image.pixels()[at + 2]);
            dark += brightness < 300 ? 1 : 0;
        }
        if (dark > 0 && dark < width / 2) rows.push_back(y);
    }
    return rows;
}

TEST_F(OlderFlowRunTest, TheFeaturePagesCallTheNativeSideAndShowItsAnswers) {
    start(60);
    ASSERT_FALSE(tree("back home").empty()) << received;
    // Every answer the Home and About pages wait for has come (each callback is logged as it is called).
    for (const char* callback : {"Home.noteLoaded", "Home.device", "Home.position", "About.endpoint",
                                 "About.featureId", "About.serverHost"}) {
        EXPECT_NE(readUntil(std::string("Calling javascript event: ") + callback), std::string::npos)
            << "missing: " << callback << "\n" << received;
    }

    // The top bar's right button calls back into the page, which asks for an alert.
    EXPECT_NE(readUntil("Pressing the alert's \"OK\" button, as its user would"), std::string::npos) << received;
    expectLines(received, {
                              "Pressing the top bar's right button \"Hello\", as its user would",
                              "Norvalis.js called method 'alert'",
                              "Older flow: the page's alert shows \"Home\": \"The top bar's right button called "
                              "back into the page.\"",
                          });

    // The calls are logged by method, never with their parameters; a document's call not at all.
    expectLines(received, {
                              "Norvalis.js called method 'addEventListener'",
                              "Norvalis.js called method 'setTopBarImagePath'",
                              "Norvalis.js called method 'rightButton'",
                              "Norvalis.js called method 'loadDocument'",
                              "Norvalis.js called method 'resolveDeviceInformation'",
                              "Norvalis.js called method 'resolveUserLocation'",
                              "Norvalis.js called method 'setWebViewBackgroundColor'",
                              "Norvalis.js called method 'freeze'",
                              "Norvalis.js called method 'unfreeze'",
                              "Norvalis.js called method 'resolveEndPointURL'",
                              "Norvalis.js called method 'resolveFeatureID'",
                              "Norvalis.js called method 'serverHost'",
                              "rightButtonCallback = Home.rightPressed()",
                              // The pages' own lines, through "consoleLog".
                              "Home: asked for the note, the device and the position",
                              "News: loaded, waiting to be shown",
                              "News: opening story.html with a fade",
                              "News: the top story is shown",
                              "About: asked for the endpoint, the feature id and the server host",
                          });
    EXPECT_EQ(received.find("called method 'saveDocument'"), std::string::npos) << received;
    // The note's text is only ever on the page (the tree's lines), never in a log line.
    for (auto at = received.find("Water the plants"); at != std::string::npos;
         at = received.find("Water the plants", at + 1)) {
        auto lineStart = received.rfind('\n', at) + 1;
        EXPECT_EQ(received.compare(lineStart, 12, "      line \""), 0) << received.substr(lineStart, at - lineStart);
    }

    // The Home page shows what the native side answered; so does About, which was never shown.
    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    std::string now = tree("SIGUSR1");
    ASSERT_FALSE(now.empty()) << received;
    auto home = pageLines(now, "tab 0 \"Home\" HTML5ViewController " + page("home"));
    ASSERT_EQ(home.size(), 4u) << now;
    EXPECT_EQ(home[0], "\"Focus: shown 1 time\"") << now;
    EXPECT_EQ(home[1], "\"Note: Water the plants on Friday\"") << now;
    // The device's model and the first 8 characters of its uuid.
    EXPECT_TRUE(std::regex_match(home[2], std::regex("\"Device: [A-Za-z][^,\"]*, uuid [0-9A-Fa-f]{8}\"")))
        << home[2];
    EXPECT_EQ(home[2].find("undefined"), std::string::npos) << home[2];
    EXPECT_EQ(home[3], "\"Position: 52.516275, 13.377704\"") << now;
    auto about = pageLines(now, "tab 2 \"About\" HTML5ViewController " + page("about"));
    ASSERT_EQ(about.size(), 3u) << now;
    EXPECT_EQ(about[0], "\"Endpoint: http://127.0.0.1:4567/norvalis/\"") << now;
    EXPECT_TRUE(about[1].starts_with("\"Feature id: ")) << now;
    EXPECT_NE(about[1], "\"Feature id: 0\"") << now;
    EXPECT_EQ(about[2], "\"Server host: http://127.0.0.1:4567\"") << now;
    // The News tab kept its story, opened under the freeze.
    EXPECT_EQ(pageLines(now, "tab 1 \"News\" HTML5ViewController " + page("news", "story.html")),
              (std::vector<std::string>{"\"Story: opened with a fade\""}))
        << now;

    // The screenshot shows the Home page's lines under its title and URL.
    ASSERT_EQ(kill(pid, SIGUSR2), 0);
    const std::string written = "Screenshot written to ";
    auto at = readUntil(written);
    ASSERT_NE(at, std::string::npos) << received;
    auto end = readUntil("\n", at);
    auto picture = platform::uikit::UIImage::decodedImageWithContentsOfFile(
        received.substr(at + written.size(), end - at - written.size()));
    ASSERT_TRUE(picture) << received;
    // The page's title is the first dark text; below it (past the lighter URL) come the four
    // lines, each about as tall as the title's smaller letters.
    auto rows = darkTextRows(*picture);
    ASSERT_FALSE(rows.empty());
    size_t titleEnd = 1;
    while (titleEnd < rows.size() && rows[titleEnd] == rows[titleEnd - 1] + 1) ++titleEnd;
    size_t below = rows.size() - titleEnd;
    EXPECT_GE(below, 4u * 20u) << "rows of text below the title: " << below;

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(), 0) << received;
}

TEST_F(OlderFlowRunTest, TheOlderServerServesOnlyItsFolder) {
    start(30);
    ASSERT_NE(readUntil("Older server: serving "), std::string::npos) << received;

    std::string document = askOlderServer(
        "GET /norvalis/api/applications/1.json?schema=client&pin=4711 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Connection: close\r\n\r\n");
    EXPECT_EQ(document.rfind("HTTP/1.1 200", 0), 0u) << document;
    EXPECT_NE(document.find("\"bottom_bars\""), std::string::npos) << document;
    EXPECT_NE(readUntil("older server: GET /norvalis/api/applications/1.json?schema=client&pin=<redacted> -> 200"),
              std::string::npos)
        << received;
    EXPECT_EQ(received.find("4711"), std::string::npos) << received;

    // Paths that climb out of the folder (plain or encoded) find nothing, not the bundle's files.
    for (std::string path : {"/../Info.plist", "/%2e%2e/Info.plist", "/features/../../Info.plist",
                                    "/norvalis/%2E%2E/%2E%2E/LaunchImage.png"}) {
        std::string answer =
            askOlderServer("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << path << "\n" << answer;
        EXPECT_EQ(answer.find("NVLegacyServerHost"), std::string::npos) << path;
    }

    // The client API stand-in makes anonymous sessions only, each with new credentials.
    auto post = [](const std::string& body) {
        return askOlderServer("POST /client_api/sessions.json HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    std::string first = post("{\"session\":{\"type\":\"anonymous\"}}");
    std::string second = post("{\"session\":{\"type\":\"anonymous\"}}");
    EXPECT_EQ(first.rfind("HTTP/1.1 201", 0), 0u) << first;
    EXPECT_NE(first.find("\"links\":[{\"type\":\"anonymous\"}]"), std::string::npos) << first;
    auto password = [](const std::string& answer) {
        auto at = answer.find("\"api_password\":\"");
        return at == std::string::npos ? std::string() : answer.substr(at, answer.find('"', at + 16) - at);
    };
    EXPECT_FALSE(password(first).empty()) << first;
    EXPECT_NE(password(first), password(second));
    EXPECT_EQ(post("{\"session\":{\"type\":\"norvalis\",\"login\":\"a\",\"password\":\"b\"}}").rfind("HTTP/1.1 422", 0),
              0u);
    EXPECT_EQ(post("not json").rfind("HTTP/1.1 400", 0), 0u);
    EXPECT_EQ(askOlderServer("DELETE /features/home-base/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Connection: close\r\n\r\n")
                  .rfind("HTTP/1.1 405", 0),
              0u);

    // Requests it cannot read are answered, not dropped without a word.
    struct Unreadable {
        std::string request;
        std::string status;
    };
    for (const Unreadable& bad : std::vector<Unreadable>{
             {"this is not HTTP\r\n\r\n", "HTTP/1.1 400"},
             {"GET /features/home-base/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: x\r\n\r\n",
              "HTTP/1.1 400"},
             {"GET /features/home-base/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " +
                  std::string(16 * 1024, 'a') +
                  "\r\n\r\n",
              "HTTP/1.1 431"},
             {"POST /client_api/sessions.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n",
              "HTTP/1.1 413"},
         }) {
        std::string answer = askOlderServer(bad.request);
        EXPECT_EQ(answer.rfind(bad.status, 0), 0u) << bad.request.substr(0, 60) << "\n" << answer;
    }

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(), 0) << received;
}

TEST_F(OlderFlowRunTest, AConnectionLeftOpenIsClosedWhenTheRunStops) {
    start(30);
    ASSERT_NE(readUntil("Older server: serving "), std::string::npos) << received;

    // A client that keeps its connection for a next request that never comes.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kOlderServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string request = "GET /features/home-base/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(write(socket, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ASSERT_NE(readUntil("older server: GET /features/home-base/index.html -> 200"), std::string::npos) << received;

    // The run stops whole, and the server closes the connection (the read ends with the process
    // at the latest, so it is bounded).
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_NE(readUntil("Kestrane stopped"), std::string::npos) << received;
    EXPECT_EQ(exitStatus(), 0) << received;
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = read(socket, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    close(socket);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Older flow: Home"), std::string::npos) << answer;
}

TEST_F(OlderFlowRunTest, ATakenPortIsAClearErrorAndExitCodeOne) {
    int taken = bindOlderServerPort();
    ASSERT_GE(taken, 0);
    ASSERT_EQ(listen(taken, 1), 0);

    start(30);
    EXPECT_NE(readUntil("The older server cannot listen on 127.0.0.1:4567: Address already in use"),
              std::string::npos)
        << received;
    EXPECT_EQ(exitStatus(), 1) << received;
    close(taken);
    // It gave up before showing anything.
    EXPECT_EQ(received.find("Older flow"), std::string::npos) << received;
}

TEST_F(OlderFlowRunTest, ABundleThatSendsTheFlowElsewhereIsRefused) {
    // The same bundle with its client API on another host: the session would leave the machine.
    TempDir bundles;
    fs::path bundle = bundles.path() / "OlderFlow.app";
    fs::copy(KESTRANE_OLDER_FLOW_BUNDLE, bundle, fs::copy_options::recursive);
    std::string info = readFile(bundle / "Info.plist");
    const std::string loopback = "<string>127.0.0.1:4567</string>";
    auto at = info.find(loopback);
    ASSERT_NE(at, std::string::npos) << info;
    writeFile(bundle / "Info.plist", info.replace(at, loopback.size(), "<string>client.example.com</string>"));

    start(30, bundle);
    EXPECT_NE(readUntil("The bundle's older server or client API is http://client.example.com/client_api/"),
              std::string::npos)
        << received;
    EXPECT_EQ(exitStatus(), 1) << received;
    EXPECT_EQ(received.find("older server: "), std::string::npos) << received;
    EXPECT_EQ(received.find("Older flow"), std::string::npos) << received;
}

}  // namespace
}  // namespace kestrane::test
