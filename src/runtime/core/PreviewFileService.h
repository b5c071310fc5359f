#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewController.h"

namespace kestrane {

class PreviewFileService;

// What the preview shows of a file: its name, its kind, for text its first
// lines and for a picture the picture; `path` is the file's absolute path.
struct PreviewDocument {
    std::string path;
    std::string name;
    std::string kind;
    std::vector<std::string> firstLines;
    std::shared_ptr<platform::uikit::UIImage> picture;
};

// The document preview shown over a page: one item, asked of its data source.
// Its view carries a label for each line of what it shows, so that a picture
// of the screen tells which file is previewed, and below them the picture of
// an image file, fitted to the view.
class DocumentPreviewController : public platform::uikit::UIViewController {
public:
    DocumentPreviewController(std::weak_ptr<PreviewFileService> dataSource, PreviewDocument document)
        : dataSource_(std::move(dataSource)), document_(std::move(document)) {}

    std::shared_ptr<PreviewFileService> dataSource() const { return dataSource_.lock(); }
    // The file shown (the data source's only item for this preview); none once the source has gone.
    std::optional<platform::foundation::URL> currentPreviewItemURL() const;
    const PreviewDocument& document() const { return document_; }

    std::string className() const override { return "DocumentPreviewController"; }

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<PreviewFileService> dataSource_;
    PreviewDocument document_;
};

// Shows a documents file in the document preview over a given controller. It
// keeps the latest request's closures; each request is answered once, by its own.
class PreviewFileService : public std::enable_shared_from_this<PreviewFileService> {
public:
    using Callback = std::function<void(const platform::foundation::Dictionary&)>;

    static constexpr const char* kCannotPreview = "Could not preview the document";

    static std::shared_ptr<PreviewFileService> instance();

    // `path` is relative to the documents folder and must stay inside it. A file
    // that cannot be shown (a picture that does not decode among them) answers
    // `failure` {"errorDescription"}; otherwise the
    // base controller presents the preview (animated) and `success` {} is
    // answered once it is on screen (a refused presentation answers `failure`).
    void previewFile(const std::optional<std::string>& path, Callback success, Callback failure,
                     std::shared_ptr<platform::uikit::UIViewController> baseController);

    // Whether the preview can show the file at this absolute path: a regular
    // file whose extension and first bytes agree on a kind the preview knows
    // (PDF, PNG, JPEG, GIF, or UTF-8 plain text without NUL bytes).
    static bool canPreviewItem(const std::string& path);
    // The name, kind and (for text) first lines of such a file; none for any other.
    static std::optional<PreviewDocument> previewDocument(const std::string& path);

    // --- data source and delegate of the preview ---
    int numberOfPreviewItems() const;
    // The file the preview was made for, at any index: each preview keeps its
    // own, so a later request (shown or refused) never changes what is on screen.
    std::optional<platform::foundation::URL> previewItemAtIndex(const DocumentPreviewController& preview,
                                                                int index) const;
    // Links inside the document may open.
    bool shouldOpenURL(const platform::foundation::URL& url) const;

    const std::string& currentFilenameWithPath() const { return currentFilenameWithPath_; }
    // Held weakly: the preview must not keep a closed layer alive.
    std::shared_ptr<platform::uikit::UIViewController> baseController() const { return baseController_.lock(); }
    // The latest preview while it is on screen.
    std::shared_ptr<DocumentPreviewController> shownPreview() const;

private:
    Callback currentSuccessCallback_;
    Callback currentFailureCallback_;
    std::string currentFilenameWithPath_;
    std::weak_ptr<platform::uikit::UIViewController> baseController_;
    std::weak_ptr<DocumentPreviewController> preview_;
};

}  // namespace kestrane
