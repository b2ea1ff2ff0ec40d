// Windows resources: FindResourceW / SizeofResource / LoadResource / LockResource, and
// LoadImageW for the window icon.
#include <windows.h>

#include "platform/resources.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

// Finds resources inside a loaded module and hands out either a view of their bytes or an icon
// handle. A null module stands for the executable of the running process, and both lookups resolve
// it here first. Failures go through LastErrorOr, so they carry the Windows code where there is
// one.
HMODULE ModuleOf(ModuleHandle module) {
    return module != nullptr ? static_cast<HMODULE>(module) : ::GetModuleHandleW(nullptr);
}

// Must run directly after the failed call, before another call can change the last error. The
// fallback keeps a failure from being reported as 0, which would read as success.
WinError LastErrorOr(WinError fallback) {
    const DWORD error = ::GetLastError();
    return error != 0 ? error : fallback;
}

class Win32Resources final : public Resources {
  public:
    ModuleHandle OwnModule() override { return ::GetModuleHandleW(nullptr); }

    WinError Load(ModuleHandle module, const std::u16string& type, std::uint32_t id,
                  ResourceView& view) override {
        const HMODULE handle = ModuleOf(module);
        // The type is looked up by name but the resource by number, and that number must fit in 16
        // bits.
        HRSRC found = ::FindResourceW(handle, MAKEINTRESOURCEW(id), win32::Wide(type));
        if (found == nullptr) {
            return LastErrorOr(kErrorResourceNameNotFound);
        }
        const DWORD size = ::SizeofResource(handle, found);
        if (size == 0) {
            return kErrorResourceDataNotFound;
        }
        HGLOBAL loaded = ::LoadResource(handle, found);
        const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
        if (data == nullptr) {
            return LastErrorOr(kErrorResourceDataNotFound);
        }
        // The view points into the module's own memory and nothing is copied, so it is valid only
        // while the module stays loaded.
        view.data = static_cast<const std::uint8_t*>(data);
        view.size = size;
        return kErrorSuccess;
    }

    WinError LoadIcon(ModuleHandle module, std::uint32_t id, IconResource& icon) override {
        // Width and height of 0 with LR_DEFAULTSIZE select the system's standard icon size.
        // Without LR_SHARED the icon belongs to the receiver, who must destroy it.
        HANDLE loaded =
            ::LoadImageW(ModuleOf(module), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
        if (loaded == nullptr) {
            return LastErrorOr(kErrorResourceNameNotFound);
        }
        icon.handle = loaded;
        icon.bytes = {};
        return kErrorSuccess;
    }
};

}  // namespace

template <>
Resources& DefaultArea<Resources>() {
    static Win32Resources resources;
    return resources;
}

}  // namespace kyt::os
