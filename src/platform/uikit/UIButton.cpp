/*
 * Keeps a title and an image per control-state mask. Each lookup falls back to the normal state's
 * entry, and then to an empty string or a null image.
 */
#include "platform/uikit/UIButton.h"

namespace platform::uikit {

namespace {
template <typename Map>
typename Map::mapped_type forState(const Map& map, unsigned state) {
    auto it = map.find(state);
    // The state is a bit mask, so a combined state such as highlighted|selected with no entry of
    // its own falls back to normal, not to one of its parts.
    if (it == map.end()) it = map.find(UIControlStateNormal);
    return it == map.end() ? typename Map::mapped_type{} : it->second;
}
}  // namespace

std::string UIButton::titleForState(UIControlState state) const { return forState(titles_, state); }

void UIButton::setTitle(std::string title, UIControlState state) { titles_[state] = std::move(title); }

std::string UIButton::currentTitle() const { return forState(titles_, state()); }

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const { return forState(images_, state); }

void UIButton::setImage(std::shared_ptr<UIImage> image, UIControlState state) { images_[state] = std::move(image); }

}  // namespace platform::uikit
