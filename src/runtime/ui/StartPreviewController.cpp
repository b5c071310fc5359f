#include "runtime/ui/StartPreviewController.h"

#include "platform/foundation/Log.h"
#include "runtime/core/ApplicationPaths.h"

namespace kestrane {

using platform::foundation::Log;
using platform::foundation::str;

std::shared_ptr<StartPreviewController> StartPreviewController::create() {
    return std::make_shared<StartPreviewController>();
}

void StartPreviewController::start() {
    started_ = true;
    Log::info(str("Start preview page from ", ApplicationPaths::instance()->startPreviewPath(),
                  initialStart_ ? " (initial start)" : ""));
}

void StartPreviewController::previewApplicationByURL(const platform::foundation::URL& url) {
    pendingPreviewURL_ = url;
    Log::info(str("Preview link handed to the start preview page: ", url.absoluteString()));
}

void StartPreviewController::die() {
    dead_ = true;
}

}  // namespace kestrane
