// The installer's payload: resources of its own module written out as whole files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resources.h"

namespace kyt::installer {

// A resource of `module` (type text, id): absent, empty or unloadable gives false.
bool LoadPayloadResource(os::ModuleHandle module, std::u16string_view type, std::uint32_t id,
                         os::ResourceView& view);

enum class PayloadWrite { Written, NotLoaded, NotWritten };

// Loads the resource and writes its bytes as the whole file `path` (created or truncated).
PayloadWrite WritePayloadFile(os::ModuleHandle module, std::u16string_view type, std::uint32_t id,
                              const std::u16string& path);

}  // namespace kyt::installer
