#include "platform/style/StyleEngine.h"

#include "platform/foundation/Instances.h"

namespace platform::style {

std::shared_ptr<StyleEngine> StyleEngine::shared() { return foundation::Instances::get<StyleEngine>(); }

void StyleEngine::initialize() { shared()->initialized_ = true; }

std::vector<StyleError> StyleEngine::loadUserStylesheet(std::string_view, const std::string&) { return {}; }

}  // namespace platform::style
