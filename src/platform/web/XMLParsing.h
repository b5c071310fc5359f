#pragma once

#include <cstddef>
#include <string_view>

#include "platform/js/JSContext.h"

namespace platform::web {

// The most characters the entity references of one XML document may stand
// for, each reference counting `EntityBudget::kReferenceCost` (20) more;
// past it the markup is refused as not well-formed.
inline constexpr size_t kMaximumEntityExpansion = 1'000'000;

// XML for the page's DOMParser, parsed by libxml2 without the network and
// without external entities, within the bounds of an HTML document's
// (elements, nesting, size). Answers [nodes] for a well-formed document,
// [null, message] for the first error as browsers tell it, or
// [null, message, true] when the document is past a bound. A node is
// [kind, name, namespace or null, value, attributes, children]; attributes
// are flat triples of name, value and namespace.
js::JSValue parseXMLForPage(js::JSContext& context, std::string_view text);

}  // namespace platform::web
