/*
 * Returns the process-wide picker from the shared instance registry, and showing a picker, whether
 * camera or library, does nothing.
 */
#include "runtime/legacy/ImagePicker.h"

#include "platform/foundation/Instances.h"

namespace kestrane {

std::shared_ptr<ImagePicker> ImagePicker::instance() { return platform::foundation::Instances::get<ImagePicker>(); }

void ImagePicker::showPickerUsingCamera(bool) {}

}  // namespace kestrane
