/*
 * Turns a Filter Manager request into the plain facts the core decides on. PreOperationCallback
 * calls ReadRequestFacts first, and FileObjectValid only once the core wants the request. For
 * set-information requests the class is settled before the rename target is looked for. Nothing is
 * copied out of the rename buffer: renameTarget points into it, so the facts must not outlive the
 * callback.
 */
#include "driver/kernel/request_facts.h"

namespace kyt::kernel {
namespace {

constexpr ULONG kRenameNameOffset = offsetof(FILE_RENAME_INFORMATION, FileName);

// The newer disposition and rename classes carry the same request as the ones
// the core knows; a disposition that only clears the delete flag is no delete.
uint32_t InformationClass(const FLT_PARAMETERS::SetFileInformationParameters& p) {
    switch (p.FileInformationClass) {
        case FileDispositionInformationEx: {
            const auto* info = static_cast<const FILE_DISPOSITION_INFORMATION_EX*>(p.InfoBuffer);
            // The length test comes before Flags is read; a missing or short buffer keeps the Ex
            // class.
            bool deletes = info != nullptr && p.Length >= sizeof(FILE_DISPOSITION_INFORMATION_EX) &&
                           (info->Flags & FILE_DISPOSITION_DELETE) != 0;
            return deletes ? FileDispositionInformation : FileDispositionInformationEx;
        }
        case FileRenameInformationEx:
            // Both rename classes share one buffer layout, so ReadRenameTarget can read either.
            return FileRenameInformation;
        default:
            return p.FileInformationClass;
    }
}

// The target's units, never more than the information buffer holds.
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

}  // namespace

void ReadRequestFacts(const FLT_CALLBACK_DATA& data, const FLT_RELATED_OBJECTS& objects,
                      core::RequestFacts* facts) {
    *facts = core::RequestFacts{};
    const FLT_IO_PARAMETER_BLOCK& iopb = *data.Iopb;
    facts->majorFunction = iopb.MajorFunction;
    if (iopb.MajorFunction == core::IRP_MJ_CREATE) {
        facts->parameter = iopb.Parameters.Create.Options;
    } else if (iopb.MajorFunction == core::IRP_MJ_SET_INFORMATION) {
        facts->parameter = InformationClass(iopb.Parameters.SetFileInformation);
        // Tested on the translated class, so an Ex rename gets its target read too.
        if (facts->parameter == FileRenameInformation)
            ReadRenameTarget(iopb.Parameters.SetFileInformation, facts);
    }
    facts->processId = reinterpret_cast<uintptr_t>(PsGetCurrentProcessId());
    // The core hands this instance back to FileExists, which issues its create through it.
    facts->volumeContext = objects.Instance;
    facts->pagingIo = (iopb.IrpFlags & IRP_PAGING_IO) != 0;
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
