// File name information: FltGetFileNameInformation answers from the request's
// volume and the name the file object was opened with; each answer is a block
// of its own with a reference count, released by FltReleaseFileNameInformation
// (a block used after its release is caught by the pool's shadow).
#include "tools/kernelrun/fltmgr/layouts.h"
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

void GetNameInformation(Machine& m, ImportCall& call) {
    const uint64_t data = call.Arg(0);
    const auto options = static_cast<uint32_t>(call.Arg(1));
    auto live = m.flt.requests.find(data);
    if (live == m.flt.requests.end()) {
        m.Violation("FltGetFileNameInformation with callback data the model is not delivering");
        return;
    }
    const uint32_t format = options & 0xFF;
    const uint32_t method = options & 0xFF00;
    if ((format != kFormatNormalized && format != kFormatOpened && format != kFormatShort) ||
        (method != kQueryDefault && method != kQueryCacheOnly && method != kQueryFileSystemOnly &&
         method != kQueryAlwaysAllowCache)) {
        m.Violation("FltGetFileNameInformation options " + std::to_string(options) +
                    " name no single format and query method");
        return;
    }
    const LiveRequest& r = live->second;
    if (format == kFormatShort) {
        call.Return(r.preCreate ? status::kInvalidParameter : status::kNotSupported);
        return;
    }
    VolumeState& v = m.flt.volumes[r.volume];
    const std::u16string full = v.device + r.path;
    const uint32_t result = Available(m, r, method, full);
    if (!status::Success(result)) {
        call.Return(result);
        return;
    }
    if (method != kQueryCacheOnly && method != kQueryFileSystemOnly)
        v.cachedNames.insert(FoldAscii(full));
    const FltLayout& l = FltLayoutFor(m.width());
    const uint64_t block = m.AllocateSystem(l.fnBytes + full.size() * 2 + 2);
    const uint64_t text = block + l.fnBytes;
    m.cpu().Write(text, full.data(), full.size() * 2);
    m.WriteU16(block, static_cast<uint16_t>(l.fnBytes));
    m.WriteU32(block + 4, format);
    WriteCounted(m, block + l.fnName, text, full.size());
    WriteCounted(m, block + l.fnVolume, text, v.device.size());
    if (!m.CheckedWrite(call.Arg(2), &block, m.pointerBytes(), "FltGetFileNameInformation")) {
        m.FreeSystem(block);
        return;
    }
    m.flt.names[block] = NameInfoState{1, m.CallSite()};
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
    out.push_back({f, "FltParseFileNameInformation", Conv::kStdcall, 1, kApcLevel, Failure::kCannot,
                   ParseNameInformation});
    out.push_back({f, "FltReleaseFileNameInformation", Conv::kStdcall, 1, kApcLevel,
                   Failure::kCannot, ReleaseNameInformation});
}

}  // namespace kyt::kernelrun
