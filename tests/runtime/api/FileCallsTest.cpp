/*
 * Tests the page-facing file calls through the FileCallsTest fixture. Each test writes files under
 * the documents folder, sends one call by name with a parameter dictionary, and checks the single
 * answer's callback ("ok" or "bad"), its parameters, and what ended up on disk. The resizeImage
 * tests cover size arithmetic, format checks, decode limits, orientation, bit depth, colour model
 * and odd file names. The writeFile, removeFileOrDirectory and unzip tests run tables of paths
 * through FilePathsTest, which adds symbolic links leading out of the documents folder. Several
 * tests also require that no dot-named entry is left behind.
 */
#include <gmock/gmock.h>
#include <minizip/zip.h>

#include <filesystem>

#include "platform/uikit/UIImage.h"
#include "runtime/api/FileCallsTest.h"
#include "support/ColourPictures.h"
#include "support/PictureFiles.h"
#include "runtime/core/ImageService.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::uikit::CGSize;
using platform::uikit::UIImage;

// Compares the first two bytes with a fixed marker; the size check makes any string of two bytes
// or fewer false.
bool isJPEG(const std::string& bytes) { return bytes.size() > 2 && bytes.compare(0, 2, "\xFF\xD8") == 0; }
// Compares up to eight leading bytes with a fixed signature; a shorter input compares fewer bytes,
// is unequal and so gives false without throwing.
bool isPNG(const std::string& bytes) { return bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0; }

// ASSERT_* inside a void helper returns only from the helper, so a failed archive does not by
// itself stop the calling test.
void makeZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    // APPEND_STATUS_CREATE makes a new archive rather than adding to an existing one.
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        // Each entry is deflated at the default level; the final 0 asks for no zip64 extra field.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // zipClose writes the archive's central directory, without which the entries cannot be listed
    // or extracted.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// --- resizeImage ---------------------------------------------------------------------------------

TEST_F(FileCallsTest, ResizeImageTable) {
    // One row per scenario. When result is set it is the expected pixel size after success; when
    // it is absent the call must answer "bad" and leave the file byte-for-byte unchanged. When
    // failure is set, the error description must match it exactly.
    struct Case {
        const char* what;
        std::string source;
        Dictionary parameters;  // filenameWithPath is added
        std::optional<CGSize> result;  // none: the failure answer, the file unchanged
        const char* failure = nullptr;
    };
    // The 1000 x 750 source has a 4:3 ratio, so most expected sizes follow from a single scale
    // factor.
    const std::string photo = pictures::greyPNG(1000, 750);
    // Worked rows: width 400 gives scale 0.4, so the height is 300 (height 100 is ignored because
    // width wins). Height 150 gives 200 wide. Height 500 gives 1000 × 500 / 750 = 666.67,
    // truncated to 666. Width -5 falls back to height 75, giving 100. A 1000 x 2 source at width
    // 100 gives height 0.2, which becomes 0 and is refused. Width 12000 on a 10 x 10 source gives
    // 144 million pixels, over the limit. Format matching is case-sensitive.
    const Case cases[] = {
        {"both sides: the width wins", photo,
         Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 400}, {"height", 100}}}}, CGSize{400, 300}},
        {"width only", photo, Dictionary{{"format", "jpg"}, {"size", Dictionary{{"width", 400}}}}, CGSize{400, 300}},
        {"height only", photo, Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 0}, {"height", 150}}}},
         CGSize{200, 150}},
        {"height 500: a single-precision ratio, truncated", photo,
         Dictionary{{"format", "png"}, {"size", Dictionary{{"height", 500}}}}, CGSize{666, 500}},
        {"enlarging", photo, Dictionary{{"format", "png"}, {"size", Dictionary{{"height", 1500}}}}, CGSize{2000, 1500}},
        {"square to 700 gives 700 x 699", pictures::greyPNG(1000, 1000),
         Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 700}}}}, CGSize{700, 699}},
        {"a negative width falls to the height", photo,
         Dictionary{{"format", "png"}, {"size", Dictionary{{"width", -5}, {"height", 75}}}}, CGSize{100, 75}},
        {"zero size", photo, Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 0}, {"height", 0}}}},
         std::nullopt},
        {"no size at all", photo, Dictionary{{"format", "png"}}, std::nullopt},
        {"a result with a zero side", pictures::greyPNG(1000, 2),
         Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 100}}}}, std::nullopt},
        {"\"JPG\"", photo, Dictionary{{"format", "JPG"}, {"size", Dictionary{{"width", 400}}}}, std::nullopt,
         "invalid parameter: format"},
        {"\"jpeg\"", photo, Dictionary{{"format", "jpeg"}, {"size", Dictionary{{"width", 400}}}}, std::nullopt,
         "invalid parameter: format"},
        {"no format", photo, Dictionary{{"size", Dictionary{{"width", 400}}}}, std::nullopt,
         "invalid parameter: format"},
        {"not an image", "just some text", Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 10}}}},
         std::nullopt},
        {"a damaged image", photo.substr(0, photo.size() / 2),
         Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 10}}}}, std::nullopt},
        {"a source side over 16384", pictures::claimedPNG(16385, 1),
         Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 10}}}}, std::nullopt},
        {"a source over 100 million pixels", pictures::claimedPNG(10001, 10000),
         Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 10}}}}, std::nullopt},
        {"a result side over 16384", pictures::greyPNG(4, 3),
         Dictionary{{"format", "png"}, {"size", Dictionary{{"height", 20000}}}}, std::nullopt},
        {"a result over 100 million pixels", pictures::greyPNG(10, 10),
         Dictionary{{"format", "png"}, {"size", Dictionary{{"width", 12000}}}}, std::nullopt},
    };
    // Every row reuses the same path, so the source is rewritten before each call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(documents() / "pictures/photo.img", c.source);
        Dictionary parameters = c.parameters;
        // The path is relative to the documents folder; it is added here so the rows hold only the
        // parameters that vary.
        parameters["filenameWithPath"] = "pictures/photo.img";
        auto answers = call("resizeImage", parameters);
        // A call must answer exactly once, on success or failure.
        ASSERT_EQ(answers.size(), 1u);
        std::string written = readFile(documents() / "pictures/photo.img");
        if (c.result) {
            EXPECT_EQ(callbackOf(answers[0]), "ok") << writeJSON(answers[0]);
            EXPECT_EQ(parameter(answers[0], "fileURL"), fileURL(documents() / "pictures/photo.img"));
            auto image = UIImage::imageWithData(written);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelSize(), *c.result);
            // The expected encoding comes from the row's own format: "jpg" must produce the JPEG
            // prefix, and every other successful row the PNG one.
            std::string format = stringAtKeyPath(c.parameters, "format", "");
            EXPECT_TRUE(format == "jpg" ? isJPEG(written) : isPNG(written));
        } else {
            EXPECT_EQ(callbackOf(answers[0]), "bad");
            EXPECT_FALSE(parameter(answers[0], "errorDescription").empty());
            if (c.failure) {
                EXPECT_EQ(parameter(answers[0], "errorDescription"), c.failure);
            }
            // A refused resize must neither replace nor truncate the source file.
            EXPECT_EQ(written, c.source) << "nothing written";
        }
        // Whatever the outcome, no dot-named entry may remain anywhere under documents.
        EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
    }
}

// First, resizeImage itself converts a 40 x 20 PNG to a JPEG in place; width 40 keeps the scale at
// 1. That JPEG is then tagged with an orientation and resized again from a second file.
TEST_F(FileCallsTest, ResizeTurnsAnEXIFRotatedJPEGUprightFirst) {
    // A 40 x 20 JPEG made through the family itself, then marked "turn 90 degrees clockwise".
    writeFile(documents() / "wide.png", pictures::greyPNG(40, 20));
    ASSERT_EQ(callbackOf(call("resizeImage", Dictionary{{"filenameWithPath", "wide.png"}, {"format", "jpg"},
                                                        {"compression", 0.9}, {"size", Dictionary{{"width", 40}}}})[0]),
              "ok");
    std::string jpeg = readFile(documents() / "wide.png");
    ASSERT_TRUE(isJPEG(jpeg));
    writeFile(documents() / "rotated.jpg", pictures::withOrientation(jpeg, 6));

    auto answers = call("resizeImage", Dictionary{{"filenameWithPath", "rotated.jpg"}, {"format", "png"},
                                                  {"size", Dictionary{{"width", 10}}}});
    ASSERT_EQ(callbackOf(answers[0]), "ok");
    // Upright it is 20 x 40, so width 10 gives height 20 (unturned it would be 10 x 5).
    EXPECT_EQ(UIImage::imageWithContentsOfFile((documents() / "rotated.jpg").string())->pixelSize(), (CGSize{10, 20}));
}

// A JPEG made by resizeImage is damaged in three ways. Stray bytes before the scan must still
// decode, with a logged warning. A truncated file or a broken scan must be refused.
TEST_F(FileCallsTest, WhatTheDecoderDecodesIsResizedAndWhatItCannotIsRefused) {
    writeFile(documents() / "source.png", pictures::greyPNG(40, 20));
    ASSERT_EQ(callbackOf(call("resizeImage", Dictionary{{"filenameWithPath", "source.png"}, {"format", "jpg"},
                                                        {"compression", 0.9}, {"size", Dictionary{{"width", 40}}}})[0]),
              "ok");
    const std::string jpeg = readFile(documents() / "source.png");
    ASSERT_TRUE(isJPEG(jpeg));
    struct Case {
        const char* what;
        std::string bytes;
        bool decoded;
    } cases[] = {
        {"stray bytes before a marker", pictures::withStrayBytesBeforeTheScan(jpeg), true},
        {"cut short", jpeg.substr(0, jpeg.size() - 40), false},
        {"a broken scan", pictures::withABreakInTheScan(jpeg), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards that each helper really altered the bytes; otherwise a "decoded" row would only
        // be testing the intact JPEG.
        ASSERT_NE(c.bytes, jpeg);
        writeFile(documents() / "photo.jpg", c.bytes);
        auto answers = call("resizeImage", Dictionary{{"filenameWithPath", "photo.jpg"}, {"format", "png"},
                                                      {"size", Dictionary{{"width", 10}}}});
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(callbackOf(answers[0]), c.decoded ? "ok" : "bad") << writeJSON(answers[0]);
        if (c.decoded) {
            // 40 x 20 resized to width 10 gives scale 0.25, so the result is 10 x 5.
            EXPECT_EQ(UIImage::imageWithContentsOfFile((documents() / "photo.jpg").string())->pixelSize(),
                      (CGSize{10, 5}));
            // The decoder's warning is told, not swallowed.
            EXPECT_TRUE(log->contains("Image decoded past the decoder's warnings: "));
        } else {
            // The refused input must still hold exactly the damaged bytes that were written.
            EXPECT_EQ(readFile(documents() / "photo.jpg"), c.bytes) << "nothing written";
        }
        // The toolkit's pictures (the splash, the preview) decode by the same rule.
        auto picture = UIImage::decodedImageWithData(c.bytes);
        // decodedImageWithData must return null exactly when resizeImage refuses the same bytes.
        // Without a resize, the accepted picture keeps its full 40 x 20 and logs its own "Picture"
        // warning.
        EXPECT_EQ(picture != nullptr, c.decoded);
        if (picture) {
            EXPECT_EQ(picture->pixelSize(), (CGSize{40, 20}));
            EXPECT_TRUE(log->contains("Picture decoded past the decoder's warnings: "));
        }
    }
}

// An 8 x 4 source at width 4 is scaled by 0.5, giving 4 x 2. The 16-bit value 32768 maps to about
// 127.5 when divided by 257, or 128 when shifted right by 8; both are within 1 of 128, while
// clipping would give 255.
TEST_F(FileCallsTest, ASixteenBitImageKeepsItsTones) {
    // Mid grey in 16 bits is 0x8000: in 8 bits it is 128, not clipped to white.
    writeFile(documents() / "deep.png", pictures::grey16PNG(8, 4, 0x8000));
    auto answers = call("resizeImage", Dictionary{{"filenameWithPath", "deep.png"}, {"format", "png"},
                                                  {"size", Dictionary{{"width", 4}}}});
    ASSERT_EQ(callbackOf(answers[0]), "ok") << writeJSON(answers[0]);
    auto image = UIImage::decodedImageWithContentsOfFile((documents() / "deep.png").string());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), (CGSize{4, 2}));
    // Without this guard, an empty pixel buffer would pass the loop below with no checks at all.
    ASSERT_FALSE(image->pixels().empty());
    for (unsigned char sample : image->pixels()) EXPECT_NEAR(int(sample), 128, 1);
}

TEST_F(FileCallsTest, ACMYKPhotoKeepsItsColoursInEitherFormat) {
    // A red photo stored as CMYK, as print workflows save them: read as RGBA it
    // came out black (JPEG) or a transparent cyan (PNG), over the original.
    struct Case {
        // The four rows cross profile presence with output format. Each must come back as
        // three-band sRGB close to (200, 30, 30), within 30 per band, and fully opaque.
        bool withProfile;
        const char* format;
    } cases[] = {{true, "jpg"}, {true, "png"}, {false, "jpg"}, {false, "png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.withProfile ? ", with its colour profile" : ", without a profile"));
        std::string photo = pictures::cmykJPEG(40, 20, 200, 30, 30, c.withProfile);
        ASSERT_FALSE(photo.empty());
        // Confirms the helper embedded the profile marker only when asked, so the "without" rows
        // really carry no profile.
        EXPECT_EQ(photo.find("ICC_PROFILE") != std::string::npos, c.withProfile);
        writeFile(documents() / "red.jpg", photo);
        auto answers = call("resizeImage", Dictionary{{"filenameWithPath", "red.jpg"}, {"format", c.format},
                                                      {"compression", 0.9}, {"size", Dictionary{{"width", 10}}}});
        ASSERT_EQ(callbackOf(answers.at(0)), "ok") << writeJSON(answers[0]);
        std::string written = readFile(documents() / "red.jpg");
        EXPECT_TRUE(std::string(c.format) == "jpg" ? isJPEG(written) : isPNG(written));
        // The pixel at (5, 2) lies well inside the 10 x 5 result.
        auto pixel = pictures::pixelAt(written, 5, 2);
        EXPECT_EQ(pixel.bands, 3) << "sRGB, no alpha band";
        EXPECT_NEAR(pixel.red, 200, 30);
        EXPECT_NEAR(pixel.green, 30, 30);
        EXPECT_NEAR(pixel.blue, 30, 30);
        EXPECT_EQ(pixel.alpha, 255);
    }
}

TEST_F(FileCallsTest, ANameWithBracketsIsJustAName) {
    // The image library reads "[...]" after a file name as options; a page's name is only a name.
    writeFile(documents() / "odd [page=2] name.png", pictures::greyPNG(40, 20));
    auto answers = call("resizeImage", Dictionary{{"filenameWithPath", "odd [page=2] name.png"}, {"format", "png"},
                                                  {"size", Dictionary{{"width", 20}}}});
    ASSERT_EQ(callbackOf(answers[0]), "ok") << writeJSON(answers[0]);
    // 40 x 20 at width 20 gives 20 x 10. Reading the same bracketed name back shows the suffix was
    // neither stripped nor parsed.
    EXPECT_EQ(UIImage::imageWithContentsOfFile((documents() / "odd [page=2] name.png").string())->pixelSize(),
              (CGSize{20, 10}));
}

// The same 300 x 200 source is encoded at width 300 (scale 1) with compression 0, 0.5 and 1. File
// sizes must strictly grow, so a higher fraction means higher quality and a larger file.
TEST_F(FileCallsTest, JPEGQualityFollowsTheCompressionFraction) {
    const auto photo = pictures::greyPNG(300, 200);
    std::vector<size_t> sizes;
    for (double compression : {0.0, 0.5, 1.0}) {
        writeFile(documents() / "q.png", photo);
        Dictionary parameters{{"filenameWithPath", "q.png"}, {"format", "jpg"}, {"size", Dictionary{{"width", 300}}}};
        parameters["compression"] = compression;
        ASSERT_EQ(callbackOf(call("resizeImage", parameters)[0]), "ok");
        sizes.push_back(readFile(documents() / "q.png").size());
    }
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    struct Case {
        double fraction;
        int quality;
    } cases[] = {{0.0, 1}, {-3, 1}, {0.004, 1}, {0.1, 10}, {0.5, 50}, {0.755, 76}, {1.0, 100}, {7, 100}};
    for (const auto& c : cases) EXPECT_EQ(ImageService::jpegQuality(c.fraction), c.quality) << c.fraction;
}

TEST_F(FileCallsTest, ScaleImageIsNotOfferedAndWritesNothing) {
    writeFile(documents() / "s.png", pictures::greyPNG(20, 10));
    // scaleImage must be refused with an error description.
    auto answers = call("scaleImage", Dictionary{{"filenameWithPath", "s.png"}, {"format", "png"}, {"scaleFactor", 0.5}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(callbackOf(answers[0]), "bad");
    EXPECT_FALSE(parameter(answers[0], "errorDescription").empty());
    // Comparing against freshly generated bytes relies on greyPNG producing the same bytes each
    // time.
    EXPECT_EQ(readFile(documents() / "s.png"), pictures::greyPNG(20, 10));
}

// --- paths ------------------------------------------------------------------------------------------

// Documents hold "out", a link to a folder outside, and "Application", the
// stand-alone package's link to the packaged application.
class FilePathsTest : public FileCallsTest {
protected:
    // Builds a folder outside documents holding one file, a Bundle.app folder, and two links in
    // documents pointing at them. The home file "x" is where "../x" from documents would resolve,
    // so any escape upward is detectable.
    void SetUp() override {
        FileCallsTest::SetUp();
        // write returns the written file's path, and parent_path turns it into the folder.
        outside = home->write("outside/x.txt", "outside").parent_path();
        packaged = home->write("Bundle.app/index.html", "packaged").parent_path();
        fs::create_directory_symlink(outside, documents() / "out");
        fs::create_directory_symlink(packaged, documents() / "Application");
        home->write("x", "home file");
    }
    // Each target must still hold only its one original file with its original content, and the
    // home file must be unchanged. Any write through a link or above documents would break this.
    void expectOutsideUntouched() {
        EXPECT_EQ(readFile(outside / "x.txt"), "outside");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        EXPECT_EQ(readFile(packaged / "index.html"), "packaged");
        EXPECT_EQ(std::distance(fs::directory_iterator(packaged), fs::directory_iterator()), 1);
        EXPECT_EQ(readFile(home->path() / "x"), "home file");
    }
    fs::path outside;
    fs::path packaged;
};

struct PathCase {
    std::string path;
    // Where it lands, under the documents folder; none: refused.
    std::optional<std::string> lands;
};

TEST_F(FilePathsTest, WriteFile) {
    // A leading "/" is read relative to documents, so "/a.txt" lands at a.txt. Paths climbing out
    // with "..", the empty path, "." and "/", and anything through either link are refused, even
    // new nested files. A 255-byte name must be accepted.
    const PathCase cases[] = {
        {"a/b.txt", "a/b.txt"}, {"/a.txt", "a.txt"}, {"../x", std::nullopt}, {"a/../../x", std::nullopt},
        {"", std::nullopt}, {".", std::nullopt}, {"/", std::nullopt}, {"out/x.txt", std::nullopt},
        {"out/new/deeper.txt", std::nullopt}, {"Application/index.html", std::nullopt},
        {"Application/new.txt", std::nullopt},
        // The temporary file's name leaves room for the longest name there is.
        {std::string(255, 'n'), std::string(255, 'n')},
    };
    for (const auto& c : cases) {
        const std::string& path = c.path;
        // The long-name row gets a short trace label instead of 255 letters.
        SCOPED_TRACE(path.size() > 40 ? "a 255-byte name" : path);
        // The contents include a non-ASCII character, so the bytes on disk must equal the
        // literal's encoding exactly.
        auto answers = call("writeFile", Dictionary{{"filenameWithPath", path}, {"contents", "written ✓"}});
        ASSERT_EQ(answers.size(), 1u);
        if (c.lands) {
            EXPECT_EQ(callbackOf(answers[0]), "ok") << writeJSON(answers[0]);
            EXPECT_EQ(parameter(answers[0], "fileURL"), fileURL(documents() / *c.lands));
            EXPECT_EQ(readFile(documents() / *c.lands), "written ✓");
        } else {
            EXPECT_EQ(callbackOf(answers[0]), "bad");
            EXPECT_FALSE(parameter(answers[0], "errorDescription").empty());
        }
        // Checked after accepted rows too, not only refused ones.
        expectOutsideUntouched();
        EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
    }
}

TEST_F(FilePathsTest, WriteFileWithoutTextContentsFails) {
    // A missing, numeric or null "contents" must each be refused.
    for (Dictionary parameters : {Dictionary{{"filenameWithPath", "a.txt"}},
                                  Dictionary{{"filenameWithPath", "a.txt"}, {"contents", 42}},
                                  Dictionary{{"filenameWithPath", "a.txt"}, {"contents", nullptr}}}) {
        auto answers = call("writeFile", parameters);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(callbackOf(answers[0]), "bad");
        // A refused write must not leave even an empty file.
        EXPECT_FALSE(fs::exists(documents() / "a.txt"));
    }
}

TEST_F(FilePathsTest, RemoveFileOrDirectory) {
    const PathCase cases[] = {
        {"a/b.txt", "a/b.txt"}, {"/a.txt", "a.txt"}, {"../x", std::nullopt}, {"a/../../x", std::nullopt},
        {"", std::nullopt}, {".", std::nullopt}, {"/", std::nullopt}, {"out/x.txt", std::nullopt},
        {"Application/index.html", std::nullopt},
        // The links themselves go; what they point at stays.
        {"out", "out"}, {"Application", "Application"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Both files are recreated every row because an accepted row removes one of them.
        home->write("Documents/a/b.txt", "b");
        home->write("Documents/a.txt", "a");
        auto answers = call("removeFileOrDirectory", Dictionary{{"path", c.path}});
        ASSERT_EQ(answers.size(), 1u);
        if (c.lands) {
            EXPECT_EQ(callbackOf(answers[0]), "ok");
            // Success answers with an empty parameter dictionary.
            EXPECT_EQ(answers[0].at("parameters"), Value(Dictionary{}));
            // symlink_status checks the link itself rather than its target, so the removed "out"
            // and "Application" links count as gone even though their targets still exist.
            EXPECT_FALSE(fs::exists(fs::symlink_status(documents() / *c.lands)));
        } else {
            EXPECT_EQ(callbackOf(answers[0]), "bad");
            EXPECT_FALSE(parameter(answers[0], "errorDescription").empty());
        }
        // The documents folder itself must survive every row, including "", "." and "/".
        EXPECT_TRUE(fs::is_directory(documents()));
        expectOutsideUntouched();
    }
    // Removing a path that does not exist is answered "bad".
    auto missing = call("removeFileOrDirectory", Dictionary{{"path", "never/there"}});
    EXPECT_EQ(callbackOf(missing[0]), "bad");
}

// Unlike the other calls, "", "." and "/" are accepted here and mean the documents folder itself.
// Destinations through either link are refused, and so are archives reached from outside
// documents.
TEST_F(FilePathsTest, Unzip) {
    makeZip(documents() / "pack.zip", {{"x.txt", "from the archive"}, {"sub/y.txt", "y"}});
    const PathCase cases[] = {
        {"a/b", "a/b"}, {"/a", "a"}, {"../x", std::nullopt}, {"a/../../x", std::nullopt},
        // The documents folder itself is a destination.
        {"", ""}, {".", ""}, {"/", ""},
        {"out", std::nullopt}, {"out/inner", std::nullopt}, {"Application", std::nullopt},
        {"Application/www", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto answers = call("unzip", Dictionary{{"filenameWithPath", "pack.zip"}, {"path", c.path}});
        ASSERT_EQ(answers.size(), 1u);
        if (c.lands) {
            EXPECT_EQ(callbackOf(answers[0]), "ok") << writeJSON(answers[0]);
            fs::path folder = documents() / *c.lands;
            // The root case expects the URL of documents() itself, since documents() / "" would
            // add a trailing separator.
            EXPECT_EQ(parameter(answers[0], "pathURL"), fileURL(c.lands->empty() ? documents() : folder));
            EXPECT_EQ(readFile(folder / "x.txt"), "from the archive");
            EXPECT_EQ(readFile(folder / "sub/y.txt"), "y");
        } else {
            EXPECT_EQ(callbackOf(answers[0]), "bad");
            EXPECT_FALSE(parameter(answers[0], "errorDescription").empty());
        }
        expectOutsideUntouched();
        EXPECT_THAT(hiddenEntries(documents()), ::testing::IsEmpty());
        // The home folder is checked as well, because a ".." destination that was not refused
        // would land there.
        EXPECT_THAT(hiddenEntries(home->path()), ::testing::IsEmpty());
    }
    makeZip(outside / "far.zip", {{"x.txt", "far"}});
    // One archive is reached through the link and the other by climbing from documents into the
    // same outside folder; both must be refused.
    for (const char* archive : {"out/far.zip", "../outside/far.zip"}) {
        auto answers = call("unzip", Dictionary{{"filenameWithPath", archive}, {"path", "far"}});
        EXPECT_EQ(callbackOf(answers[0]), "bad") << archive;
    }
    // Neither refused archive may have extracted anything into documents.
    EXPECT_FALSE(fs::exists(documents() / "far/x.txt"));
}

// With no download running, cancelAllDownloads still answers "ok", with an empty parameter
// dictionary.
TEST_F(FileCallsTest, CancelAllDownloadsWithNoneRunningAnswersAnEmptySuccess) {
    auto answers = call("cancelAllDownloads");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(callbackOf(answers[0]), "ok");
    EXPECT_EQ(answers[0].at("parameters"), Value(Dictionary{}));
}

}  // namespace
}  // namespace kestrane::test
