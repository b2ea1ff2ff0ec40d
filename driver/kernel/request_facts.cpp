#include "driver/kernel/request_facts.h"

#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

constexpr ULONG kRenameNameOffset = offsetof(FILE_RENAME_INFORMATION, FileName);

// The newer and the bypass-access-check classes carry the same request as the
// ones the core knows; a disposition that only clears the delete flag is no
// delete.
uint32_t InformationClass(const FLT_PARAMETERS::SetFileInformationParameters& p) {
    switch (p.FileInformationClass) {
        case FileDispositionInformationEx: {
            const auto* info = static_cast<const FILE_DISPOSITION_INFORMATION_EX*>(p.InfoBuffer);
            bool deletes = info != nullptr && p.Length >= sizeof(FILE_DISPOSITION_INFORMATION_EX) &&
                           (info->Flags & FILE_DISPOSITION_DELETE) != 0;
            return deletes ? FileDispositionInformation : FileDispositionInformationEx;
        }
        case FileRenameInformationEx:
        case FileRenameInformationBypassAccessCheck:
        case FileRenameInformationExBypassAccessCheck:
            return FileRenameInformation;
        case FileLinkInformationEx:
        case FileLinkInformationBypassAccessCheck:
        case FileLinkInformationExBypassAccessCheck:
            return FileLinkInformation;
        default:
            return p.FileInformationClass;
    }
}

// The target's units as the caller wrote them, never more than the
// information buffer holds (FILE_LINK_INFORMATION has the same layout).
void ReadRenameTarget(const FLT_PARAMETERS::SetFileInformationParameters& p,
                      core::RequestFacts* facts) {
    const auto* info = static_cast<const FILE_RENAME_INFORMATION*>(p.InfoBuffer);
    if (info == nullptr || p.Length < kRenameNameOffset)
        return;
    ULONG bytes = info->FileNameLength;
    // The check above keeps this subtraction from wrapping. With the name at offset 20 and Length
    // 40, a FileNameLength of 100 is cut to 20 bytes, which makes 10 units.
    if (bytes > p.Length - kRenameNameOffset)
        bytes = p.Length - kRenameNameOffset;
    facts->renamePresent = true;
    facts->renameTarget = info->FileName;
    facts->renameTargetLength = static_cast<int32_t>(bytes / 2);
}

// A section whose pages may be written back to the file.
uint32_t WritableSection(const FLT_PARAMETERS::AcquireForSectionSynchronizationParameters& p) {
    return p.SyncType == SyncTypeCreateSection &&
                   (p.PageProtection & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE)) != 0
               ? 1
               : 0;
}

// The process the request came from names both the id and the short name, so a
// record never pairs one process's id with another's name.
void Requestor(FLT_CALLBACK_DATA& data, core::RequestFacts* facts) {
    PEPROCESS process = FltGetRequestorProcess(&data);
    if (process == nullptr)
        process = IoGetCurrentProcess();
    if (process == nullptr) {
        facts->processId = reinterpret_cast<uintptr_t>(PsGetCurrentProcessId());
        return;
    }
    facts->processId = reinterpret_cast<uintptr_t>(PsGetProcessId(process));
    const int32_t offset = Layer().processNameOffset;
    if (offset != 0)
        facts->processNameField = reinterpret_cast<const char*>(process) + offset;
}

}  // namespace

void ReadRequestFacts(FLT_CALLBACK_DATA& data, const FLT_RELATED_OBJECTS& objects,
                      core::RequestFacts* facts) {
    *facts = core::RequestFacts{};
    const FLT_IO_PARAMETER_BLOCK& iopb = *data.Iopb;
    facts->majorFunction = iopb.MajorFunction;
    if (iopb.MajorFunction == core::IRP_MJ_CREATE) {
        facts->parameter = iopb.Parameters.Create.Options;
    } else if (iopb.MajorFunction == core::IRP_MJ_SET_INFORMATION) {
        facts->parameter = InformationClass(iopb.Parameters.SetFileInformation);
        if (facts->parameter == FileRenameInformation || facts->parameter == FileLinkInformation)
            ReadRenameTarget(iopb.Parameters.SetFileInformation, facts);
    } else if (iopb.MajorFunction == core::IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION) {
        facts->parameter = WritableSection(iopb.Parameters.AcquireForSectionSynchronization);
    }
    Requestor(data, facts);
    facts->volumeContext = objects.Instance;
    facts->pagingIo = (iopb.IrpFlags & IRP_PAGING_IO) != 0;
    facts->topLevelIrp = IoGetTopLevelIrp() != nullptr;
}

bool FileObjectValid(const FLT_RELATED_OBJECTS& objects) {
    const FILE_OBJECT* file = objects.FileObject;
    if (file == nullptr)
        return false;
    void* name = file->FileName.Buffer;
    void* device = file->DeviceObject;
    // Each null test precedes the mapping test of the same pointer. On false, PreOperationCallback
    // passes the request on without asking for its name.
    return name != nullptr && MmIsAddressValid(name) != 0 && device != nullptr &&
           MmIsAddressValid(device) != 0;
}

}  // namespace kyt::kernel
