// Seam area: resources of a program module — the installer's payload (found by a type
// text and a numeric id) and its window icon. On Windows they are the module's resource
// section (an .rc file compiled by windres); on the host they are linked into the host
// program by kyt_add_resources (cmake/KytResources.cmake) as a table of entries.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "platform/processes.h"
#include "platform/seam.h"
#include "platform/shell.h"

namespace kyt::os {

inline constexpr WinError kErrorResourceDataNotFound = 1812;  // present, but nothing to load
// kErrorResourceTypeNotFound (1813) is the shell area's.
inline constexpr WinError kErrorResourceNameNotFound = 1814;

// A loaded resource: the module's own bytes, valid as long as the module is loaded;
// never freed and never written.
struct ResourceView {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

// A window icon: on Windows an HICON of the icon group at its default size; on the host
// (which draws no icons) the bytes of the .ico file that was linked in.
struct IconResource {
    void* handle = nullptr;
    ResourceView bytes;
};

class Resources {
  public:
    virtual ~Resources() = default;
    // The running program's own module (GetModuleHandleW(NULL)).
    virtual ModuleHandle OwnModule() = 0;
    // FindResourceW(module, MAKEINTRESOURCE(id), type), SizeofResource, LoadResource,
    // LockResource. Fails when the resource is absent (1813 / 1814), holds no byte (1812)
    // or cannot be loaded. A null module is the running program.
    virtual WinError Load(ModuleHandle module, const std::u16string& type, std::uint32_t id,
                          ResourceView& view) = 0;
    // LoadImageW(module, MAKEINTRESOURCE(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE).
    virtual WinError LoadIcon(ModuleHandle module, std::uint32_t id, IconResource& icon) = 0;
};

template <>
Resources& DefaultArea<Resources>();

inline Resources& ProgramResources() {
    return Seam<Resources>::Get();
}

}  // namespace kyt::os
