#pragma once

#include <memory>

namespace kestrane {

// The controller of the older feature-based flow, and the holder of the
// controllers the current flow shares with it.
class StateManager {
public:
    static std::shared_ptr<StateManager> instance();

    bool applicationIsiPad() const { return applicationIsiPad_; }
    // Stores whether the device-family build runs on a pad.
    void setApplicationIsiPad(bool value) { applicationIsiPad_ = value; }

private:
    bool applicationIsiPad_ = false;
};

}  // namespace kestrane
