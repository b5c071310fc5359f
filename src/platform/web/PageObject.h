#pragma once

#include <string>
#include <string_view>

#include "platform/js/JSContext.h"

namespace platform::web {

// A browser object of the page (`XMLHttpRequest`, `WebSocket`) made of a
// script and the natives it calls. `script` is a function expression called
// with (native, global, page), where `page` has what every such object needs:
// `domError(name, message)`, `fire(target, type, details)` (the "on" handler,
// then the listeners; a listener's exception is logged and the rest still run)
// and `addListenerMethods(prototype)`. It answers the function through which
// the native side delivers events. A "report" native is added to `natives`.
js::JSValue installPageObject(js::JSContext& context, std::string_view name, std::string_view script,
                              js::JSContext::NativeFunctions natives);

// Cancels every load of a closing document's map (id to a load holding its
// `connection`), after taking them out: a cancelled load's callback finds
// nothing to call back.
template <typename Loads>
void cancelLoads(Loads& loads) {
    Loads taken = std::move(loads);
    loads.clear();
    for (auto& entry : taken) {
        if (entry.second.connection) entry.second.connection->cancel();
    }
}

// The text of argument `index`; empty when the page gave fewer.
std::string argumentText(const js::JSContext::Arguments& arguments, size_t index);

}  // namespace platform::web
