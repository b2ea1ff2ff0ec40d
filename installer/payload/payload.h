// The installer's payload: resources of its own module, all found before anything on the
// machine changes and then written out as whole files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resources.h"

namespace kyt::installer {

// A resource of `module` (type text, id): absent, empty or unloadable gives false.
bool LoadPayloadResource(os::ModuleHandle module, std::u16string_view type, std::uint32_t id,
                         os::ResourceView& view);

// What an installation writes, as views of the module. The module stays loaded while the
// installer runs, and on the host the program keeps a private copy of its own file, so
// the bytes stay readable when the filter of the drive the installer lies on goes away.
struct Payload {
    os::ResourceView driver;         // "SYS" 120 on 64-bit Windows, else 119
    os::ResourceView console;        // "EXE" 113
    os::ResourceView service;        // "EXE" 114
    os::ResourceView uninstaller;    // "EXE" 122; empty when absent, which is not acted on
    os::ResourceView defaultConfig;  // "DB" 121; likewise
};

enum class PayloadLoad {
    Loaded,
    NoDriver,   // the driver of the machine's width is missing
    NoProgram,  // the console or the service program is missing
};

PayloadLoad LoadPayload(os::ModuleHandle module, bool wow64, Payload& payload);

// The view's bytes as the whole file `path` (created or truncated); false for an empty
// view or a failed write (traced by WriteFileData).
bool WritePayloadFile(const std::u16string& path, const os::ResourceView& view);

}  // namespace kyt::installer
