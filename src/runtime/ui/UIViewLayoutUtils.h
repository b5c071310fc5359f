#pragma once

#include <memory>

#include "platform/uikit/UIView.h"

namespace kestrane {

// Layout helpers added to views.
class UIViewLayoutUtils {
public:
    // Makes `subview` fill `superview` horizontally and vertically, whatever the rotation.
    static void setupAutoRotateSubViewConstraints(const std::shared_ptr<platform::uikit::UIView>& superview,
                                                  const std::shared_ptr<platform::uikit::UIView>& subview) {
        subview->setTranslatesAutoresizingMaskIntoConstraints(false);
        superview->addFillConstraintsForSubview(subview);
    }
};

}  // namespace kestrane
