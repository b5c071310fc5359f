// The `kestrane` executable: `kestrane run [BUNDLE] [--home DIR] [--for SECONDS]`
// launches the runtime on an application bundle and runs until interrupted (or
// for the given time). Once the application's pages have loaded, and again on
// each SIGUSR1, it prints the running UI as a tree on the standard output; on
// each SIGUSR2 it writes a PNG picture of the screen into the home folder.
// `kestrane run --older-flow` shows the older feature-based flow instead, against
// a loopback server of its own; a preview bundle that carries a development
// server is run with that server, and its start page is used as its user would
// (src/demo).

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>

#include "platform/capture/AVCaptureDevice.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogText.h"
#include "platform/foundation/ProcessResources.h"
#include "platform/foundation/RunLoop.h"
#include "platform/js/JSVirtualMachine.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/web/PageWatchdog.h"
#include "platform/web/UIWebView.h"
#include "demo/OlderFlowDemo.h"
#include "demo/PreviewDemo.h"
#include "runtime/app/AppDelegate.h"
#include "runtime/core/PreviewFileService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/ScreenshotService.h"
#include "runtime/ui/WebViewController.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: kestrane run [BUNDLE] [--home DIR] [--for SECONDS] [--older-flow]\n"
           "  BUNDLE  an application bundle folder (Info.plist, KestraneConfig.plist,\n"
           "          Application/...); default: the sample bundle\n"
           "  --home  the application's home folder (Documents, Library, tmp);\n"
           "          default: $KESTRANE_HOME or ~/.kestrane/home\n"
           "  --for   stop after that many seconds (as Ctrl-C does)\n"
           "  --older-flow  the older feature-based flow, played against a server of its\n"
           "          own on 127.0.0.1:4567; default bundle: the OlderFlow bundle. Its\n"
           "          tree (\"Older flow (...)\") is printed once the features have started,\n"
           "          after a tap on the second tab, and on each SIGUSR1\n"
           "The running UI is printed as a tree once the pages have loaded, and again\n"
           "on each SIGUSR1 (kill -USR1 <pid>). An application that opens on an initial\n"
           "view is taken past it, as its user would, and the tree printed once more.\n"
           "A preview bundle whose Info.plist names a development server folder\n"
           "(KestraneDevelopmentServer) has it served on 127.0.0.1; its link is typed into\n"
           "the start page and Connect pressed, and the tree printed once the application\n"
           "has started.\n"
           "On each SIGUSR2 (kill -USR2 <pid>) a PNG picture of the screen is written into\n"
           "the home folder as screenshot-<n>.png, and its path logged.\n";
}

// The torch and the document previewed, which the view tree does not show.
std::string devicesLine() {
    using namespace platform::capture;
    auto camera = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    auto preview = kestrane::PreviewFileService::instance()->shownPreview();
    return std::string("torch: ") + (!camera ? "none" : camera->torchMode() == AVCaptureTorchMode::Off ? "off" : "on") +
           ", preview: " + (preview ? preview->document().name + " (" + preview->document().kind + ")" : "none");
}

// The UI tree on the standard output, built whole before it is written and
// flushed at once, so log lines on the error output do not cut into it.
void printTree(const char* reason) {
    auto manager = kestrane::ApplicationManager::instance();
    auto application = platform::uikit::UIApplication::sharedApplication();
    std::string statusBar = application->isStatusBarHidden()
                                ? "status bar hidden\n"
                                : "status bar style " + std::to_string(application->statusBarStyle()) + "\n";
    std::string text = std::string("UI tree (") + reason + "):\n" + statusBar +
                       kestrane::ApplicationManager::stateTreeText(manager->getApplicationTreeState()) +
                       platform::foundation::blankedControls(devicesLine()) + "\n";
    std::cout << text << std::flush;
}

// A picture of what the application shows, in the home folder under the first
// free "screenshot-<n>.png", so earlier ones are kept.
void writeScreenshot() {
    namespace fs = std::filesystem;
    using platform::foundation::Log;
    using platform::foundation::str;
    auto image = kestrane::ScreenshotService::takeScreenshot();
    std::string png = image ? platform::uikit::UIImagePNGRepresentation(*image) : std::string();
    if (png.empty()) {
        Log::error("Cannot take a screenshot");
        return;
    }
    fs::path folder = platform::foundation::Home::path();
    fs::path file;
    std::error_code error;
    for (int n = 1;; ++n) {
        file = folder / ("screenshot-" + std::to_string(n) + ".png");
        if (!fs::exists(fs::symlink_status(file, error))) break;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
        Log::error(str("Cannot write the screenshot to ", file.string()));
        return;
    }
    Log::info(str("Screenshot written to ", file.string()));
}

// A page is loading, or a tab is between two layers.
bool uiBusy() {
    auto root = kestrane::ApplicationManager::instance()->currentRootViewController();
    if (!root) return false;
    for (const auto& [id, page] : root->allWebViewControllers())
        if (page->webView() && page->webView()->isLoading()) return true;
    if (auto tabs = root->tabBarController()) {
        for (const auto& controller : tabs->viewControllers()) {
            auto screen = std::dynamic_pointer_cast<kestrane::ScreenController>(controller);
            if (screen && (screen->navigationInProgress() || screen->isTransitioning())) return true;
        }
    }
    return false;
}

// Runs `then` once the UI has been quiet for a few checks in a row (a page
// that has loaded may still open or close a layer through the API a moment
// later), or after a bound.
void whenQuiet(std::function<void()> then) {
    using namespace platform::foundation;
    constexpr int kQuietChecks = 4;
    constexpr int kMostChecks = 100;
    auto checks = std::make_shared<int>(0);
    auto quiet = std::make_shared<int>(0);
    auto timer = std::make_shared<RunLoop::TimerId>(0);
    *timer = RunLoop::main().scheduleRepeating(Seconds(0.05), [checks, quiet, timer, then = std::move(then)] {
        *quiet = uiBusy() ? 0 : *quiet + 1;
        if (*quiet < kQuietChecks && ++*checks < kMostChecks) return;
        RunLoop::main().cancel(*timer);
        then();
    });
}

// An application that opens on an initial view waits there for its user. This
// run has none, so once the tree is printed it continues as the user would: it
// taps the page's Continue link (a click on it in its web view, which runs the page's listeners),
// whose call of the API takes the initial view away, or, for a page without
// one, has the root dismiss it; then it prints the tabs and drawers that come out.
void continuePastInitialView() {
    using namespace platform::foundation;
    auto manager = kestrane::ApplicationManager::instance();
    auto root = manager->currentRootViewController();
    auto page = manager->initialView();
    if (!root || !page || !root->isInitialViewShown() || !page->webView()) return;
    // A click on the link that reads "Continue", as a tap would make it.
    constexpr const char* kTapContinue =
        "(function () { var links = document.querySelectorAll('a, button');"
        " for (var i = 0; i < links.length; i++) if (links[i].textContent.trim() === 'Continue') {"
        " links[i].click(); return 'tapped'; } return ''; })()";
    if (page->webView()->stringByEvaluatingJavaScriptFromString(kTapContinue) == "tapped") {
        Log::info("Tapping the initial view's Continue link, as its user would");
    } else {
        // A page of another application has no such link: the root takes the view away itself.
        Log::info("Dismissing the initial view, as its user would");
        Dictionary animation{{"curve", "easeInOut"}, {"transition", "fade"}, {"duration", 0.3}};
        root->dismissInitialView(animation, [](bool succeeded, const std::string& error) {
            if (!succeeded) Log::error("The initial view stays: " + error);
        });
    }
    // The page hears the answer; this run watches the root until the tabs are up.
    constexpr int kMostChecks = 200;
    auto checks = std::make_shared<int>(0);
    auto timer = std::make_shared<RunLoop::TimerId>(0);
    *timer = RunLoop::main().scheduleRepeating(Seconds(0.05), [checks, timer] {
        auto root = kestrane::ApplicationManager::instance()->currentRootViewController();
        bool dismissed = root && !root->isInitialViewShown() && !root->initialViewTransitionInProgress();
        if (!dismissed && ++*checks < kMostChecks) return;
        RunLoop::main().cancel(*timer);
        if (!dismissed) {
            Log::error("The initial view stays: it was not dismissed");
            return;
        }
        whenQuiet([] { printTree("initial view dismissed"); });
    });
}

void printTreeOnceStarted() {
    whenQuiet([] {
        printTree("started");
        continuePastInitialView();
    });
}

}  // namespace

int main(int argc, char** argv) {
    using namespace platform::foundation;
    namespace fs = std::filesystem;

    // The JavaScript engine suspends its threads with SIGUSR1 unless told
    // otherwise, and would take the tree request for one of its own (and
    // crash). Only before its first use; a signal the user chose stays.
    if (!std::getenv("JSC_SIGNAL_FOR_GC")) platform::js::JSVirtualMachine::useSuspendSignal(SIGPWR);

    if (argc < 2 || std::strcmp(argv[1], "run") != 0) {
        usage(argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) ? std::cout
                                                                                                     : std::cerr);
        return argc >= 2 && argv[1][0] == '-' && argv[1][1] == 'h' ? 0 : 2;
    }

    std::optional<fs::path> bundleArgument;
    fs::path home = Home::defaultPath();
    std::optional<double> runFor;
    bool olderFlow = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--older-flow") {
            olderFlow = true;
        } else if (arg == "--home" && i + 1 < argc) {
            home = argv[++i];
        } else if (arg == "--for" && i + 1 < argc) {
            char* end = nullptr;
            double seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(seconds >= 0)) {
                std::cerr << "kestrane: --for takes a number of seconds\n";
                return 2;
            }
            runFor = seconds;
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else if (!arg.empty() && arg[0] != '-') {
            bundleArgument = arg;
        } else {
            usage(std::cerr);
            return 2;
        }
    }
    fs::path bundle = bundleArgument.value_or(olderFlow ? KESTRANE_OLDER_FLOW_BUNDLE : KESTRANE_DEFAULT_BUNDLE);
    // The tree each mode prints on SIGUSR1.
    void (*printState)(const char*) = olderFlow ? +[](const char* reason) { kestrane::demo::printOlderFlowTree(reason); }
                                                : printTree;
    std::error_code ec;
    if (!fs::is_directory(bundle, ec)) {
        std::cerr << "kestrane: no bundle folder at " << bundle << "\n";
        return 1;
    }

    // Signals are taken by a thread of their own, which asks the main thread to terminate.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Pages, sockets and files share the descriptors: take all the system allows.
    size_t descriptors = ProcessResources::raiseDescriptorLimit();

    Home::setPath(home);
    Bundle::setMain(std::make_shared<Bundle>(fs::absolute(bundle)));
    // A camera whose picture the bundle may name, and a user who takes what a picker offers.
    platform::uikit::UIImagePickerController::setUpRunDevice(*Bundle::main());
    // A back camera with a torch.
    platform::capture::AVCaptureDevice::setUpRunDevice();
    // A user who answers a page's dialogs with OK.
    platform::uikit::UIAlertView::setModalUser(platform::uikit::UIAlertView::tapPreferredButton);
    RunLoop::main().adoptCurrentThread();
    Log::info(str("Kestrane: bundle ", fs::absolute(bundle).string(), ", home ", Home::path().string(),
                  ", up to ", descriptors, " open descriptors"));

    // Nothing runs in a signal handler: the thread only wakes the main run loop.
    // It lives until the run loop is done with, so a late signal never posts to
    // a loop being torn down.
    std::atomic<bool> stopping{false};
    std::thread signalThread([signals, printState, &stopping] {
        bool terminating = false;
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0 || stopping) return;
            if (received == SIGUSR1) {
                RunLoop::main().post([printState] { printState("SIGUSR1"); });
                continue;
            }
            if (received == SIGUSR2) {
                RunLoop::main().post([] { writeScreenshot(); });
                continue;
            }
            if (terminating) continue;
            terminating = true;
            Log::info(str("Received ", received == SIGINT ? "SIGINT" : "SIGTERM", ", stopping"));
            // A page's script that never returns would keep the main thread from the stop.
            platform::web::PageWatchdog::stopScripts();
            RunLoop::main().post([] { platform::uikit::UIApplication::sharedApplication()->terminate(); });
        }
    });

    if (runFor) {
        RunLoop::main().postAfter(Seconds(*runFor), [] {
            Log::info("Run time is up, stopping");
            platform::uikit::UIApplication::sharedApplication()->terminate();
        });
    }

    int status = 0;
    if (olderFlow) {
        status = kestrane::demo::runOlderFlow(argc, argv);
    } else if (auto server = kestrane::demo::developmentServerFolder()) {
        status = kestrane::demo::runPreview(argc, argv, *server, [] { printTreeOnceStarted(); });
    } else {
        // Runs on the loop's first turn, after the launch has built the UI.
        RunLoop::main().post([] { printTreeOnceStarted(); });
        status = kestrane::KestraneMain(argc, argv);
    }
    stopping = true;
    pthread_kill(signalThread.native_handle(), SIGTERM);
    signalThread.join();
    Instances::reset();  // writes pending user defaults, stops services
    Log::info("Kestrane stopped");
    return status;
}
