/*
 * Maps page orientation names to interface orientations regardless of letter case, and folds a
 * list of names into a mask by or-ing each entry's orientation bit.
 */
#include "runtime/api/calls/OrientationNames.h"

#include "platform/foundation/StringUtils.h"

namespace kestrane {

using platform::uikit::UIInterfaceOrientation;

UIInterfaceOrientation interfaceOrientationFromString(std::string_view name) {
    // Lowered once, so "Portrait" and "PORTRAIT" both match.
    std::string lowered = platform::foundation::toLower(name);
    if (lowered == "portrait") return UIInterfaceOrientation::Portrait;
    if (lowered == "portraitupsidedown") return UIInterfaceOrientation::PortraitUpsideDown;
    if (lowered == "landscaperight") return UIInterfaceOrientation::LandscapeRight;
    if (lowered == "landscapeleft") return UIInterfaceOrientation::LandscapeLeft;
    return UIInterfaceOrientation::Unknown;
}

unsigned orientationMaskFromArrayOfString(const platform::foundation::Array& names) {
    unsigned mask = 0;
    for (const auto& name : names) {
        // An entry that is not a string counts as Unknown, so it still adds Unknown's bit instead
        // of being skipped.
        auto orientation = name.is_string() ? interfaceOrientationFromString(name.as_string())
                                            : UIInterfaceOrientation::Unknown;
        mask |= platform::uikit::orientationMaskBit(orientation);
    }
    return mask;
}

}  // namespace kestrane
