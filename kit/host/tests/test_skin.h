// A small skin for the end-to-end suites, packed by the test itself: "Main.xml" and one
// picture (a solid blue button face) in a zip archive.
#pragma once

#include <cstdint>
#include <string>

#include "kit/host/canvas/cairo_draw.h"
#include "kit/host/canvas/cairo_png.h"
#include "kit/tests/zip_writer.h"

namespace kyt::kit::host::testing {

// Must equal the bkcolor of the title band in the XML below, which the shot test compares with
// drawn pixels.
constexpr uint32_t kTitleBlue = 0xFF2684F0;
// The face of common/btn.png. The XML repeats the value as the selected row's colour, in its own
// notation.
constexpr uint32_t kButtonBlue = 0xFF0050C8;

// The bands are 40 and 160 high and fill the 200 of the window. A pos holds left, top, right,
// bottom within its band, so CountBtn's 10,10,90,40 is reported as 10, 50 with size 80 by 30. The
// end-to-end suite spells out such places, names, states and texts, so a change here has to be
// made there too. TaskList is 40 high with rows of 10, which leaves room for four.
inline const char* TestSkinXml() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="320,200" caption="0,0,0,40">
  <Font id="0" name="微软雅黑" size="14" default="true" />
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="40" bkcolor="#FF2684F0">
      <Label name="TitleLab" float="true" pos="10,10,200,30" text="测试窗口" textcolor="#FFFFFFFF" />
    </HorizontalLayout>
    <HorizontalLayout height="160">
      <Button name="CountBtn" float="true" pos="10,10,90,40" text="计数" normalimage="common/btn.png" />
      <Label name="CountLab" float="true" pos="100,10,200,40" text="点击 0" />
      <Edit name="NameEd" float="true" pos="10,50,150,80" />
      <Label name="EchoLab" float="true" pos="160,50,310,80" />
      <Edit name="ReadOnlyEd" float="true" pos="10,90,150,120" text="只读" readonly="true" />
      <Option name="PickOpt" float="true" pos="160,90,260,120" text="选项" selected="true" />
      <Button name="WorkBtn" float="true" pos="10,125,90,155" text="工作" />
      <Label name="WorkLab" float="true" pos="100,125,200,155" />
      <Button name="OffBtn" float="true" pos="210,125,300,155" text="禁用" enabled="false" />
      <Button name="HiddenBtn" float="true" pos="0,0,10,10" visible="false" />
      <List name="TaskList" float="true" pos="205,2,315,42" rowheight="10" columns="20"
            font="0" itemselectedbkcolor="#FF0050C8" />
      <Label name="SelLab" float="true" pos="205,43,315,49" />
      <List name="OffList" float="true" pos="265,90,315,120" rowheight="10" enabled="false" />
    </HorizontalLayout>
  </VerticalLayout>
</Window>
)";
}

inline std::string SolidPng(int width, int height, uint32_t argb) {
    SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(picture.get());
    FillBox(cr, {0, 0, width, height}, argb);
    // Drops the context's own reference to the surface; the picture pointer still holds one for
    // the encoding.
    cairo_destroy(cr);
    return EncodePng(picture.get());
}

// A pixel of an ARGB32 image, as 0xAARRGGBB.
inline uint32_t PixelAt(cairo_surface_t* image, int x, int y) {
    // Pending drawing must reach memory before the pixels are read. Rows are a stride apart, not
    // width * 4. The coordinates are not checked, so they must lie inside the image, and colours
    // are premultiplied by alpha, so only opaque ones read back as they were given.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(image) +
                                              x * 4);
}

// "Main.xml" deflated, the picture stored, as the product's skins are packed.
inline std::string TestSkinZip() {
    // The entry name must match the normalimage of CountBtn, and the picture is 80 by 30 like the
    // button, so it is drawn unscaled.
    return kit::testing::WriteZip(
        {{"Main.xml", TestSkinXml(), true}, {"common/btn.png", SolidPng(80, 30, kButtonBlue)}});
}

}  // namespace kyt::kit::host::testing
