#include "driver/kernel/file_name.h"

namespace kyt::kernel {

NormalizedName::~NormalizedName() {
    if (converted_)
        RtlFreeAnsiString(&ansi_);
}

bool NormalizedName::Query(FLT_CALLBACK_DATA* data) {
    FLT_FILE_NAME_INFORMATION* info = nullptr;
    NTSTATUS status = FltGetFileNameInformation(
        data, FLT_FILE_NAME_NORMALIZED | FLT_FILE_NAME_QUERY_ALWAYS_ALLOW_CACHE_LOOKUP, &info);
    if (!NT_SUCCESS(status) || info == nullptr)
        return false;
    // Only the full name is used; the parse fills the parts beside it.
    FltParseFileNameInformation(info);
    converted_ = NT_SUCCESS(RtlUnicodeStringToAnsiString(&ansi_, &info->Name, 1));
    FltReleaseFileNameInformation(info);
    return converted_ && ansi_.Length > 0;
}

}  // namespace kyt::kernel
