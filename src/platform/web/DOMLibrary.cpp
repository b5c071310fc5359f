#include "platform/web/DOMLibrary.h"

#include "platform/web/HTMLDocumentBounds.h"

#include <stdexcept>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

// Exported by the engine, though absent from its public headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace platform::web {

using foundation::Log;
using js::JSContext;
using js::JSValue;

namespace {

// The library reads the timer functions when it loads; its own context never
// runs a timer (pages have theirs).
constexpr std::string_view kPrelude =
    "var setTimeout = function () { return 0; }, clearTimeout = function () {},"
    " setInterval = setTimeout, clearInterval = clearTimeout;";

}  // namespace

DOMLibrary::DOMLibrary(std::shared_ptr<JSContext> context) : context_(std::move(context)) {
    context_->setExceptionHandler([](JSContext&, const js::JSException& exception) {
        Log::warning("JavaScript exception: " + exception.description());
    });
    context_->evaluate(kPrelude, "DOM prelude");
    js::JSResult library = context_->evaluate(scripts::domLibrary(), "DOM engine");
    if (library.threw()) throw std::runtime_error("The DOM engine does not load");
    support_ = context_->global("__domLibrary");
    if (!support_.isObject()) throw std::runtime_error("The DOM engine does not start");
    // Every parse (a fetched document, innerHTML and the like, DOMParser) builds
    // within the bounds a fetched document's text is checked against.
    auto number = [&](size_t value) { return js::JSValue::fromNumber(*context_, static_cast<double>(value)); };
    operation("setParserBounds")
        .call({number(HTMLDocumentBounds::kMaximumBytes), number(HTMLDocumentBounds::kMaximumElements),
               number(HTMLDocumentBounds::kMaximumDepth), number(HTMLDocumentBounds::kMaximumAttributes)});
}

std::shared_ptr<DOMLibrary> DOMLibrary::create() {
    return std::make_shared<DOMLibrary>(JSContext::create(js::JSVirtualMachine::create()));
}

std::shared_ptr<DOMLibrary> DOMLibrary::shared() {
    return foundation::Instances::get<DOMLibrary>([] { return create(); });
}

JSValue DOMLibrary::moduleCompiler() {
    if (compiler_.isEmpty()) {
        js::JSResult made = context_->evaluate(scripts::moduleCompiler(), "module compiler");
        if (made.threw() || !made.value().isObject()) throw std::runtime_error("The module compiler does not load");
        compiler_ = made.value();
    }
    return compiler_;
}

void DOMLibrary::collectGarbage() const { JSSynchronousGarbageCollectForDebugging(context_->raw()); }

}  // namespace platform::web
