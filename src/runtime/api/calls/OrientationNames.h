#pragma once

#include <string_view>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UIInterfaceOrientation.h"

namespace kestrane {

// The orientation names pages use ("portrait", "portraitupsidedown",
// "landscaperight", "landscapeleft", any letter case); any other text is Unknown.
platform::uikit::UIInterfaceOrientation interfaceOrientationFromString(std::string_view name);
// The or of 1 << orientation over the names: an unknown name (or an entry that
// is no text) sets bit 1, which no real orientation uses; an empty list gives 0.
unsigned orientationMaskFromArrayOfString(const platform::foundation::Array& names);

}  // namespace kestrane
