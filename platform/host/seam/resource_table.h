// The table of resources that kyt_add_resources links into a host program: one strong
// definition of kyt_resource_table per program (generated), found by the host resources
// area through a weak reference, so a program without resources simply has none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyt::os::host {

// The type under which kyt_add_resources stores an ICON entry; LoadIcon looks here.
inline constexpr char16_t kIconResourceType[] = u"ICON";

struct ResourceEntry {
    const char16_t* type;  // "SYS", "EXE", ...: compared ignoring ASCII case, as Windows does
    std::uint32_t id;
    const unsigned char* begin;
    const unsigned char* end;
};

struct ResourceTable {
    std::size_t count;
    const ResourceEntry* entries;
};

}  // namespace kyt::os::host

extern "C" const kyt::os::host::ResourceTable kyt_resource_table;
