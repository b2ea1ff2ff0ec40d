/*
 * Fetches a resource from a module and writes it to disk, keeping a failed load apart from a
 * failed write so that callers can show different messages.
 */
#include "installer/payload/payload.h"

#include "common/file.h"

namespace kyt::installer {

bool LoadPayloadResource(os::ModuleHandle module, std::u16string_view type, std::uint32_t id,
                         os::ResourceView& view) {
    os::ResourceView loaded;
    if (os::ProgramResources().Load(module, std::u16string(type), id, loaded) !=
            os::kErrorSuccess ||
        loaded.data == nullptr || loaded.size == 0) {
        return false;
    }
    // Assigned after the checks; on failure the caller's view keeps its old value.
    view = loaded;
    return true;
}

PayloadWrite WritePayloadFile(os::ModuleHandle module, std::u16string_view type, std::uint32_t id,
                              const std::u16string& path) {
    os::ResourceView view;
    // Loading comes before the file is touched, so NotLoaded leaves whatever was at `path`.
    if (!LoadPayloadResource(module, type, id, view)) {
        return PayloadWrite::NotLoaded;
    }
    return WriteFileData(path, view.data, view.size, false) ? PayloadWrite::Written
                                                            : PayloadWrite::NotWritten;
}

}  // namespace kyt::installer
