#include "installer/payload/payload.h"

#include "common/file.h"
#include "installer/product.h"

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

PayloadLoad LoadPayload(os::ModuleHandle module, bool wow64, Payload& payload) {
    if (!LoadPayloadResource(module, kTypeSys, wow64 ? kDriver64Id : kDriver32Id, payload.driver)) {
        return PayloadLoad::NoDriver;
    }
    if (!LoadPayloadResource(module, kTypeExe, kConsoleId, payload.console) ||
        !LoadPayloadResource(module, kTypeExe, kServiceId, payload.service)) {
        return PayloadLoad::NoProgram;
    }
    LoadPayloadResource(module, kTypeExe, kUninstallerId, payload.uninstaller);
    LoadPayloadResource(module, kTypeDb, kDefaultConfigId, payload.defaultConfig);
    return PayloadLoad::Loaded;
}

bool WritePayloadFile(const std::u16string& path, const os::ResourceView& view) {
    return view.data != nullptr && view.size != 0 &&
           WriteFileData(path, view.data, view.size, false);
}

}  // namespace kyt::installer
