// Code page conversion through the kernel's ANSI routines, and the existence
// test made below this filter.
#include "driver/core/bytes.h"
#include "driver/kernel/kernel_services.h"
#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

bool IsMissing(NTSTATUS status) {
    return status == STATUS_OBJECT_NAME_NOT_FOUND || status == STATUS_OBJECT_PATH_NOT_FOUND ||
           status == STATUS_NO_SUCH_FILE;
}

}  // namespace

// Converted into a string of the kernel's and copied: a conversion into the
// caller's buffer would need room for a terminator the caller did not ask for.
bool NtKernelServices::WideToAnsi(core::WideText text, char* out, uint32_t capacity,
                                  uint32_t* written) {
    if (text.length > 0x7FFF)
        return false;
    USHORT bytes = static_cast<USHORT>(text.length * 2);
    UNICODE_STRING source{bytes, bytes, const_cast<WCHAR*>(text.units)};
    ANSI_STRING ansi{};
    if (!NT_SUCCESS(RtlUnicodeStringToAnsiString(&ansi, &source, 1)))
        return false;
    bool fits = ansi.Length <= capacity;
    if (fits) {
        core::CopyBytes(out, ansi.Buffer, ansi.Length);
        *written = ansi.Length;
    }
    RtlFreeAnsiString(&ansi);
    return fits;
}

// A create through our own instance goes only to the instances below it, so
// the file system answers and our pre-operation callback never sees it. Any
// answer but "not found" (a refusal, a sharing conflict) means the file is there.
bool NtKernelServices::FileExists(void* volumeContext, core::Text path) {
    if (volumeContext == nullptr || path.length == 0)
        return false;
    ANSI_STRING ansi{path.length, path.length, const_cast<char*>(path.bytes)};
    UNICODE_STRING name{};
    if (!NT_SUCCESS(RtlAnsiStringToUnicodeString(&name, &ansi, 1)))
        return true;  // unknown: not counted as missing
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES),
                                 nullptr,
                                 &name,
                                 OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE,
                                 nullptr,
                                 nullptr};
    HANDLE file = nullptr;
    IO_STATUS_BLOCK io{};
    NTSTATUS status =
        FltCreateFile(Layer().filter, static_cast<PFLT_INSTANCE>(volumeContext), &file,
                      FILE_READ_ATTRIBUTES, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                      FILE_SHARE_ALL, FILE_OPEN, 0, nullptr, 0, IO_IGNORE_SHARE_ACCESS_CHECK);
    RtlFreeUnicodeString(&name);
    if (NT_SUCCESS(status)) {
        FltClose(file);
        return true;
    }
    return !IsMissing(status);
}

}  // namespace kyt::kernel
