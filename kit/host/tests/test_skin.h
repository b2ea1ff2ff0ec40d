// A small skin for the end-to-end suites, packed by the test itself: "Main.xml" and one
// picture (a solid blue button face) in a stored zip archive.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/host/canvas/cairo_draw.h"
#include "kit/host/canvas/cairo_png.h"

namespace kyt::kit::host::testing {

constexpr uint32_t kTitleBlue = 0xFF2684F0;
constexpr uint32_t kButtonBlue = 0xFF0050C8;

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
    </HorizontalLayout>
  </VerticalLayout>
</Window>
)";
}

inline std::string SolidPng(int width, int height, uint32_t argb) {
    SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(picture.get());
    FillBox(cr, {0, 0, width, height}, argb);
    cairo_destroy(cr);
    return EncodePng(picture.get());
}

inline void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A zip archive of stored entries (no compression), names in UTF-8.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string body;
    std::string directory;
    for (const auto& [name, data] : files) {
        const auto crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const auto size = static_cast<uint32_t>(data.size());
        const auto offset = static_cast<uint32_t>(body.size());
        std::string common;  // version needed .. name length, shared by both headers
        Put16(common, 20);
        Put16(common, 0x0800);  // names in UTF-8
        Put16(common, 0);       // stored
        Put16(common, 0);       // 00:00
        Put16(common, 0x21);    // 1980-01-01
        Put32(common, crc);
        Put32(common, size);
        Put32(common, size);
        Put16(common, static_cast<uint32_t>(name.size()));
        Put16(common, 0);  // no extra field
        Put32(body, 0x04034B50);
        body += common + name + data;
        Put32(directory, 0x02014B50);
        Put16(directory, 20);  // made by
        directory += common;
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += name;
    }
    std::string end;
    Put32(end, 0x06054B50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<uint32_t>(files.size()));
    Put16(end, static_cast<uint32_t>(files.size()));
    Put32(end, static_cast<uint32_t>(directory.size()));
    Put32(end, static_cast<uint32_t>(body.size()));
    Put16(end, 0);
    return body + directory + end;
}

inline std::string TestSkinZip() {
    return StoredZip(
        {{"Main.xml", TestSkinXml()}, {"common/btn.png", SolidPng(80, 30, kButtonBlue)}});
}

}  // namespace kyt::kit::host::testing
