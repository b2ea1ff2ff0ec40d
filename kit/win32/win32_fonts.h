// The GDI fonts of one window, made from the skin's font specs on first use and kept
// until the window goes.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "kit/platform.h"
#include "kit/win32/win32_api.h"

namespace kyt::kit::win32 {

class FontCache {
  public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Null only when GDI can make no font at all.
    HFONT Get(const FontSpec& spec);

  private:
    using Key = std::tuple<std::string, int, bool, bool, bool>;
    std::map<Key, HFONT> fonts_;
};

}  // namespace kyt::kit::win32
