#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objrt/Class.h"

namespace platform::objrt {

// An extension that changes a class when the run time builds it from its
// definition (the class's load hook), declared once at namespace scope in the
// extension's source file:
//
//   const ClassExtension notifications("UIPopoverController", [](const ClassRef& cls) { ... });
//
// A class nobody defines never loads, so its extensions never run.
class ClassExtension {
public:
    using Load = std::function<void(const ClassRef&)>;

    // Registers the extension for as long as it lives.
    ClassExtension(std::string className, Load load);
    ~ClassExtension();
    ClassExtension(const ClassExtension&) = delete;
    ClassExtension& operator=(const ClassExtension&) = delete;

    const std::string& className() const { return className_; }
    void load(const ClassRef& cls) const {
        if (load_) load_(cls);
    }

    // The extensions of a class, in the order they were registered.
    static std::vector<const ClassExtension*> forClass(std::string_view className);

private:
    std::string className_;
    Load load_;
};

}  // namespace platform::objrt
