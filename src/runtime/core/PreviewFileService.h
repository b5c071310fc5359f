#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "platform/uikit/UIViewController.h"

namespace kestrane {

class PreviewFileService;

// The document preview shown over a page: one item, asked of its data source.
class DocumentPreviewController : public platform::uikit::UIViewController {
public:
    explicit DocumentPreviewController(std::weak_ptr<PreviewFileService> dataSource)
        : dataSource_(std::move(dataSource)) {}

    std::shared_ptr<PreviewFileService> dataSource() const { return dataSource_.lock(); }
    // The file shown (the data source's only item); none once the source has gone.
    std::optional<platform::foundation::URL> currentPreviewItemURL() const;

    std::string className() const override { return "DocumentPreviewController"; }

private:
    std::weak_ptr<PreviewFileService> dataSource_;
};

// Shows a documents file in the document preview over a given controller. It
// keeps the latest request's closures; each request is answered once, by its own.
class PreviewFileService : public std::enable_shared_from_this<PreviewFileService> {
public:
    using Callback = std::function<void(const platform::foundation::Dictionary&)>;

    static constexpr const char* kCannotPreview = "Could not preview the document";

    static std::shared_ptr<PreviewFileService> instance();

    // `path` is relative to the documents folder and must stay inside it. A file
    // that cannot be shown answers `failure` {"errorDescription"}; otherwise the
    // base controller presents the preview (animated) and `success` {} is
    // answered once it is on screen (a refused presentation answers `failure`).
    void previewFile(const std::optional<std::string>& path, Callback success, Callback failure,
                     std::shared_ptr<platform::uikit::UIViewController> baseController);

    // Whether the preview can show the file at this absolute path.
    static bool canPreviewItem(const std::string& path);

    // --- data source and delegate of the preview ---
    int numberOfPreviewItems() const;
    std::optional<platform::foundation::URL> previewItemAtIndex(int index) const;
    // Links inside the document may open.
    bool shouldOpenURL(const platform::foundation::URL& url) const;

    const std::string& currentFilenameWithPath() const { return currentFilenameWithPath_; }
    const std::shared_ptr<platform::uikit::UIViewController>& baseController() const { return baseController_; }

private:
    Callback currentSuccessCallback_;
    Callback currentFailureCallback_;
    std::string currentFilenameWithPath_;
    std::shared_ptr<platform::uikit::UIViewController> baseController_;
};

}  // namespace kestrane
