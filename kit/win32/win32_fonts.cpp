#include "kit/win32/win32_fonts.h"

#include "platform/utf8.h"

namespace kyt::kit::win32 {

FontCache::~FontCache() {
    for (auto& entry : fonts_) {
        DeleteObject(entry.second);
    }
}

HFONT FontCache::Get(const FontSpec& spec) {
    // The id only names a font of the skin; the look is what makes two fonts the same.
    const Key key{spec.face, spec.size, spec.bold, spec.italic, spec.underline};
    if (auto found = fonts_.find(key); found != fonts_.end()) {
        return found->second;
    }
    const std::u16string face = os::Utf8ToUtf16(spec.face);
    // A negative height asks for the character height in pixels, as the skins mean sizes.
    HFONT font = CreateFontW(-spec.size, 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL,
                             spec.italic ? TRUE : FALSE, spec.underline ? TRUE : FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(face));
    if (font != nullptr) {
        fonts_.emplace(key, font);
    }
    return font;
}

}  // namespace kyt::kit::win32
