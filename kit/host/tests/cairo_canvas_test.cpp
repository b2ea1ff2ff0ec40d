// The host canvas's drawing on a real image surface, read back pixel by pixel.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>

#include "kit/host/canvas/cairo_draw.h"
#include "kit/host/canvas/cairo_png.h"
#include "kit/host/canvas/font_map.h"

namespace kyt::kit::host {
namespace {

class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 60));
        cr_ = cairo_create(image_.get());
        FillBox(cr_, {0, 0, 120, 60}, 0xFFFFFFFF);
    }
    void TearDown() override { cairo_destroy(cr_); }

    uint32_t Pixel(int x, int y) {
        cairo_surface_flush(image_.get());
        const unsigned char* data = cairo_image_surface_get_data(image_.get());
        const int stride = cairo_image_surface_get_stride(image_.get());
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    }

    // How many pixels of the box are not white.
    int Inked(const Box& box) {
        int count = 0;
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x) {
                count += Pixel(x, y) != 0xFFFFFFFF ? 1 : 0;
            }
        }
        return count;
    }

    SurfacePtr image_;
    cairo_t* cr_ = nullptr;
};

// A 2x1 picture, red then blue, made by cairo itself.
std::string TwoPixelPng() {
    SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1));
    cairo_t* cr = cairo_create(picture.get());
    FillBox(cr, {0, 0, 1, 1}, 0xFFFF0000);
    FillBox(cr, {1, 0, 1, 1}, 0xFF0000FF);
    cairo_destroy(cr);
    return EncodePng(picture.get());
}

TEST_F(CanvasTest, FillsWithTheSkinsColour) {
    FillBox(cr_, {10, 10, 5, 5}, 0xFF1E90FF);
    EXPECT_EQ(Pixel(12, 12), 0xFF1E90FFu);
    EXPECT_EQ(Pixel(15, 12), 0xFFFFFFFFu);
}

TEST_F(CanvasTest, PicturesDecodeFromMemoryAndScaleIntoTheTarget) {
    SurfacePtr picture = DecodePng(TwoPixelPng());
    ASSERT_TRUE(picture);
    DrawPicture(cr_, picture.get(), {}, {20, 0, 40, 20});
    EXPECT_EQ(Pixel(25, 10), 0xFFFF0000u);                           // left half red
    EXPECT_EQ(Pixel(55, 10), 0xFF0000FFu);                           // right half blue
    EXPECT_EQ(Pixel(61, 10), 0xFFFFFFFFu);                           // nothing past the target
    DrawPicture(cr_, picture.get(), {1, 0, 1, 1}, {0, 30, 10, 10});  // the blue pixel alone
    EXPECT_EQ(Pixel(1, 31), 0xFF0000FFu);
    EXPECT_EQ(Pixel(8, 38), 0xFF0000FFu);
}

TEST_F(CanvasTest, BytesThatAreNoPlausiblePngAreRefused) {
    std::string png = TwoPixelPng();
    EXPECT_FALSE(DecodePng(""));
    EXPECT_FALSE(DecodePng(png.substr(0, 30)));  // cut inside its data
    std::string huge = png;
    huge[16] = 0x7F;  // a width of two billion pixels in the header
    EXPECT_FALSE(DecodePng(huge));
    std::string signature = png;
    signature[1] = 'X';
    EXPECT_FALSE(DecodePng(signature));
}

TEST_F(CanvasTest, TextStaysInsideItsBoxAndAligns) {
    TextStyle style;
    style.face = "微软雅黑";
    style.pixelSize = 16;
    style.horizontal = TextAlign::kEnd;
    DrawTextBox(cr_, "剩余空间", {0, 0, 120, 30}, style);
    EXPECT_GT(Inked({60, 0, 60, 30}), 20);  // right-aligned text on the right half
    EXPECT_EQ(Inked({0, 0, 40, 30}), 0);
    EXPECT_EQ(Inked({0, 30, 120, 30}), 0);  // and nothing below its box
    const Box size = MeasureTextLine(cr_, "剩余空间", style);
    EXPECT_GT(size.width, 4 * 12);  // four CJK characters of about 16 px each
    EXPECT_LT(size.width, 4 * 20);
}

TEST(HostFonts, SkinFacesMapToAnInstalledCjkFace) {
    EXPECT_EQ(HostFontFamilies("微软雅黑").rfind("WenQuanYi Micro Hei,", 0), 0u);
    EXPECT_EQ(HostFontFamilies("microsoft yahei"), HostFontFamilies("微软雅黑"));
    EXPECT_EQ(HostFontFamilies("DejaVu Sans").rfind("DejaVu Sans,WenQuanYi", 0), 0u);
    // What fontconfig really picks for the skin's face.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* wanted =
        pango_font_description_from_string((HostFontFamilies("微软雅黑") + " 12").c_str());
    PangoFont* font = pango_font_map_load_font(map, context, wanted);
    ASSERT_NE(font, nullptr);
    PangoFontDescription* got = pango_font_describe(font);
    EXPECT_STREQ(pango_font_description_get_family(got), "WenQuanYi Micro Hei");
    pango_font_description_free(got);
    g_object_unref(font);
    pango_font_description_free(wanted);
    g_object_unref(context);
}

}  // namespace
}  // namespace kyt::kit::host
