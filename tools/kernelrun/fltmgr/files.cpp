// Files opened below the filter (FltCreateFile with an instance: only the
// file systems beneath answer, from the volume's name tree), their handles,
// and the paging-file question.
#include "tools/kernelrun/fltmgr/filter.h"
#include "tools/kernelrun/fltmgr/layouts.h"
#include "tools/kernelrun/fltmgr/volumes.h"
#include "tools/kernelrun/model/handles.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"

namespace kyt::kernelrun {
namespace {

constexpr uint32_t kFileOpen = 1;
constexpr uint64_t kFileOpened = 1;
// FsRtlIsPagingFile returns a LOGICAL (a ULONG): any non-zero value is TRUE.
// The model's TRUE has a zero low byte, so a caller that reads a BOOLEAN of
// it takes a paging file for an ordinary one.
constexpr uint64_t kLogicalTrue = 0x100;

size_t InstanceVolume(Machine& m, uint64_t instance) {
    for (size_t i = 0; i < m.flt.volumes.size(); ++i) {
        if (instance != 0 && m.flt.volumes[i].instance == instance)
            return i;
    }
    return m.flt.volumes.size();
}

void WriteIoStatus(Machine& m, uint64_t iosb, uint32_t result, uint64_t information) {
    const uint8_t zero[16] = {};
    if (!m.CheckedWrite(iosb, zero, 2u * m.pointerBytes(), "FltCreateFile IoStatusBlock"))
        return;
    m.WriteU32(iosb, result);
    m.WritePointer(iosb + m.pointerBytes(), information);
}

void FltCreateFile(Machine& m, ImportCall& call) {
    if (!IsRegisteredFilter(m, call.Arg(0), "FltCreateFile"))
        return;
    const size_t vi = InstanceVolume(m, call.Arg(1));
    if (vi == m.flt.volumes.size()) {
        m.Violation(
            "FltCreateFile without an attached instance (the create would start at the "
            "top of the stack and reach this filter again)");
        return;
    }
    const FltLayout& l = FltLayoutFor(m.width());
    const uint64_t oa = call.Arg(4);
    std::vector<uint8_t> raw(l.oaBytes);
    if (oa == 0) {
        m.Violation("FltCreateFile without object attributes");
        return;
    }
    if (!m.CheckedRead(oa, raw.data(), raw.size(), "FltCreateFile"))
        return;
    const uint32_t attributes = m.ReadU32(oa + l.oaAttributes);
    if (m.ReadPointer(oa + l.oaRoot) != 0) {
        m.Violation("FltCreateFile relative to a root directory is not modelled");
        return;
    }
    std::u16string name;
    if (!m.ReadUnicodeString(m.ReadPointer(oa + l.oaName), &name, "FltCreateFile"))
        return;
    const uint32_t disposition = static_cast<uint32_t>(call.Arg(9));
    if (disposition != kFileOpen) {
        m.Violation("FltCreateFile with disposition " + std::to_string(disposition) +
                    " is not modelled");
        return;
    }
    const VolumeState& v = m.flt.volumes[vi];
    const std::u16string prefix = FoldAscii(v.device) + u"\\";
    const std::u16string folded = FoldAscii(name);
    uint32_t result = status::kObjectNameNotFound;
    if (folded.compare(0, prefix.size(), prefix) != 0) {
        result = status::kInvalidDeviceObjectParameter;  // another volume than the instance's
    } else if (FileExists(v, name.substr(v.device.size()))) {
        HandleState h;
        h.kind = HandleKind::kFile;
        h.access = static_cast<uint32_t>(call.Arg(3));
        h.fileName = name;
        const uint64_t handle = OpenHandle(m, h, attributes, "FltCreateFile");
        if (handle == 0)
            return;
        if (!m.CheckedWrite(call.Arg(2), &handle, m.pointerBytes(), "FltCreateFile")) {
            m.kernel.handles.erase(handle);
            return;
        }
        result = status::kSuccess;
    }
    WriteIoStatus(m, call.Arg(5), result, result == status::kSuccess ? kFileOpened : 0);
    call.Return(result);
}

void FltClose(Machine& m, ImportCall& call) {
    const HandleState* h = FindHandle(m, call.Arg(0));
    if (h != nullptr && h->kind != HandleKind::kFile) {
        m.Violation("FltClose of a handle that is not a file handle");
        return;
    }
    call.Return(CloseHandle(m, call.Arg(0), "FltClose") ? status::kSuccess
                                                        : status::kInvalidHandle);
}

void FsRtlIsPagingFile(Machine& m, ImportCall& call) {
    const uint64_t file = call.Arg(0);
    for (const auto& [data, request] : m.flt.requests) {
        if (request.fileObject == file) {
            call.Return(request.pagingFile ? kLogicalTrue : 0);
            return;
        }
    }
    call.Return(0);
}

}  // namespace

void AddFileImports(std::vector<ImportSpec>& out) {
    out.push_back({"FLTMGR.SYS", "FltCreateFile", Conv::kStdcall, 14, kPassiveLevel,
                   Failure::kStatus, FltCreateFile});
    out.push_back(
        {"FLTMGR.SYS", "FltClose", Conv::kStdcall, 1, kPassiveLevel, Failure::kCannot, FltClose});
    out.push_back({"ntoskrnl.exe", "FsRtlIsPagingFile", Conv::kStdcall, 1, kAnyLevel,
                   Failure::kCannot, FsRtlIsPagingFile});
}

}  // namespace kyt::kernelrun
