// File name information: FltGetFileNameInformation answers from the request's
// volume and the name the file object was opened with; each answer is a block
// of its own with a reference count, released by FltReleaseFileNameInformation
// (a block used after its release is caught by the pool's shadow).
#include "tools/kernelrun/fltmgr/layouts.h"
#include "tools/kernelrun/fltmgr/namespace.h"
#include "tools/kernelrun/fltmgr/volumes.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"

namespace kyt::kernelrun {
namespace {

constexpr uint32_t kFormatNormalized = 0x01;
constexpr uint32_t kFormatOpened = 0x02;
constexpr uint32_t kFormatShort = 0x03;
constexpr uint32_t kQueryDefault = 0x0100;
constexpr uint32_t kQueryCacheOnly = 0x0200;
constexpr uint32_t kQueryFileSystemOnly = 0x0300;
constexpr uint32_t kQueryAlwaysAllowCache = 0x0400;
constexpr uint32_t kStatusNameCacheMiss = 0xC01C0018u;
constexpr uint16_t kParsedFinal = 0x1;
constexpr uint16_t kParsedExtension = 0x2;
constexpr uint16_t kParsedStream = 0x4;
constexpr uint16_t kParsedParent = 0x8;

void WriteCounted(Machine& m, uint64_t at, uint64_t buffer, size_t units) {
    const auto bytes = static_cast<uint16_t>(units * 2);
    m.WriteU16(at, bytes);
    m.WriteU16(at + 2, bytes);
    m.WritePointer(at + m.pointerBytes(), buffer);
}

// Whether a name can be had now, and how (the cache, or the file system).
uint32_t Available(Machine& m, const LiveRequest& r, uint32_t method, const std::u16string& full) {
    const VolumeState& v = m.flt.volumes[r.volume];
    const bool cached = v.cachedNames.count(FoldAscii(full)) != 0;
    const bool unsafe = r.paging || r.pagingFile;
    if (method == kQueryCacheOnly || (unsafe && method == kQueryAlwaysAllowCache))
        return cached ? status::kSuccess
                      : (unsafe ? status::kFltInvalidNameRequest : kStatusNameCacheMiss);
    if (unsafe)
        return status::kFltInvalidNameRequest;
    return status::kSuccess;
}

bool ValidOptions(Machine& m, uint32_t options, const char* routine) {
    const uint32_t format = options & 0xFF;
    const uint32_t method = options & 0xFF00;
    if ((format == kFormatNormalized || format == kFormatOpened || format == kFormatShort) &&
        (method == kQueryDefault || method == kQueryCacheOnly || method == kQueryFileSystemOnly ||
         method == kQueryAlwaysAllowCache))
        return true;
    m.Violation(std::string(routine) + " options " + std::to_string(options) +
                " name no single format and query method");
    return false;
}

// A name information block of its own (the structure, then the name's units),
// handed to the caller through out; false after a violation.
bool HandOut(Machine& m, const std::u16string& device, const std::u16string& path, uint32_t format,
             uint64_t out, const char* routine) {
    const std::u16string full = device + path;
    const FltLayout& l = FltLayoutFor(m.width());
    const uint64_t block = m.AllocateSystem(l.fnBytes + full.size() * 2 + 2);
    const uint64_t text = block + l.fnBytes;
    m.cpu().Write(text, full.data(), full.size() * 2);
    m.WriteU16(block, static_cast<uint16_t>(l.fnBytes));
    m.WriteU32(block + 4, format);
    WriteCounted(m, block + l.fnName, text, full.size());
    WriteCounted(m, block + l.fnVolume, text, device.size());
    if (!m.CheckedWrite(out, &block, m.pointerBytes(), routine)) {
        m.FreeSystem(block);
        return false;
    }
    m.flt.names[block] = NameInfoState{1, m.CallSite()};
    return true;
}

void GetNameInformation(Machine& m, ImportCall& call) {
    const uint64_t data = call.Arg(0);
    const auto options = static_cast<uint32_t>(call.Arg(1));
    auto live = m.flt.requests.find(data);
    if (live == m.flt.requests.end()) {
        m.Violation("FltGetFileNameInformation with callback data the model is not delivering");
        return;
    }
    if (!ValidOptions(m, options, "FltGetFileNameInformation"))
        return;
    const LiveRequest& r = live->second;
    if (r.pagingFile) {
        m.Violation("FltGetFileNameInformation on the paging file (its I/O serves page faults)");
        return;
    }
    const uint32_t format = options & 0xFF;
    if (format == kFormatShort) {
        call.Return(r.preCreate ? status::kInvalidParameter : status::kNotSupported);
        return;
    }
    if (r.preCreate && r.byId) {
        // Opened by its ID: the file has no name until the file system opened it.
        call.Return(status::kInvalidParameter);
        return;
    }
    VolumeState& v = m.flt.volumes[r.volume];
    const std::u16string path =
        format == kFormatNormalized ? ExpandShortNames(m, r.volume, r.path) : r.path;
    const uint32_t method = options & 0xFF00;
    const uint32_t result = Available(m, r, method, v.device + path);
    if (!status::Success(result)) {
        call.Return(result);
        return;
    }
    if (method != kQueryCacheOnly && method != kQueryFileSystemOnly)
        v.cachedNames.insert(FoldAscii(v.device + path));
    if (HandOut(m, v.device, path, format, call.Arg(2), "FltGetFileNameInformation"))
        call.Return(status::kSuccess);
}

void GetDestinationNameInformation(Machine& m, ImportCall& call) {
    const char* routine = "FltGetDestinationFileNameInformation";
    const uint64_t file = call.Arg(1);
    const LiveRequest* r = nullptr;
    for (const auto& [data, request] : m.flt.requests) {
        if (request.fileObject == file)
            r = &request;
    }
    if (r == nullptr || m.flt.volumes[r->volume].instance != call.Arg(0)) {
        m.Violation(std::string(routine) + " for a file object and instance of no request");
        return;
    }
    if (!ValidOptions(m, static_cast<uint32_t>(call.Arg(5)), routine))
        return;
    const uint64_t bytes = call.Arg(4) & 0xFFFFFFFFu;
    std::u16string name(bytes / 2, u'\0');
    if (bytes % 2 != 0 || !m.CheckedRead(call.Arg(3), name.data(), bytes, routine)) {
        if (!m.halted())
            m.Violation(std::string(routine) + " with an odd FileNameLength");
        return;
    }
    const VolumeState& v = m.flt.volumes[r->volume];
    std::u16string destination;
    const uint32_t result =
        ResolveDestination(m, r->requestor, v.device + r->path, call.Arg(2), name, &destination);
    if (!status::Success(result)) {
        call.Return(result);
        return;
    }
    std::u16string rest;
    const VolumeState& target = m.flt.volumes[VolumeOf(m, destination, &rest)];
    if (HandOut(m, target.device, rest, call.Arg(5) & 0xFF, call.Arg(6), routine))
        call.Return(status::kSuccess);
}

NameInfoState* LiveName(Machine& m, uint64_t block, const char* routine) {
    auto it = m.flt.names.find(block);
    if (it != m.flt.names.end())
        return &it->second;
    m.Violation(std::string(routine) + " of name information that is not held");
    return nullptr;
}

void ParseNameInformation(Machine& m, ImportCall& call) {
    const uint64_t block = call.Arg(0);
    if (LiveName(m, block, "FltParseFileNameInformation") == nullptr)
        return;
    const FltLayout& l = FltLayoutFor(m.width());
    const uint64_t text = m.ReadPointer(block + l.fnName + m.pointerBytes());
    const size_t units = m.ReadU16(block + l.fnName) / 2u;
    const size_t volume = m.ReadU16(block + l.fnVolume) / 2u;
    std::u16string name(units, u'\0');
    m.cpu().Read(text, name.data(), units * 2);
    const size_t lastSlash = name.rfind(u'\\');
    const size_t final =
        lastSlash == std::u16string::npos || lastSlash < volume ? volume : lastSlash + 1;
    const size_t colon = name.find(u':', final);
    const size_t streamAt = colon == std::u16string::npos ? units : colon;
    const size_t dot = name.rfind(u'.', streamAt == 0 ? 0 : streamAt - 1);
    WriteCounted(m, block + l.fnFinal, text + 2 * final, units - final);
    WriteCounted(m, block + l.fnStream, text + 2 * streamAt, units - streamAt);
    if (dot != std::u16string::npos && dot >= final && dot < streamAt)
        WriteCounted(m, block + l.fnExtension, text + 2 * (dot + 1), streamAt - dot - 1);
    WriteCounted(m, block + l.fnParent, text + 2 * volume, final - volume);
    m.WriteU16(block + 2, kParsedFinal | kParsedExtension | kParsedStream | kParsedParent);
    call.Return(status::kSuccess);
}

void ReleaseNameInformation(Machine& m, ImportCall& call) {
    const uint64_t block = call.Arg(0);
    NameInfoState* name = LiveName(m, block, "FltReleaseFileNameInformation");
    if (name == nullptr)
        return;
    if (--name->references == 0) {
        m.flt.names.erase(block);
        m.FreeSystem(block);
    }
}

}  // namespace

void AddNameImports(std::vector<ImportSpec>& out) {
    const char* f = "FLTMGR.SYS";
    out.push_back({f, "FltGetFileNameInformation", Conv::kStdcall, 3, kApcLevel, Failure::kStatus,
                   GetNameInformation});
    out.push_back({f, "FltGetDestinationFileNameInformation", Conv::kStdcall, 7, kApcLevel,
                   Failure::kStatus, GetDestinationNameInformation});
    out.push_back({f, "FltParseFileNameInformation", Conv::kStdcall, 1, kApcLevel, Failure::kCannot,
                   ParseNameInformation});
    out.push_back({f, "FltReleaseFileNameInformation", Conv::kStdcall, 1, kApcLevel,
                   Failure::kCannot, ReleaseNameInformation});
}

}  // namespace kyt::kernelrun
