// Windows face names of the skins to the faces the host has. The skins name "微软雅黑"
// (Microsoft YaHei), which Debian does not ship; its CJK stand-in is WenQuanYi Micro Hei
// (fonts-wqy-microhei). The result is a pango family list, so fontconfig still falls back
// to another installed face for a character the first one lacks.
#pragma once

#include <string>

namespace kyt::kit::host {

// "微软雅黑", "Microsoft YaHei" (any ASCII case) and an empty name -> the CJK list;
// "宋体"/"SimSun" likewise; any other face is kept, with the CJK list behind it.
std::string HostFontFamilies(const std::string& windowsFace);

}  // namespace kyt::kit::host
