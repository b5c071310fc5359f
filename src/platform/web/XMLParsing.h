#pragma once

#include <string_view>

#include "platform/js/JSContext.h"

namespace platform::web {

// XML for the page's DOMParser, parsed by libxml2 without the network and
// without external entities, within the bounds of an HTML document's
// (elements, nesting, size). Answers [nodes] for a well-formed document,
// [null, message] for the first error as browsers tell it, or
// [null, message, true] when the document is past a bound. A node is
// [kind, name, namespace or null, value, attributes, children]; attributes
// are flat triples of name, value and namespace.
js::JSValue parseXMLForPage(js::JSContext& context, std::string_view text);

}  // namespace platform::web
