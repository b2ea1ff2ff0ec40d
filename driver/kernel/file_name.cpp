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
    // The parse finds the stream (":x", "::$DATA") at the name's end; the rules
    // know files, so it is left out.
    UNICODE_STRING file = info->Name;
    if (NT_SUCCESS(FltParseFileNameInformation(info)) && info->Stream.Length <= file.Length)
        file.Length = static_cast<USHORT>(file.Length - info->Stream.Length);
    converted_ = NT_SUCCESS(RtlUnicodeStringToAnsiString(&ansi_, &file, 1));
    FltReleaseFileNameInformation(info);
    return converted_ && ansi_.Length > 0;
}

DestinationName::~DestinationName() {
    if (info_ != nullptr)
        FltReleaseFileNameInformation(info_);
}

bool DestinationName::Query(FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS& objects) {
    const FLT_PARAMETERS::SetFileInformationParameters& p =
        data->Iopb->Parameters.SetFileInformation;
    const auto* rename = static_cast<FILE_RENAME_INFORMATION*>(p.InfoBuffer);
    constexpr ULONG kNameOffset = offsetof(FILE_RENAME_INFORMATION, FileName);
    if (rename == nullptr || p.Length < kNameOffset)
        return false;
    ULONG bytes = rename->FileNameLength;
    if (bytes > p.Length - kNameOffset)
        bytes = p.Length - kNameOffset;
    NTSTATUS status = FltGetDestinationFileNameInformation(
        objects.Instance, objects.FileObject, rename->RootDirectory,
        const_cast<WCHAR*>(rename->FileName), bytes,
        FLT_FILE_NAME_NORMALIZED | FLT_FILE_NAME_QUERY_DEFAULT, &info_);
    if (!NT_SUCCESS(status))
        info_ = nullptr;
    return info_ != nullptr && info_->Name.Length > 0;
}

}  // namespace kyt::kernel
