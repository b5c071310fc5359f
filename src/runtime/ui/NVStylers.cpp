#include "runtime/ui/NVStylers.h"

#include <atomic>
#include <mutex>

namespace kestrane {

using namespace platform::uikit;

namespace {
std::atomic<bool> installedFlag = false;
std::once_flag installOnce;
std::map<std::string, UIControlState> states;
}  // namespace

void NVStylers::overrideMethods() {
    std::call_once(installOnce, [] {
        initConstants();
        installedFlag = true;
    });
}

bool NVStylers::installed() { return installedFlag; }

void NVStylers::initConstants() {
    states = {{"normal", UIControlStateNormal},
              {"highlighted", UIControlStateHighlighted},
              {"disabled", UIControlStateDisabled}};
}

const std::map<std::string, UIControlState>& NVStylers::stateMap() { return states; }

}  // namespace kestrane
