// The `kestrane` executable: `kestrane run [BUNDLE] [--home DIR] [--for SECONDS]`
// launches the runtime on an application bundle and runs until interrupted (or
// for the given time).

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "runtime/core/AppDelegate.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: kestrane run [BUNDLE] [--home DIR] [--for SECONDS]\n"
           "  BUNDLE  an application bundle folder (Info.plist, KestraneConfig.plist,\n"
           "          Application/...); default: the sample bundle\n"
           "  --home  the application's home folder (Documents, Library, tmp);\n"
           "          default: $KESTRANE_HOME or ~/.kestrane/home\n"
           "  --for   stop after that many seconds (as Ctrl-C does)\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace platform::foundation;
    namespace fs = std::filesystem;

    if (argc < 2 || std::strcmp(argv[1], "run") != 0) {
        usage(argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) ? std::cout
                                                                                                     : std::cerr);
        return argc >= 2 && argv[1][0] == '-' && argv[1][1] == 'h' ? 0 : 2;
    }

    fs::path bundle = KESTRANE_DEFAULT_BUNDLE;
    fs::path home = Home::defaultPath();
    std::optional<double> runFor;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--home" && i + 1 < argc) {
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
            bundle = arg;
        } else {
            usage(std::cerr);
            return 2;
        }
    }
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
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Home::setPath(home);
    Bundle::setMain(std::make_shared<Bundle>(fs::absolute(bundle)));
    RunLoop::main().adoptCurrentThread();
    Log::info(str("Kestrane: bundle ", fs::absolute(bundle).string(), ", home ", Home::path().string()));

    std::thread signalThread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        if (received == 0) return;
        Log::info(str("Received ", received == SIGINT ? "SIGINT" : "SIGTERM", ", stopping"));
        RunLoop::main().post([] { platform::uikit::UIApplication::sharedApplication()->terminate(); });
    });
    signalThread.detach();

    if (runFor) {
        RunLoop::main().postAfter(Seconds(*runFor), [] {
            Log::info("Run time is up, stopping");
            platform::uikit::UIApplication::sharedApplication()->terminate();
        });
    }

    int status = kestrane::KestraneMain(argc, argv);
    Instances::reset();  // writes pending user defaults, stops services
    Log::info("Kestrane stopped");
    return status;
}
