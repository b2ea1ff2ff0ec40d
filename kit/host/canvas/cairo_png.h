// PNG bytes to a cairo image surface and back, entirely in memory.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace kyt::kit::host {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// An ARGB32 image surface of the picture; null for bytes that are no PNG or a picture
// cairo cannot hold.
SurfacePtr DecodePng(std::string_view bytes);

// The surface as PNG bytes; empty when cairo fails.
std::string EncodePng(cairo_surface_t* surface);

}  // namespace kyt::kit::host
