#include "runtime/core/PreviewFileService.h"

#include <cstdio>
#include <filesystem>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

using namespace platform::foundation;

std::optional<URL> DocumentPreviewController::currentPreviewItemURL() const {
    auto source = dataSource();
    return source ? source->previewItemAtIndex(0) : std::nullopt;
}

std::shared_ptr<PreviewFileService> PreviewFileService::instance() { return Instances::get<PreviewFileService>(); }

bool PreviewFileService::canPreviewItem(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    // The preview reads the file: one it cannot open shows nothing.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

void PreviewFileService::previewFile(const std::optional<std::string>& path, Callback success, Callback failure,
                                     std::shared_ptr<platform::uikit::UIViewController> baseController) {
    auto fail = [&failure] {
        if (failure) failure(Dictionary{{"errorDescription", kCannotPreview}});
    };
    std::string documents = ApplicationPaths::instance()->documentsPath();
    // Only files of the documents folder, and none reached through a link out of it.
    auto absolute = path ? SafePath::join(documents, *path) : std::nullopt;
    if (absolute && !SafePath::resolvesInside(documents, *absolute)) absolute.reset();
    currentFilenameWithPath_ = absolute.value_or("");
    currentSuccessCallback_ = std::move(success);
    currentFailureCallback_ = failure;
    if (!absolute || !canPreviewItem(*absolute)) {
        Log::error("Cannot preview \"" + path.value_or("") + "\": not a readable file of the documents folder");
        return fail();
    }
    baseController_ = std::move(baseController);
    if (!baseController_) return fail();
    auto preview = std::make_shared<DocumentPreviewController>(weak_from_this());
    std::weak_ptr<platform::uikit::UIViewController> weakPreview = preview;
    // Each request answers with its own closures: a later request, which takes
    // the current ones over, leaves this one's answer to it.
    baseController_->presentViewController(preview, true, [weakPreview, success = currentSuccessCallback_,
                                                           failure] {
        auto shown = weakPreview.lock();
        if (shown && shown->presentingViewController()) {
            if (success) success(Dictionary{});
        } else if (failure) {
            failure(Dictionary{{"errorDescription", kCannotPreview}});
        }
    });
}

int PreviewFileService::numberOfPreviewItems() const {
    Log::info("numberOfPreviewItemsInPreviewController called");
    return 1;
}

std::optional<URL> PreviewFileService::previewItemAtIndex(int) const {
    if (currentFilenameWithPath_.empty()) return std::nullopt;
    return URL::fileURLWithPath(currentFilenameWithPath_);
}

bool PreviewFileService::shouldOpenURL(const URL&) const { return true; }

}  // namespace kestrane
