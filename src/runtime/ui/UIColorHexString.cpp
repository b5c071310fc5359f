#include "runtime/ui/UIColorHexString.h"

namespace kestrane {

using platform::uikit::UIColor;

// The parsing lives in the toolkit, so that platform code (the stylesheet
// engine) reads colours with the same parser.
double UIColorHexString::colorComponentFrom(std::string_view string, size_t start, size_t length) {
    return UIColor::hexColorComponent(string, start, length);
}

UIColor UIColorHexString::colorWithHexString(std::optional<std::string_view> hexString) {
    return UIColor::colorWithHexString(hexString);
}

}  // namespace kestrane
