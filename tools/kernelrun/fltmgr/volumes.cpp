/*
 * Keeps the model's volumes, finds the one a device path lies on, and attaches the filter's
 * instance to each through the driver's setup callback. Path lookups mount what they don't find,
 * so VolumeOf can add a volume and, once the filter is started, run driver code. Device names and
 * file keys are compared after FoldAscii, so both sides of a comparison must be folded.
 */
#include "tools/kernelrun/fltmgr/volumes.h"

#include "tools/kernelrun/fltmgr/layouts.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

constexpr uint32_t kAutomaticAttachment = 0x1;
constexpr uint32_t kNewlyMountedVolume = 0x4;
// Lower case, because it is compared with folded text.
const std::u16string kDevicePrefix = u"\\device\\";

}  // namespace

std::u16string FoldAscii(const std::u16string& text) {
    std::u16string folded = text;
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return folded;
}

size_t MountVolume(Machine& m, const VolumeSpec& spec) {
    const FltLayout& l = FltLayoutFor(m.width());
    VolumeState v;
    v.device = spec.device;
    v.deviceType = spec.deviceType;
    v.fileSystem = spec.fileSystem;
    v.deviceObject = m.AllocateSystem(l.deviceBytes);
    m.WriteU16(v.deviceObject, 3);  // IO_TYPE_DEVICE
    m.WriteU16(v.deviceObject + 2, static_cast<uint16_t>(l.deviceBytes));
    v.volume = m.NewOpaque();
    m.flt.volumes.push_back(v);
    const size_t index = m.flt.volumes.size() - 1;
    if (m.flt.filter.started)
        SetUpInstance(m, index, kNewlyMountedVolume);
    return index;
}

size_t VolumeOf(Machine& m, const std::u16string& fullPath, std::u16string* rest) {
    std::u16string device;
    const std::u16string folded = FoldAscii(fullPath);
    if (folded.compare(0, kDevicePrefix.size(), kDevicePrefix) == 0 &&
        folded.size() > kDevicePrefix.size()) {
        // Folding keeps the length, so positions in the folded text hold in fullPath too.
        // "\Device\HarddiskVolume2\a.txt" gives that device and the rest "\a.txt"; with no further
        // backslash the whole path is the device and the rest is empty.
        const size_t end = fullPath.find(u'\\', kDevicePrefix.size());
        device = fullPath.substr(0, end);
        *rest = end == std::u16string::npos ? std::u16string() : fullPath.substr(end);
    } else {
        *rest = fullPath;
    }
    // A path without the prefix leaves the key empty: the first such path mounts a volume with an
    // empty name, and later ones find it here.
    const std::u16string key = FoldAscii(device);
    for (size_t i = 0; i < m.flt.volumes.size(); ++i) {
        if (FoldAscii(m.flt.volumes[i].device) == key)
            return i;
    }
    return MountVolume(m, VolumeSpec{device});
}

void AddExistingFile(Machine& m, const std::u16string& fullPath) {
    std::u16string rest;
    VolumeState& v = m.flt.volumes[VolumeOf(m, fullPath, &rest)];
    FileNode& node = v.files[FoldAscii(rest)];
    // The first spelling is kept; adding the file again in another case finds the same node.
    if (node.path.empty())
        node.path = rest;
    node.exists = true;
}

bool FileExists(const VolumeState& v, const std::u16string& path) {
    auto it = v.files.find(FoldAscii(path));
    return it != v.files.end() && it->second.exists;
}

void SetUpInstance(Machine& m, size_t index, uint32_t flags) {
    // The volume is indexed afresh at each use, as the callback runs driver code and a reference
    // might not survive a volume added meanwhile.
    if (m.flt.volumes[index].setupCalled || !m.flt.filter.registered)
        return;
    // Set before the callback runs, so a volume gets one setup attempt: a nested call returns
    // early and a refusal is not retried.
    m.flt.volumes[index].setupCalled = true;
    const uint64_t instance = m.NewOpaque();
    const uint64_t setup = m.flt.filter.instanceSetup;
    // Without a setup callback the instance attaches unconditionally.
    if (setup == 0) {
        m.flt.volumes[index].instance = instance;
        return;
    }
    const FltLayout& l = FltLayoutFor(m.width());
    const uint64_t related = m.AllocateSystem(l.relBytes);
    m.WriteU16(related, static_cast<uint16_t>(l.relBytes));
    m.WritePointer(related + l.relFilter, m.flt.filter.handle);
    m.WritePointer(related + l.relVolume, m.flt.volumes[index].volume);
    m.WritePointer(related + l.relInstance, instance);
    uint32_t result = 0;
    {
        CallbackContext context(m, kSystemProcessId, kPassiveLevel, "InstanceSetup");
        result = static_cast<uint32_t>(
            context.Call(setup, {related, flags, m.flt.volumes[index].deviceType,
                                 static_cast<uint64_t>(m.flt.volumes[index].fileSystem)}));
    }
    m.FreeSystem(related);
    // A failure status means the driver declined the volume, which then gets no instance but stays
    // mounted.
    if (status::Success(result))
        m.flt.volumes[index].instance = instance;
}

void SetUpAllInstances(Machine& m) {
    // The size is read again each round, so volumes added during a callback are visited as well.
    for (size_t i = 0; i < m.flt.volumes.size() && !m.halted(); ++i)
        SetUpInstance(m, i, kAutomaticAttachment);
}

}  // namespace kyt::kernelrun
