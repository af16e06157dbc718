/*
 * Checks the canvas by drawing on small images and reading single pixels back. Creation can fail
 * and returns a Result, so the tests assert it before using the canvas. Shapes, clipping, text,
 * pixel images, PNG output and moving are covered, with sample points chosen close to an edge
 * where an error of position or size would show.
 */
#include "drawing/canvas.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "support/temp_dir.h"

namespace kuvo3::drawing {
namespace {

// One step of an 8-bit channel, the rounding that storing a colour in a pixel can cost.
constexpr double kChannelTolerance = 1.0 / 255.0;

void ExpectColour(const Colour& expected, const Colour& actual) {
    EXPECT_NEAR(expected.red, actual.red, kChannelTolerance);
    EXPECT_NEAR(expected.green, actual.green, kChannelTolerance);
    EXPECT_NEAR(expected.blue, actual.blue, kChannelTolerance);
    EXPECT_NEAR(expected.alpha, actual.alpha, kChannelTolerance);
}

TEST(Canvas, RejectsSizesThatCannotBeDrawn) {
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 5}, {20000, 10}}) {
        const Result<Canvas> canvas = Canvas::Create(w, h);
        ASSERT_FALSE(canvas.ok()) << w << " x " << h;
        // The refusal has to name the requested size, so that the user can see which number is at
        // fault.
        EXPECT_NE(canvas.error().find(std::to_string(w) + " x " + std::to_string(h)), std::string::npos);
    }
}

TEST(Canvas, StartsFilledWithTheBackgroundAndFillsRectangles) {
    Result<Canvas> canvas = Canvas::Create(20, 10, kWhite);
    ASSERT_TRUE(canvas.ok());
    EXPECT_EQ(canvas->width(), 20);
    EXPECT_EQ(canvas->height(), 10);
    ExpectColour(kWhite, canvas->PixelAt(0, 0));
    canvas->FillRect(Rect{5, 2, 5, 5}, kRed);
    // The rectangle covers x from 5 up to but not including 10: pixel 7 is inside, while 4 and 10
    // are the nearest pixels outside it.
    ExpectColour(kRed, canvas->PixelAt(7, 4));
    ExpectColour(kWhite, canvas->PixelAt(4, 4));
    ExpectColour(kWhite, canvas->PixelAt(10, 4));
    // Reading outside the canvas gives transparent, which cannot be confused with the white
    // background.
    ExpectColour(kTransparent, canvas->PixelAt(20, 0));
    ExpectColour(kTransparent, canvas->PixelAt(-1, 0));
}

TEST(Canvas, ClipLimitsDrawingUntilReset) {
    Result<Canvas> canvas = Canvas::Create(10, 10, kWhite);
    ASSERT_TRUE(canvas.ok());
    canvas->ClipTo(Rect{0, 0, 5, 10});
    canvas->FillRect(Rect{0, 0, 10, 10}, kBlue);
    ExpectColour(kBlue, canvas->PixelAt(2, 2));
    ExpectColour(kWhite, canvas->PixelAt(7, 2));
    canvas->ResetClip();
    // Filling the same area again shows that the clip is gone: the pixel at x = 7, held back
    // before, now takes the colour.
    canvas->FillRect(Rect{0, 0, 10, 10}, kRed);
    ExpectColour(kRed, canvas->PixelAt(7, 2));
}

TEST(Canvas, LinesMarkersAndTextLeaveInk) {
    Result<Canvas> canvas = Canvas::Create(60, 40, kWhite);
    ASSERT_TRUE(canvas.ok());
    // A line of width 1 centred on y = 20.5 covers exactly pixel row 20. Centred on 20 it would
    // straddle rows 19 and 20, and neither would be fully black.
    canvas->Line({0, 20.5}, {60, 20.5}, LineStyle{kBlack, 1.0, {}});
    ExpectColour(kBlack, canvas->PixelAt(30, 20));
    ExpectColour(kWhite, canvas->PixelAt(30, 18));
    // The size 6 is the full side of the square, so it reaches from 7 to 13 and leaves x = 15
    // white. The outline has width 0 and must not colour anything.
    canvas->Marker({10, 10}, MarkerStyle{MarkerShape::Square, 6.0, kRed, kBlack, 0.0});
    ExpectColour(kRed, canvas->PixelAt(10, 10));
    ExpectColour(kWhite, canvas->PixelAt(15, 10));

    const TextStyle style{14.0, kBlack, false, HorizontalAlign::Left, VerticalAlign::Top, 0.0};
    const Size size = canvas->MeasureText("Vol", style);
    EXPECT_GT(size.width, 10.0);
    EXPECT_GT(size.height, 10.0);
    EXPECT_LT(canvas->MeasureText("V", style).width, size.width);
    canvas->Text({30, 24}, "Vol", style);
    bool inked = false;
    // The exact shape of the letters depends on the font, so the loop looks for one dark pixel
    // anywhere right of and below the text's top left corner.
    for (int y = 24; y < 40 && !inked; ++y) {
        for (int x = 30; x < 60 && !inked; ++x) inked = canvas->PixelAt(x, y).red < 0.5;
    }
    EXPECT_TRUE(inked);
}

TEST(Canvas, DrawsPixelImagesScaledWithoutSmoothing) {
    Result<Canvas> canvas = Canvas::Create(8, 8, kWhite);
    ASSERT_TRUE(canvas.ok());
    // Two pixels stretched over 8 columns get 4 columns each, so the colour changes between x = 3
    // and x = 4. Smoothing would blend red and blue there.
    const PixelImage image{2, 1, {ToPremultipliedArgb(kRed), ToPremultipliedArgb(kBlue)}};
    canvas->DrawImage(image, Rect{0, 0, 8, 4});
    ExpectColour(kRed, canvas->PixelAt(3, 1));
    ExpectColour(kBlue, canvas->PixelAt(4, 1));
    ExpectColour(kWhite, canvas->PixelAt(4, 5));
    // A 3 x 3 image needs nine pixels and this one carries one.
    const PixelImage wrong_size{3, 3, {0u}};
    canvas->DrawImage(wrong_size, Rect{0, 0, 8, 8});  // ignored, not read out of bounds
    ExpectColour(kWhite, canvas->PixelAt(4, 5));
}

TEST(Canvas, WritesPngFilesAndReportsFailures) {
    testing::TempDir dir;
    Result<Canvas> canvas = Canvas::Create(4, 3, kRed);
    ASSERT_TRUE(canvas.ok());
    const Result<std::string> png = canvas->EncodePng();
    ASSERT_TRUE(png.ok());
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The width starts at byte 16: 8 bytes of signature, 4 of chunk length and 4 of chunk type
    // come before it. The explicit length 8 is needed because the literal starts with a zero byte,
    // which would otherwise end the string.
    EXPECT_EQ(png->substr(16, 8), std::string("\0\0\0\x04\0\0\0\x03", 8));  // IHDR width and height

    const Result<std::size_t> written = canvas->WritePng(dir / "red.png");
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, png->size());
    EXPECT_EQ(ReadWholeFile(dir / "red.png"), *png);

    const Result<std::size_t> failed = canvas->WritePng(dir / "no-such-folder" / "red.png");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("no-such-folder"), std::string::npos);
}

TEST(Canvas, MovingKeepsThePicture) {
    Result<Canvas> made = Canvas::Create(5, 5, kBlue);
    ASSERT_TRUE(made.ok());
    Canvas moved = std::move(made).value();
    ExpectColour(kBlue, moved.PixelAt(2, 2));
    Result<Canvas> other = Canvas::Create(2, 2, kRed);
    ASSERT_TRUE(other.ok());
    // Move assignment lands on a canvas that already holds a picture, so the old one has to be
    // replaced together with its size.
    moved = std::move(other).value();
    EXPECT_EQ(moved.width(), 2);
    ExpectColour(kRed, moved.PixelAt(1, 1));
}

}  // namespace
}  // namespace kuvo3::drawing
