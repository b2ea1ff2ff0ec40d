// Skin archives: any bytes through the zip reader, every entry read, and a "Main.xml"
// among them built into controls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/archive/zip_archive.h"
#include "kit/dialog_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kyt::kit;
    std::shared_ptr<const ZipArchive> archive =
        ZipArchive::Open(std::string(reinterpret_cast<const char*>(data), size));
    if (!archive) {
        return 0;
    }
    std::string bytes;
    for (const ZipArchive::Entry& entry : archive->Entries()) {
        if (archive->Read(entry, bytes) && bytes.size() != entry.size) {
            __builtin_trap();  // a read entry always has its declared size
        }
    }
    PaintManager manager;
    manager.SetArchive(archive);
    std::string error;
    DialogBuilder().Create("Main.xml", manager, error);
    return 0;
}
