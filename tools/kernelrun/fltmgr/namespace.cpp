/*
 * Turns the names a rename or link request can carry into one form: the device name of a mounted
 * volume followed by a path of long names. Links, open directories and short-name aliases are
 * stored on the machine first; ResolveDestination then reads them to build a full path, match it
 * to a volume and expand its aliases. Link and alias keys and device names are compared after
 * FoldAscii, so new lookups must fold their text the same way.
 */
#include "tools/kernelrun/fltmgr/namespace.h"

#include "tools/kernelrun/fltmgr/volumes.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"

namespace kyt::kernelrun {
namespace {

// Kept in lower case because they are compared with folded text.
const std::u16string kDosPrefixes[] = {u"\\??\\", u"\\dosdevices\\", u"\\global??\\"};
const std::u16string kDevice = u"\\device\\";

bool Starts(const std::u16string& folded, const std::u16string& prefix) {
    return folded.compare(0, prefix.size(), prefix) == 0;
}

// The volume whose device begins full ("\Device\X" then "\" or the end), or npos.
size_t KnownVolume(Machine& m, const std::u16string& full, std::u16string* rest) {
    const std::u16string folded = FoldAscii(full);
    for (size_t i = 0; i < m.flt.volumes.size(); ++i) {
        const std::u16string device = FoldAscii(m.flt.volumes[i].device);
        // The character after the device must be a separator or the end, so \Device\X1 does not
        // claim a path on \Device\X10.
        if (!device.empty() && Starts(folded, device) &&
            (folded.size() == device.size() || folded[device.size()] == u'\\')) {
            *rest = full.substr(device.size());
            return i;
        }
    }
    return std::u16string::npos;
}

uint32_t FromDosPath(Machine& m, const std::u16string& name, size_t prefix, std::u16string* out) {
    const size_t end = name.find(u'\\', prefix);
    const std::u16string link = FoldAscii(name.substr(prefix, end - prefix));
    auto it = m.flt.dosDevices.find(link);
    if (it == m.flt.dosDevices.end())
        return status::kObjectPathNotFound;
    *out = it->second + (end == std::u16string::npos ? std::u16string() : name.substr(end));
    return status::kSuccess;
}

}  // namespace

void AddDosDevice(Machine& m, const std::u16string& link, const std::u16string& device) {
    m.flt.dosDevices[FoldAscii(link)] = device;
    std::u16string rest;
    // KnownVolume searches only volumes already in the list, so the device has to be in it before
    // a name through this link can resolve.
    VolumeOf(m, device, &rest);  // mounted if it was not yet
}

uint64_t OpenUserDirectory(Machine& m, uint32_t processId, const std::u16string& path) {
    m.kernel.nextUserHandle += 4;
    m.kernel.userHandles[m.kernel.nextUserHandle] = UserHandle{processId, path};
    return m.kernel.nextUserHandle;
}

void AddShortName(Machine& m, const std::u16string& longPath, const std::u16string& shortName) {
    std::u16string rest;
    VolumeState& v = m.flt.volumes[VolumeOf(m, longPath, &rest)];
    const size_t slash = rest.rfind(u'\\');
    const std::u16string parent = slash == std::u16string::npos ? u"" : rest.substr(0, slash);
    const std::u16string component = slash == std::u16string::npos ? rest : rest.substr(slash + 1);
    // The parent has to be spelled with long names, because ExpandShortNames looks up each
    // component behind a prefix it has already expanded.
    v.shortNames[FoldAscii(parent + u"\\" + shortName)] = component;
}

std::u16string ExpandShortNames(Machine& m, size_t volume, const std::u16string& path) {
    const VolumeState& v = m.flt.volumes[volume];
    if (v.shortNames.empty())
        return path;
    std::u16string expanded;
    size_t at = 0;
    while (at < path.size()) {
        // The search starts one past at to skip the component's own leading backslash; starting on
        // it would leave the loop in place.
        const size_t next = path.find(u'\\', at + 1);
        const size_t end = next == std::u16string::npos ? path.size() : next;
        std::u16string component = path.substr(at, end - at);  // with its leading "\"
        auto alias = v.shortNames.find(FoldAscii(expanded + component));
        if (alias != v.shortNames.end())
            component = u"\\" + alias->second;
        expanded += component;
        at = end;
    }
    return expanded;
}

uint32_t ResolveDestination(Machine& m, uint32_t processId, const std::u16string& sourcePath,
                            uint64_t rootDirectory, const std::u16string& fileName,
                            std::u16string* destination) {
    std::u16string full;
    const std::u16string folded = FoldAscii(fileName);
    if (rootDirectory != 0) {
        auto it = m.kernel.userHandles.find(rootDirectory);
        // A handle counts only for the process that opened it, even if the value exists in the
        // table.
        if (it == m.kernel.userHandles.end() || it->second.processId != processId)
            return status::kInvalidHandle;
        if (!fileName.empty() && fileName[0] == u'\\')
            return status::kObjectNameInvalid;
        full = it->second.path + u"\\" + fileName;
    } else if (Starts(folded, kDevice)) {
        full = fileName;
    } else if (!fileName.empty() && fileName[0] == u'\\') {
        size_t prefix = 0;
        for (const std::u16string& p : kDosPrefixes) {
            if (Starts(folded, p))
                prefix = p.size();
        }
        if (prefix == 0)
            return status::kObjectPathNotFound;
        const uint32_t result = FromDosPath(m, fileName, prefix, &full);
        if (!status::Success(result))
            return result;
    } else if (fileName.find(u'\\') != std::u16string::npos || fileName.empty()) {
        return status::kObjectNameInvalid;
    } else {
        // The +1 keeps the folder's backslash: source \Device\X\dir\old.txt and name new.txt give
        // \Device\X\dir\new.txt.
        full = sourcePath.substr(0, sourcePath.rfind(u'\\') + 1) + fileName;
    }
    std::u16string rest;
    // This lookup mounts nothing, so a device that is not in the list fails and destination stays
    // untouched.
    const size_t volume = KnownVolume(m, full, &rest);
    if (volume == std::u16string::npos)
        return status::kObjectPathNotFound;
    *destination = m.flt.volumes[volume].device + ExpandShortNames(m, volume, rest);
    return status::kSuccess;
}

}  // namespace kyt::kernelrun
