#pragma once

#include <memory>

namespace kestrane {

// Device facts the splash screen and screenshots choose assets by.
class NVDevice {
public:
    static std::shared_ptr<NVDevice> instance();
    // Only a main-screen scale of exactly 2.0 counts (a 3x screen does not).
    bool isRetinaDisplay() const;
};

}  // namespace kestrane
