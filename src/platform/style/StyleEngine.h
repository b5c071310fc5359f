#pragma once

#include <memory>

namespace platform::style {

// The stylesheet engine for native views.
class StyleEngine {
public:
    static std::shared_ptr<StyleEngine> shared();
    // The engine's one initialisation call, made at process start.
    static void initialize();
    bool isInitialized() const { return initialized_; }

private:
    bool initialized_ = false;
};

}  // namespace platform::style
