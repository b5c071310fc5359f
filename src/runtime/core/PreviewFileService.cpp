/*
 * Decides whether a file can be previewed and presents it. previewDocument matches the file's
 * lowercased extension to an entry of kKinds, reads a little more than kTextBytesChecked bytes,
 * and accepts the file when those leading bytes either match one of the kind's signatures or, for
 * plain text, decode as UTF-8 without NUL bytes. previewFile confines the relative path to the
 * documents folder, stores the request's path and closures, builds a PreviewDocument (decoding
 * pictures at screen size) and asks the base controller to present a DocumentPreviewController.
 * That controller lays out labels and an image view from its own document, and asks the service,
 * held weakly as its data source, for its item URL, which comes from that document's path.
 */
#include "runtime/core/PreviewFileService.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/ImageService.h"
#include "runtime/core/SafePath.h"
#include "runtime/core/TextDecoding.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::CGRect;
using platform::uikit::CGSize;
using platform::uikit::UIColor;
using platform::uikit::UIImageView;
using platform::uikit::UILabel;
using platform::uikit::UIScreen;

namespace {

// The kinds the preview shows: a file is one of them only when its extension
// and its first bytes agree, so a renamed program is not shown as a document.
struct DocumentKind {
    const char* name;
    std::initializer_list<const char*> extensions;
    std::initializer_list<std::string_view> signatures;  // none: plain text
    bool picture = false;
};

using namespace std::string_view_literals;
const DocumentKind kKinds[] = {
    {"PDF document", {"pdf"}, {"%PDF-"sv}},
    {"PNG image", {"png"}, {"\x89PNG\r\n\x1a\n"sv}, true},
    {"JPEG image", {"jpg", "jpeg"}, {"\xff\xd8\xff"sv}, true},
    {"GIF image", {"gif"}, {"GIF87a"sv, "GIF89a"sv}, true},
    {"Plain text", {"txt", "text", "log", "md", "csv"}, {}},
};

// Matches on the kind's display name, which is the string previewDocument stores in
// PreviewDocument::kind, so the two stay in step through kKinds.
bool isPictureKind(const std::string& kind) {
    for (const auto& candidate : kKinds)
        if (candidate.picture && kind == candidate.name) return true;
    return false;
}

// Text is checked (and its first lines taken) from its first bytes only.
constexpr size_t kTextBytesChecked = 64 * 1024;
// Below the name and kind, at most this many text lines appear, each clipped to kShownLineBytes
// bytes.
constexpr size_t kShownLines = 6;
constexpr size_t kShownLineBytes = 80;

std::string lowercased(std::string text) {
    // The unsigned char parameter keeps bytes above 0x7F from reaching tolower as negative values,
    // which tolower does not accept.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Valid UTF-8 without NUL bytes; a character cut by the end of what was read counts as whole.
bool isPlainText(std::string_view bytes, bool cut) {
    // A NUL byte anywhere rejects the file, even when the bytes are otherwise valid UTF-8.
    if (bytes.find('\0') != std::string_view::npos) return false;
    if (TextDecoding::isValidUTF8(bytes)) return true;
    // When the read stopped early, a multibyte character may be split at the end. Dropping up to
    // three trailing bytes and checking again accepts such a file. For example, 65536 bytes that
    // end with the first two bytes of a three-byte character fail at first, then pass with drop =
    // 2. The drop < size bound keeps at least one byte.
    for (size_t drop = 1; cut && drop <= 3 && drop < bytes.size(); ++drop) {
        if (TextDecoding::isValidUTF8(bytes.substr(0, bytes.size() - drop))) return true;
    }
    return false;
}

// At most `limit` bytes, never ending inside a character.
std::string_view clipped(std::string_view line, size_t limit) {
    if (line.size() <= limit) return line;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    return line.substr(0, end);
}

std::vector<std::string> firstLines(std::string_view text) {
    // Without this, a leading UTF-8 byte-order mark would show at the start of the first line.
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < kShownLines) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Lines ending in CR LF keep a trailing carriage return after the split on '\n'; it is
        // removed before clipping.
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(clipped(line, kShownLineBytes));
        // A last line without a newline ends the loop here. A trailing newline instead empties
        // text, so no empty last line is added: "a\n" gives just "a".
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::optional<URL> DocumentPreviewController::currentPreviewItemURL() const {
    auto source = dataSource();
    return source ? source->previewItemAtIndex(*this, 0) : std::nullopt;
}

void DocumentPreviewController::viewDidLoad() {
    auto shown = view();
    shown->setBackgroundColor(UIColor::whiteColor());
    // Lines stack downward from kTop, kLineHeight apart, with each label 2 points shorter than the
    // line to leave a gap. Widths are clamped at zero for views narrower than both margins.
    constexpr double kMargin = 16, kTop = 64, kLineHeight = 24;
    double y = kTop;
    auto addLine = [&](const std::string& text, const UIColor& color) {
        auto label = UILabel::create(CGRect(kMargin, y, std::max(0.0, shown->bounds().width() - 2 * kMargin), kLineHeight - 2));
        label->setText(text);
        label->setTextColor(color);
        shown->addSubview(label);
        y += kLineHeight;
    };
    addLine(document_.name, UIColor::blackColor());
    addLine(document_.kind, UIColor::grayColor());
    for (const auto& line : document_.firstLines) addLine(line, UIColor::blackColor());
    // The image view takes the height left below the last label, less the bottom margin, clamped
    // at zero. For example, a 600-point view with name, kind and no text lines places it at y =
    // 112 with height 472.
    if (document_.picture) {
        auto picture = std::make_shared<UIImageView>(CGRect(kMargin, y, std::max(0.0, shown->bounds().width() - 2 * kMargin),
                                                            std::max(0.0, shown->bounds().height() - y - kMargin)));
        picture->setImage(document_.picture);
        picture->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
        shown->addSubview(picture);
    }
}

std::shared_ptr<PreviewFileService> PreviewFileService::instance() { return Instances::get<PreviewFileService>(); }

std::optional<PreviewDocument> PreviewFileService::previewDocument(const std::string& path) {
    std::error_code error;
    // Directories, missing paths and filesystem errors all give no document; the error_code
    // overload reports errors instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::filesystem::path file(path);
    std::string extension = lowercased(file.extension().string());
    // extension() keeps the leading dot, removed here so that "report.PDF" becomes "pdf".
    if (!extension.empty()) extension.erase(0, 1);
    const DocumentKind* kind = nullptr;
    for (const auto& candidate : kKinds) {
        for (const char* known : candidate.extensions)
            if (extension == known) kind = &candidate;
    }
    if (!kind) return std::nullopt;
    // The preview reads the file: one it cannot open shows nothing.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than kTextBytesChecked is requested, so a text file longer than the checked
    // span can be told from one exactly that long (the cut flag below).
    std::string head(kTextBytesChecked + 1, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount is the number of bytes actually read, so a short file shrinks head to its own size.
    head.resize(static_cast<size_t>(in.gcount()));
    PreviewDocument document{path, file.filename().string(), kind->name, {}, nullptr};
    // A kind with no signatures is plain text, which is judged by its content instead.
    if (kind->signatures.size() == 0) {
        bool cut = head.size() > kTextBytesChecked;
        if (cut) head.resize(kTextBytesChecked);
        if (!isPlainText(head, cut)) return std::nullopt;
        document.firstLines = firstLines(head);
        return document;
    }
    // Binary kinds need only their leading bytes to match one of the kind's signatures. firstLines
    // stays empty here and picture stays null.
    for (std::string_view signature : kind->signatures)
        if (std::string_view(head).starts_with(signature)) return document;
    return std::nullopt;
}

bool PreviewFileService::canPreviewItem(const std::string& path) { return previewDocument(path).has_value(); }

std::shared_ptr<DocumentPreviewController> PreviewFileService::shownPreview() const {
    auto preview = preview_.lock();
    // A preview that still exists but is no longer presented counts as not shown.
    return preview && preview->presentingViewController() ? preview : nullptr;
}

void PreviewFileService::previewFile(const std::optional<std::string>& path, Callback success, Callback failure,
                                     std::shared_ptr<platform::uikit::UIViewController> baseController) {
    // Capturing failure by reference is enough, because fail runs only before this call returns.
    auto fail = [&failure] {
        if (failure) failure(Dictionary{{"errorDescription", kCannotPreview}});
    };
    std::string documents = ApplicationPaths::instance()->documentsPath();
    // Only files of the documents folder, and none reached through a link out of it.
    auto absolute = path ? SafePath::join(documents, *path) : std::nullopt;
    // A joined path that does not resolve inside the documents folder is dropped, and the request
    // then fails as if the file were missing.
    if (absolute && !SafePath::resolvesInside(documents, *absolute)) absolute.reset();
    // The path and closures are stored before any check, so even a failing request replaces the
    // previous request's stored state. The stored path is empty when confinement failed.
    currentFilenameWithPath_ = absolute.value_or("");
    currentSuccessCallback_ = std::move(success);
    currentFailureCallback_ = failure;
    auto document = absolute ? previewDocument(*absolute) : std::nullopt;
    if (!document) {
        Log::error("Cannot preview \"" + path.value_or("") +
                   "\": not a readable PDF, image or text file of the documents folder");
        return fail();
    }
    // Assigned even when null, which clears the weak reference to any earlier base controller.
    baseController_ = baseController;
    if (!baseController) return fail();
    if (isPictureKind(document->kind)) {
        // Decoded at the size of the screen at most, whatever the picture's own.
        auto screen = UIScreen::mainScreen();
        // The longer screen side in pixels bounds both dimensions, so the picture fits in either
        // orientation. For example, 390 by 844 points at scale 3 gives 2532. A screen with no
        // scale counts as 1.
        double side = std::max(screen->bounds().width(), screen->bounds().height()) * screen->scale().value_or(1);
        document->picture = ImageService::instance()->imageFromPathFittingSize(*path, CGSize{side, side});
        if (!document->picture) {
            Log::error("Cannot preview \"" + *path + "\": its picture does not decode");
            return fail();
        }
    }
    // The preview gets the service as a weak pointer, so it never keeps the service alive; the
    // document moves into the preview, which owns it from here on.
    auto preview = std::make_shared<DocumentPreviewController>(weak_from_this(), std::move(*document));
    std::weak_ptr<DocumentPreviewController> weakPreview = preview;
    // Each request answers with its own closures: a later request, which takes
    // the current ones over, leaves this one's answer to it. The preview shown
    // is the one that came on screen, not a later request refused over it.
    baseController->presentViewController(preview, true, [weakPreview, weakSelf = weak_from_this(),
                                                           success = currentSuccessCallback_, failure] {
        // The completion answers with the success and failure copied when this request was made. A
        // preview found not presented answers failure instead.
        auto shown = weakPreview.lock();
        if (shown && shown->presentingViewController()) {
            // preview_ is set only once the preview is on screen, so shownPreview never reports a
            // preview that was refused.
            if (auto self = weakSelf.lock()) self->preview_ = shown;
            if (success) success(Dictionary{});
        } else if (failure) {
            failure(Dictionary{{"errorDescription", kCannotPreview}});
        }
    });
}

int PreviewFileService::numberOfPreviewItems() const {
    Log::info("numberOfPreviewItemsInPreviewController called");
    // Every preview holds a single item.
    return 1;
}

std::optional<URL> PreviewFileService::previewItemAtIndex(const DocumentPreviewController& preview, int) const {
    // An empty path gives no URL rather than a file URL that points nowhere.
    if (preview.document().path.empty()) return std::nullopt;
    return URL::fileURLWithPath(preview.document().path);
}

bool PreviewFileService::shouldOpenURL(const URL&) const { return true; }

}  // namespace kestrane
