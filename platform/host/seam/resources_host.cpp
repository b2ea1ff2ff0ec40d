// Host resources: the program's own table of linked-in entries (resource_table.h).
#include <string>

#include "platform/host/machine/ascii_case.h"
#include "platform/host/seam/resource_table.h"
#include "platform/resources.h"

// Weak: a program that was given no resources links without a table.
extern "C" const kyt::os::host::ResourceTable kyt_resource_table __attribute__((weak));

namespace kyt::os {
namespace {

// The one module a host program has; any non-null value that is not it is no module.
char ownModuleToken;

// Besides the entry, reports whether the type occurred at all, from which Load picks its error.
// With duplicate entries the first one in the table wins.
const host::ResourceEntry* FindEntry(const std::u16string& type, std::uint32_t id, bool& typeSeen) {
    typeSeen = false;
    // An undefined weak symbol has a null address, so this test must come before the table is
    // read.
    if (&kyt_resource_table == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < kyt_resource_table.count; ++i) {
        const host::ResourceEntry& entry = kyt_resource_table.entries[i];
        if (!host::EqualsIgnoringAsciiCase(std::u16string_view(entry.type), type)) {
            continue;
        }
        typeSeen = true;
        // A wrong id does not end the search, as entries of one type need not stand together.
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

class HostResources final : public Resources {
  public:
    ModuleHandle OwnModule() override { return &ownModuleToken; }

    WinError Load(ModuleHandle module, const std::u16string& type, std::uint32_t id,
                  ResourceView& view) override {
        // Null means the program itself, as it does in Windows.
        if (module != nullptr && module != &ownModuleToken) {
            return kErrorInvalidHandle;
        }
        bool typeSeen = false;
        const host::ResourceEntry* entry = FindEntry(type, id, typeSeen);
        if (entry == nullptr) {
            // If the table holds only "EXE" 1, asking for "EXE" 2 gives the name error and asking
            // for "SYS" 1 the type error.
            return typeSeen ? kErrorResourceNameNotFound : kErrorResourceTypeNotFound;
        }
        // An entry without bytes is an error, so a successful view has at least one.
        if (entry->end <= entry->begin) {
            return kErrorResourceDataNotFound;
        }
        // The view points into the linked-in table and is not a copy, so callers must not free it.
        view.data = entry->begin;
        view.size = static_cast<std::uint32_t>(entry->end - entry->begin);
        return kErrorSuccess;
    }

    WinError LoadIcon(ModuleHandle module, std::uint32_t id, IconResource& icon) override {
        ResourceView bytes;
        const WinError error = Load(module, host::kIconResourceType, id, bytes);
        if (error == kErrorSuccess) {
            // There is no icon handle on the host; the caller gets the raw bytes. On failure icon
            // is left as it was.
            icon.handle = nullptr;
            icon.bytes = bytes;
        }
        return error;
    }
};

}  // namespace

template <>
Resources& DefaultArea<Resources>() {
    static HostResources resources;
    return resources;
}

}  // namespace kyt::os
