#pragma once

#include <memory>
#include <string_view>

#include "platform/js/JSContext.h"
#include "platform/js/JSValue.h"
#include "platform/js/JSVirtualMachine.h"

namespace platform::web {

namespace scripts {
// The bundled DOM library and the web view's side of it (made by the build).
std::string_view domLibrary();
std::string_view domSupport();
}  // namespace scripts

// The DOM library of one virtual machine: compiled and run once, in a context
// of its own, so every document of the machine shares its code and its
// interfaces (frozen there, so that no page changes what another page's DOM
// calls do). A document's nodes are its own, and go with the document.
//
// The web views share one machine, and so one library (`shared()`); the
// headless runtime has a machine of its own and no DOM. Main thread only.
class DOMLibrary {
public:
    // The web views' machine and its library, made on first use.
    static std::shared_ptr<DOMLibrary> shared();
    // A library on a machine of its own (benchmarks compare against it).
    static std::shared_ptr<DOMLibrary> create();

    const std::shared_ptr<js::JSVirtualMachine>& machine() const { return context_->virtualMachine(); }
    // The operations every document uses (DOMSupport.js): install, scripts,
    // visibleLines, clickLink, finishParsing, finishLoading, release, ...
    js::JSValue operation(std::string_view name) const { return support_.get(name); }

    // Runs the machine's collector now (tests of what documents leave behind).
    void collectGarbage() const;

    explicit DOMLibrary(std::shared_ptr<js::JSContext> context);

private:
    std::shared_ptr<js::JSContext> context_;
    js::JSValue support_;
};

}  // namespace platform::web
