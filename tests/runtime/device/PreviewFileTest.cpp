/*
 * Tests the "previewFile" page method and PreviewFileService. The fixture builds one tab with a
 * page and makes sure the documents folder exists. Files are written under that folder and
 * previews are requested by path relative to it. After each request the clock is advanced so the
 * preview can be presented and the page answered. The tests check that the answer comes only once
 * the preview is on screen, that it appears over the calling layer, and the name and kind labels.
 * Pictures must be drawn as pictures, and one preview may show at a time. Missing, unsupported,
 * mismatched, pipe, escaping and wrongly shaped requests are refused, and the base controller is
 * not kept alive.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Home.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/core/ImageService.h"
#include "runtime/core/PreviewFileService.h"
#include "runtime/ui/ScreenshotService.h"
#include "support/PictureFiles.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIImage;
using platform::uikit::UIImageView;
using platform::uikit::UILabel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// Every refusal from previewFile carries this same description, so this helper takes no argument.
Dictionary refused() {
    return Dictionary{{"callback", "bad"}, {"parameters", Dictionary{{"errorDescription", "Could not preview the document"}}}};
}

// A small document that starts with the PDF header; it is used wherever content must be accepted
// as a PDF.
const std::string kPDF = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";

// A GIF of one pixel of the colour r, g, b.
std::string onePixelGIF(unsigned char r, unsigned char g, unsigned char b) {
    // Only the three colour bytes vary between calls. Lengths are passed explicitly because the
    // literals contain NUL bytes, which would otherwise end the string early.
    std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    gif += std::string{char(r), char(g), char(b), 0, 0, 0};
    gif += std::string(",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 16);
    return gif;
}
// A picture of `width` x `height` pixels of one colour, encoded by the image service.
void writePicture(const std::string& name, int width, int height, unsigned char r, unsigned char g,
                  unsigned char b) {
    std::string pixels;
    // Three bytes per pixel; for example, 6 x 4 gives 24 pixels, or 72 bytes.
    for (int i = 0; i < width * height; ++i) pixels += std::string{char(r), char(g), char(b)};
    auto image = UIImage::imageWithPixels(pixels, 3, width, height);
    ASSERT_TRUE(image);
    // A name ending in ".png" is written as PNG; any other name is written as JPEG at quality 1.0.
    bool png = name.ends_with(".png");
    bool written = png ? ImageService::instance()->writeImageAsPNG(image, name, nullptr, nullptr)
                       : ImageService::instance()->writeImageAsJPEG(image, 1.0, name, nullptr, nullptr);
    ASSERT_TRUE(written) << name;
}

// A page of a tab previewing files of the documents folder, as pages call "previewFile".
class PreviewFileTest : public APITest {
protected:
    void SetUp() override {
        APITest::SetUp();
        buildTabs(1);
        page = pushPage(screens[0], "globals.html");
        // The folder must exist before write or mkfifo put anything in it.
        fs::create_directories(Home::documents());
    }

    // Creates intermediate folders such as "reports". Binary mode keeps NUL bytes. The absolute
    // path returned is compared with the preview item's path.
    static fs::path write(const std::string& name, const std::string& bytes) {
        fs::path path = Home::documents() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::shared_ptr<FakeWebSocket> preview(const std::string& path) {
        return sendFromPage(page, "previewFile", Dictionary{{"filenameWithPath", path}});
    }
    // Null when the current layer presents nothing, or presents something other than a document
    // preview.
    std::shared_ptr<DocumentPreviewController> shown() const {
        return std::dynamic_pointer_cast<DocumentPreviewController>(
            screens[0]->currentLayer()->presentedViewController());
    }
    // The picture a preview shows below its labels, if any.
    static std::shared_ptr<UIImageView> pictureOf(const std::shared_ptr<DocumentPreviewController>& preview) {
        // Returns the first image view among the preview's subviews.
        for (const auto& view : preview->view()->subviews())
            if (auto picture = std::dynamic_pointer_cast<UIImageView>(view)) return picture;
        return nullptr;
    }
    // Labels in subview order: the file name, then the kind, then the text lines for plain text.
    static std::vector<std::string> labels(const std::shared_ptr<DocumentPreviewController>& preview) {
        std::vector<std::string> texts;
        for (const auto& view : preview->view()->subviews())
            if (auto label = std::dynamic_pointer_cast<UILabel>(view)) texts.push_back(label->text());
        return texts;
    }
    void settle() { advance(Seconds(1)); }

    std::shared_ptr<WebViewController> page;
};

TEST_F(PreviewFileTest, APDFIsShownOverTheCallingLayerAndAnsweredOnce) {
    fs::path file = write("reports/q3.pdf", kPDF);
    auto socket = preview("reports/q3.pdf");
    // Nothing until the preview is on screen.
    EXPECT_THAT(socket->answers(), IsEmpty());
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    auto previewController = shown();
    ASSERT_TRUE(previewController);
    // On screen, over the page that asked for it.
    ASSERT_TRUE(previewController->view()->window());
    EXPECT_EQ(previewController->view()->window(), page->view()->window());
    auto item = previewController->currentPreviewItemURL();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path(), file.string());
    EXPECT_THAT(labels(previewController), ElementsAre("q3.pdf", "PDF document"));
    // The service records the preview on screen until it is dismissed.
    EXPECT_EQ(PreviewFileService::instance()->shownPreview(), previewController);

    auto service = PreviewFileService::instance();
    // The data source reports one item and logs the call.
    EXPECT_EQ(service->numberOfPreviewItems(), 1);
    EXPECT_TRUE(log->contains("numberOfPreviewItemsInPreviewController called"));
    // The service allows opening the URL of the file being previewed.
    EXPECT_TRUE(service->shouldOpenURL(URL::fileURLWithPath(file.string())));

    // Closing the preview answers nothing more.
    screens[0]->currentLayer()->dismissViewControllerAnimated(true);
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_FALSE(PreviewFileService::instance()->shownPreview());
}

TEST_F(PreviewFileTest, AMissingOrUnsupportedFileIsRefusedAndNothingShows) {
    // Unsupported or mismatched content: an unsupported extension, a .pdf without PDF content,
    // JPEG bytes named .png, text holding a NUL, a byte that is not valid UTF-8, PDF bytes without
    // an extension, and a folder named like a PDF.
    write("setup.exe", "MZ\x90\x00\x03" + std::string(64, '\x00'));
    write("fake.pdf", "MZ this is not a PDF at all");
    write("picture.png", std::string("\xff\xd8\xff\xe0", 4) + "JFIF");  // a JPEG named as PNG
    write("binary.txt", std::string("text\0with a NUL", 15));
    write("latin1.txt", "caf\xe9");
    write("report", kPDF);  // the right bytes, no extension
    fs::create_directories(Home::documents() / "folder.pdf");
    // Pictures that begin right but do not decode.
    write("old.gif", "GIF87a....");
    write("photo.jpg", std::string("\xff\xd8\xff\xe1", 4) + "rest");
    write("cut.png", pictures::greyPNG(8, 8).substr(0, 40));
    // missing.pdf is never written, so it covers a file that does not exist.
    for (const char* path : {"missing.pdf", "setup.exe", "fake.pdf", "picture.png", "binary.txt", "latin1.txt",
                             "report", "folder.pdf", "old.gif", "photo.jpg", "cut.png"}) {
        auto socket = preview(path);
        settle();
        EXPECT_THAT(socket->answers(), ElementsAre(refused())) << path;
    }
    // None of the refused requests presented anything.
    EXPECT_FALSE(screens[0]->currentLayer()->presentedViewController());
    EXPECT_FALSE(PreviewFileService::instance()->shownPreview());
}

// Files whose reading would wait for a writer, and parameters of the wrong shape:
// each is refused at once and answered once.
TEST_F(PreviewFileTest, PipesAndWrongShapedPathsAreRefusedWithoutWaiting) {
    // Reading a pipe would wait for a writer, so the pipe and a link to it must be refused without
    // reading.
    ASSERT_EQ(::mkfifo((Home::documents() / "pipe.txt").c_str(), 0600), 0);
    fs::create_symlink(Home::documents() / "pipe.txt", Home::documents() / "pipe-link.txt");
    // "", "." and "/" name the documents folder itself, not a file.
    for (const char* path : {"pipe.txt", "pipe-link.txt", "", ".", "/"}) {
        auto socket = preview(path);
        settle();
        EXPECT_THAT(socket->answers(), ElementsAre(refused())) << path;
    }
    const std::pair<const char*, Dictionary> shapes[] = {
        {"absent", Dictionary{}},
        {"a number", Dictionary{{"filenameWithPath", 42}}},
        {"an array", Dictionary{{"filenameWithPath", Array{"a.pdf"}}}},
        {"a dictionary", Dictionary{{"filenameWithPath", Dictionary{{"path", "a.pdf"}}}}},
    };
    // a.pdf exists, so a parameter of the right shape would have succeeded; the refusals come from
    // the shape alone.
    write("a.pdf", kPDF);
    for (const auto& [shape, parameters] : shapes) {
        auto socket = sendFromPage(page, "previewFile", parameters);
        settle();
        EXPECT_THAT(socket->answers(), ElementsAre(refused())) << shape;
    }
    EXPECT_FALSE(screens[0]->currentLayer()->presentedViewController());
}

// A second request made while the first preview is still coming cannot be shown
// over it: the first is answered {} and stays the preview shown, the second is refused.
TEST_F(PreviewFileTest, ASecondRequestWhileTheFirstIsComingIsRefusedAndTheFirstStays) {
    write("first.pdf", kPDF);
    write("second.pdf", kPDF);
    // Both requests are sent before the clock moves, so the second arrives while the first is
    // still coming.
    auto first = preview("first.pdf");
    auto second = preview("second.pdf");
    settle();
    EXPECT_THAT(first->answers(), ElementsAre(ok()));
    EXPECT_THAT(second->answers(), ElementsAre(refused()));
    ASSERT_TRUE(shown());
    EXPECT_THAT(labels(shown()), ElementsAre("first.pdf", "PDF document"));
    EXPECT_EQ(PreviewFileService::instance()->shownPreview(), shown());
    // Once the first is closed, the next request shows.
    screens[0]->currentLayer()->dismissViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(PreviewFileService::instance()->shownPreview());
    auto third = preview("second.pdf");
    settle();
    EXPECT_THAT(third->answers(), ElementsAre(ok()));
    ASSERT_TRUE(shown());
    EXPECT_THAT(labels(shown()), ElementsAre("second.pdf", "PDF document"));
    EXPECT_EQ(PreviewFileService::instance()->shownPreview(), shown());
}

TEST_F(PreviewFileTest, PathsStayInTheDocumentsFolder) {
    // A PDF in the parent of the documents folder, which must be unreachable.
    std::ofstream(fs::path(Home::documents()).parent_path() / "secret.pdf") << kPDF;
    // Creates the "inner" folder; the empty file is then swapped for a link that points outside.
    write("inner/link.pdf", "");
    fs::remove(Home::documents() / "inner/link.pdf");
    fs::create_symlink(fs::path(Home::documents()).parent_path() / "secret.pdf", Home::documents() / "inner/link.pdf");
    // Escapes through ".." and through a link are both refused.
    for (const char* path : {"../secret.pdf", "inner/../../secret.pdf", "inner/link.pdf"}) {
        auto socket = preview(path);
        settle();
        EXPECT_THAT(socket->answers(), ElementsAre(refused())) << path;
    }
    // A leading "/" stays inside the documents folder.
    write("top.pdf", kPDF);
    // The leading "/" is resolved against the documents folder, not the file system root.
    auto socket = preview("/top.pdf");
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->currentPreviewItemURL()->path(), (Home::documents() / "top.pdf").string());
}

TEST_F(PreviewFileTest, EachKnownKindIsShownWithItsName) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* kind;
    };
    // The JPEG rows carry no bytes because writePicture creates those files below.
    const Case cases[] = {
        {"scan.PDF", kPDF, "PDF document"},
        {"grey.png", pictures::greyPNG(4, 4), "PNG image"},
        {"photo.jpeg", "", "JPEG image"},
        {"photo.jpg", "", "JPEG image"},
        {"anim.gif", onePixelGIF(0, 0, 255), "GIF image"},
        {"empty.txt", "", "Plain text"},
    };
    writePicture("photo.jpeg", 8, 8, 0, 200, 0);
    writePicture("photo.jpg", 8, 8, 0, 200, 0);
    for (const Case& c : cases) {
        // Writes only rows with bytes, or .txt rows, so empty.txt exists as an empty file and the
        // JPEG files are not overwritten.
        if (!c.bytes.empty() || std::string_view(c.name).ends_with(".txt")) write(c.name, c.bytes);
        auto socket = preview(c.name);
        settle();
        EXPECT_THAT(socket->answers(), ElementsAre(ok())) << c.name;
        auto previewController = shown();
        ASSERT_TRUE(previewController) << c.name;
        auto texts = labels(previewController);
        ASSERT_GE(texts.size(), 2u) << c.name;
        // The label keeps the name as given ("scan.PDF"), while the extension is matched in any
        // letter case.
        EXPECT_EQ(texts[0], c.name);
        EXPECT_EQ(texts[1], c.kind);
        // Each preview is dismissed before the next, since a second preview is refused while one
        // is shown.
        screens[0]->currentLayer()->dismissViewControllerAnimated(false);
        settle();
    }
}

// Pictures show as pictures: the screen under the preview has the picture's colour,
// and a large picture is held no larger than the screen.
TEST_F(PreviewFileTest, PicturesAreShownAsPictures) {
    writePicture("red.png", 6, 4, 255, 0, 0);
    writePicture("green.jpg", 6, 4, 0, 200, 0);
    write("blue.gif", onePixelGIF(0, 0, 255));
    // Larger than a typical screen, so it tests that the shown image is held to screen size.
    writePicture("large.png", 2400, 1600, 255, 0, 0);
    auto screen = platform::uikit::UIScreen::mainScreen();
    // Falls back to scale 1 when the screen reports none.
    double scale = screen->scale().value_or(1);
    struct Case {
        const char* name;
        int channel;  // the channel that stands out
    };
    for (const Case c : {Case{"red.png", 0}, Case{"green.jpg", 1}, Case{"blue.gif", 2}, Case{"large.png", 0}}) {
        auto socket = preview(c.name);
        settle();
        ASSERT_THAT(socket->answers(), ElementsAre(ok())) << c.name;
        ASSERT_TRUE(shown()) << c.name;
        auto picture = pictureOf(shown());
        ASSERT_TRUE(picture && picture->image()) << c.name;
        EXPECT_TRUE(picture->image()->isDecoded()) << c.name;
        // The screen's longest side in pixels. For example, a 400 x 800 screen at scale 2 gives
        // 1600, so the 2400-pixel side must be reduced.
        double side = std::max(screen->bounds().width(), screen->bounds().height()) * scale;
        EXPECT_LE(std::max(picture->image()->pixelSize().width, picture->image()->pixelSize().height), side) << c.name;

        // What the user sees in the middle of the screen.
        auto seen = ScreenshotService::takeScreenshot();
        ASSERT_TRUE(seen && seen->isDecoded()) << c.name;
        size_t x = size_t(seen->pixelSize().width / 2), y = size_t(seen->pixelSize().height / 2);
        // Byte offset of the middle pixel is (y * width + x) * bands; for example, width 10, bands
        // 4, x 5 and y 2 give (20 + 5) * 4 = 100. Three bytes are read from there as red, green
        // and blue.
        std::string rgb = seen->pixels().substr((y * size_t(seen->pixelSize().width) + x) * size_t(seen->bands()), 3);
        for (int channel = 0; channel < 3; ++channel) {
            unsigned char value = static_cast<unsigned char>(rgb[size_t(channel)]);
            // The thresholds leave room for JPEG loss and colour conversion: the chosen channel
            // must exceed 150 and the others must stay under 60.
            if (channel == c.channel) EXPECT_GT(value, 150) << c.name << " channel " << channel;
            else EXPECT_LT(value, 60) << c.name << " channel " << channel;
        }
        screens[0]->currentLayer()->dismissViewControllerAnimated(false);
        settle();
    }
    // A document that is no picture shows none.
    write("a.pdf", kPDF);
    // The answer is not checked here; only the absence of a picture is.
    preview("a.pdf");
    settle();
    ASSERT_TRUE(shown());
    EXPECT_FALSE(pictureOf(shown()));
}

// The preview on screen keeps the file it was made for, whatever later requests ask.
TEST_F(PreviewFileTest, EachPreviewKeepsItsOwnItem) {
    fs::path first = write("first.pdf", kPDF);
    write("second.pdf", kPDF);
    preview("first.pdf");
    settle();
    auto onScreen = shown();
    ASSERT_TRUE(onScreen);
    // Every later request is refused while the first preview is shown, including the valid
    // second.pdf, and the shown item stays first.pdf.
    for (const char* later : {"missing.pdf", "second.pdf", "../outside.pdf"}) {
        auto socket = preview(later);
        settle();
        EXPECT_THAT(socket->answers(), ElementsAre(refused())) << later;
        EXPECT_EQ(shown(), onScreen) << later;
        auto item = onScreen->currentPreviewItemURL();
        ASSERT_TRUE(item) << later;
        EXPECT_EQ(item->path(), first.string()) << later;
    }
}

TEST_F(PreviewFileTest, PlainTextShowsItsFirstLines) {
    // Expected labels: the UTF-8 byte order mark is stripped and the carriage return removed, the
    // blank line kept, the 100-character line cut to 80, and only six text lines shown.
    std::string text = "\xef\xbb\xbfNotes\r\nsecond line: caf\xc3\xa9\n\n" + std::string(100, 'x') + "\n5\n6\n7\n8\n";
    write("notes/about.txt", text);
    auto socket = preview("notes/about.txt");
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    ASSERT_TRUE(shown());
    EXPECT_THAT(labels(shown()), ElementsAre("about.txt", "Plain text", "Notes", "second line: caf\xc3\xa9", "",
                                             std::string(80, 'x'), "5", "6"));

    // A long text is judged by its start; a character cut there does not count against it.
    screens[0]->currentLayer()->dismissViewControllerAnimated(false);
    settle();
    // 65535 single bytes and then a two-byte character, so a 64 KiB start ends partway through
    // that character; the partial character must not make the text count as invalid.
    std::string longText(64 * 1024 - 1, 'a');
    longText += "\xc3\xa9 and more";
    write("long.txt", longText);
    auto again = preview("long.txt");
    settle();
    EXPECT_THAT(again->answers(), ElementsAre(ok()));
}

TEST_F(PreviewFileTest, TheBaseControllerIsNotKeptAlive) {
    write("a.pdf", kPDF);
    auto base = std::make_shared<platform::uikit::UIViewController>();
    std::weak_ptr<platform::uikit::UIViewController> weakBase = base;
    auto service = PreviewFileService::instance();
    int answers = 0;
    // Called directly with a base controller. Both callbacks count into one total, so exactly one
    // answer of either kind is expected.
    service->previewFile("a.pdf", [&](const Dictionary&) { ++answers; }, [&](const Dictionary&) { ++answers; }, base);
    EXPECT_EQ(service->baseController(), base);
    // Drops the last strong reference. The weak pointer expiring then shows the service held the
    // base only weakly.
    base.reset();
    settle();
    EXPECT_TRUE(weakBase.expired());
    EXPECT_FALSE(service->baseController());
    // A base that is gone presents nothing, and the request is answered all the same.
    EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace kestrane::test
