#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/js/JSContext.h"
#include "platform/js/JSValue.h"
#include "platform/js/JSVirtualMachine.h"

namespace platform::web {

namespace scripts {
// The DOM engine (the DOM library with the web view's side of it, bundled by
// the build) and the window script every document's realm runs.
std::string_view domLibrary();
std::string_view domPage();
// The module compiler (dom/modules/Compiler.js with Debian's acorn).
std::string_view moduleCompiler();
}  // namespace scripts

// The DOM engine of one virtual machine: compiled and run once, in a context
// of its own that no page reaches, so every document of the machine shares
// its code. Each document's tree is the engine's; each page sees it through
// objects of its own realm (the window script), so what a page changes of
// its interfaces changes nothing for another page or for the engine.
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
    // The operations every document uses (dom/engine/Engine.js): createDocument,
    // port, connect, scripts, visibleLines, clickLink, finishParsing, ...
    js::JSValue operation(std::string_view name) const { return support_.get(name); }

    // The module compiler (`compileModule`, `rewriteScript`): evaluated in
    // the engine's context the first time a document of the machine has a
    // module script or an `import()`, so documents without pay nothing.
    js::JSValue moduleCompiler();

    // Runs the machine's collector now (tests of what documents leave behind).
    void collectGarbage() const;

    // The names every window answers before its page first asks for them
    // (the interfaces): learnt from the first window, the same for all.
    const std::shared_ptr<const std::unordered_set<std::string>>& lazyGlobalNames() const { return lazyGlobalNames_; }
    void setLazyGlobalNames(std::unordered_set<std::string> names) {
        lazyGlobalNames_ = std::make_shared<const std::unordered_set<std::string>>(std::move(names));
    }

    explicit DOMLibrary(std::shared_ptr<js::JSContext> context);

private:
    std::shared_ptr<js::JSContext> context_;
    js::JSValue support_;
    js::JSValue compiler_;
    std::shared_ptr<const std::unordered_set<std::string>> lazyGlobalNames_;
};

}  // namespace platform::web
