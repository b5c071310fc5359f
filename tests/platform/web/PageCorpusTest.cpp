// The page corpus: small application pages, each on one library as Debian (or
// the npm registry) packages it, that check themselves and write what they
// observed into the document. Each page runs in the web view and every check
// is compared with what headless Chromium gave (scripts/record-corpus keeps
// that record beside the pages). Differences the runtime still has are listed
// in known-differences.txt: one that is not listed fails, and so does a listed
// one that no longer occurs, so the list only shrinks. docs/page-corpus.md.

#include <boost/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "PageFixture.h"
#include "support/TempDir.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test::pagecorpus {
namespace {

namespace fs = std::filesystem;
using platform::foundation::Seconds;
using platform::foundation::URL;

const fs::path kCorpus = fs::path(KESTRANE_TEST_FIXTURES) / "corpus";

// Checks of these areas are compared with the browser's. "layout" needs a
// layout engine (exact sizes and positions) and is never compared; "webapi"
// (fetch, storage, URL, observers, frame timers) is.
constexpr bool kCompareWebAPIs = true;
const std::set<std::string> kAreas = {"dom",    "events", "forms", "location", "history",
                                      "render", "layout", "net",   "webapi"};

bool compared(const std::string& area) {
    if (area == "layout") return false;
    if (area == "webapi") return kCompareWebAPIs;
    return true;
}

// A page that has not written its results after this many turns of the run
// loop (each a tenth of a second of the manual clock) has hung: the pages' own
// deadline is 60 s (each check that waits gives up after 3 s).
constexpr int kMostTurns = 700;
constexpr Seconds kTurn{0.1};
// A page that never finished is one difference, under this name.
const std::string kWholePage = "*";

std::vector<std::string> corpusPages() {
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        if (entry.path().extension() == ".html") pages.push_back(entry.path().filename().string());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Qualified: other test files of this executable have a readFile of their own.
std::string fileText(const fs::path& path) { return kestrane::test::readFile(path); }

std::string trimmed(std::string text) {
    auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notBlank));
    text.erase(std::find_if(text.rbegin(), text.rend(), notBlank).base(), text.end());
    return text;
}

// "page | check | why" lines; "#" starts a comment.
struct KnownDifference {
    std::string page;
    std::string check;
    std::string why;
    int line = 0;
};

std::vector<KnownDifference> knownDifferences() {
    std::vector<KnownDifference> known;
    std::istringstream in(fileText(kCorpus / "known-differences.txt"));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        auto first = line.find(" | ");
        auto second = first == std::string::npos ? first : line.find(" | ", first + 3);
        KnownDifference difference;
        difference.line = number;
        if (second == std::string::npos) {
            difference.page = line;  // reported as malformed by the file's own test
        } else {
            difference.page = trimmed(line.substr(0, first));
            difference.check = trimmed(line.substr(first + 3, second - first - 3));
            difference.why = trimmed(line.substr(second + 3));
        }
        known.push_back(difference);
    }
    return known;
}

// Library prefixes of libraries.map, with the npm folder filled in.
std::vector<std::pair<std::string, fs::path>> libraryMap() {
    std::vector<std::pair<std::string, fs::path>> map;
    std::istringstream in(fileText(kCorpus / "libraries.map"));
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string prefix, folder;
        fields >> prefix >> folder;
        if (auto at = folder.find("{npm}"); at != std::string::npos) folder.replace(at, 5, KESTRANE_CORPUS_NPM);
        map.emplace_back(prefix, folder);
    }
    return map;
}

std::string mimeType(const fs::path& path) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"}, {".js", "application/javascript"}, {".css", "text/css"},
        {".json", "application/json"},         {".csv", "text/csv"},             {".png", "image/png"},
        {".gif", "image/gif"},                 {".svg", "image/svg+xml"}};
    auto found = types.find(path.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

// Serves /corpus/ from the fixtures and the library prefixes from the installed packages.
void serveCorpus(TestHTTPServer& server) {
    auto map = libraryMap();
    server.routePrefix("/", [map](const TestHTTPServer::Request& request) {
        auto fileFor = [&]() -> std::optional<fs::path> {
            if (request.path.find("..") != std::string::npos) return std::nullopt;
            if (request.path.rfind("/corpus/", 0) == 0) return kCorpus / request.path.substr(8);
            for (const auto& [prefix, folder] : map) {
                if (request.path.rfind(prefix, 0) == 0) return folder / request.path.substr(prefix.size());
            }
            return std::nullopt;
        };
        auto file = fileFor();
        std::error_code error;
        if (!file || !fs::is_regular_file(*file, error)) return TestHTTPServer::Response::withStatus(404, "not found");
        return TestHTTPServer::Response::text(fileText(*file), mimeType(*file));
    });
}

struct Check {
    std::string area;
    boost::json::value value;
};

// A page's results: its checks by name, in the page's order.
struct Results {
    bool done = false;
    std::vector<std::string> order;
    std::map<std::string, Check> checks;
};

Results parseResults(const std::string& text) {
    Results results;
    auto root = boost::json::parse(text).as_object();
    results.done = root.at("done").as_bool();
    for (const auto& item : root.at("checks").as_array()) {
        const auto& check = item.as_object();
        std::string name(check.at("name").as_string());
        results.order.push_back(name);
        results.checks[name] = Check{std::string(check.at("area").as_string()), check.at("value")};
    }
    return results;
}

std::string shown(const boost::json::value& value) {
    auto text = boost::json::serialize(value);
    return text.size() > 300 ? text.substr(0, 300) + "..." : text;
}

struct Difference {
    std::string check;
    std::string area;
    std::string browser;
    std::string runtime;
};

class PageCorpusTest : public WebViewFixture, public ::testing::WithParamInterface<std::string> {
protected:
    bool pageDone() { return eval("document.documentElement.getAttribute('data-corpus')") == "done"; }

    // Loads the page and runs it until it has written its results, or hung.
    std::optional<Results> runPage(const std::string& page) {
        showInWindow();
        load(*URL::URLWithString(server.url("/corpus/" + page)));
        for (int turn = 0; turn < kMostTurns && !pageDone(); ++turn) {
            // Loads from the server arrive from other threads: wait a little for them.
            loop().runUntil([&] { return pageDone(); }, std::chrono::milliseconds(10));
            advance(kTurn);
        }
        if (!pageDone()) return std::nullopt;
        return parseResults(eval("document.getElementById('corpus-results').textContent"));
    }

    TestHTTPServer server;
};

TEST_P(PageCorpusTest, ChecksGiveTheBrowsersResultsOrAKnownDifference) {
    const std::string page = GetParam();
    const std::string stem = page.substr(0, page.size() - 5);
    auto recordFile = kCorpus / "browser" / (stem + ".json");
    ASSERT_TRUE(fs::exists(recordFile)) << page << " has no browser record: run scripts/record-corpus " << page;
    auto browser = parseResults(fileText(recordFile));
    ASSERT_TRUE(browser.done) << page << ": in the browser the page never called done";
    for (const auto& [name, check] : browser.checks) {
        ASSERT_TRUE(kAreas.count(check.area)) << page << ": unknown area \"" << check.area << "\" of " << name;
    }

    serveCorpus(server);
    auto runtime = runPage(page);

    std::vector<Difference> differences;
    size_t comparedChecks = 0;
    if (!runtime) {
        differences.push_back({kWholePage, "-", "results written", "no results after " + std::to_string(kMostTurns) + " turns"});
    } else {
        if (!runtime->done) differences.push_back({kWholePage, "-", "page called done", "deadline came first"});
        for (const auto& name : browser.order) {
            const auto& expected = browser.checks.at(name);
            if (!compared(expected.area)) continue;
            ++comparedChecks;
            auto found = runtime->checks.find(name);
            if (found == runtime->checks.end()) {
                differences.push_back({name, expected.area, shown(expected.value), "(missing)"});
            } else if (found->second.value != expected.value) {
                differences.push_back({name, expected.area, shown(expected.value), shown(found->second.value)});
            }
        }
        for (const auto& name : runtime->order) {
            if (!browser.checks.count(name) && compared(runtime->checks.at(name).area)) {
                differences.push_back({name, runtime->checks.at(name).area, "(missing)", shown(runtime->checks.at(name).value)});
            }
        }
    }

    std::map<std::string, std::string> listed;  // check -> why
    for (const auto& known : knownDifferences()) {
        if (known.page == page) listed[known.check] = known.why;
    }
    std::ostringstream report;
    report << page << ": " << comparedChecks << " checks compared, " << differences.size() << " differ from "
           << "the browser\n";
    std::vector<std::string> unlisted;
    std::set<std::string> seen;
    for (const auto& difference : differences) {
        bool isListed = listed.count(difference.check) > 0;
        seen.insert(difference.check);
        if (!isListed) unlisted.push_back(difference.check);
        report << (isListed ? "  listed " : "  NEW    ") << "[" << difference.area << "] " << difference.check << "\n"
               << "           browser: " << difference.browser << "\n"
               << "           runtime: " << difference.runtime << "\n";
        if (isListed) report << "           why:     " << listed[difference.check] << "\n";
    }
    std::vector<std::string> mended;
    for (const auto& [check, why] : listed) {
        if (!seen.count(check)) {
            mended.push_back(check);
            report << "  MENDED " << check << " (listed: " << why << "): now as in the browser, or not compared\n";
        }
    }
    int exceptions = 0;
    for (const auto& line : log->messages()) {
        if (line.find("JavaScript exception") != std::string::npos && exceptions++ < 5) {
            report << "  log: " << line.substr(0, 300) << "\n";
        }
    }
    std::cout << report.str() << std::flush;

    std::string unlistedNames, mendedNames;
    for (const auto& name : unlisted) unlistedNames += "\n  " + page + " | " + name + " | <why>";
    for (const auto& name : mended) mendedNames += "\n  " + page + " | " + name;
    EXPECT_TRUE(unlisted.empty()) << "differences from the browser not in known-differences.txt:" << unlistedNames;
    EXPECT_TRUE(mended.empty()) << "listed differences that no longer occur (take them off the list):" << mendedNames;
}

INSTANTIATE_TEST_SUITE_P(Corpus, PageCorpusTest, ::testing::ValuesIn(corpusPages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param.substr(0, info.param.size() - 5)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The list and the records name only pages that exist, and every line says why.
TEST(PageCorpusFilesTest, KnownDifferencesAndRecordsNameExistingPages) {
    auto pages = corpusPages();
    ASSERT_FALSE(pages.empty());
    std::set<std::string> pageSet(pages.begin(), pages.end());
    for (const auto& known : knownDifferences()) {
        EXPECT_TRUE(pageSet.count(known.page)) << "known-differences.txt line " << known.line << ": no page \""
                                               << known.page << "\"";
        EXPECT_FALSE(known.check.empty() || known.why.empty())
            << "known-differences.txt line " << known.line << ": write \"page | check | why\"";
    }
    for (const auto& entry : fs::directory_iterator(kCorpus / "browser")) {
        auto page = entry.path().stem().string() + ".html";
        EXPECT_TRUE(pageSet.count(page)) << entry.path().filename() << " records a page that is not in the corpus";
    }
    for (const auto& [prefix, folder] : libraryMap()) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder << " (for " << prefix << ") is missing: run scripts/bootstrap";
    }
}

}  // namespace
}  // namespace kestrane::test::pagecorpus
