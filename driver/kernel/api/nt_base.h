// The kernel's basic types, counted strings, object attributes and the few
// I/O structures the driver reads, declared for both processor widths (and for
// the host, which compiles the layer against a test double with x86_64 layouts).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Kernel routines and callbacks use stdcall on x86; x64 has one convention.
#if defined(__i386__)
#define KYT_NTAPI __attribute__((stdcall))
// Passes the first two arguments in ECX and EDX. A routine declared with the wrong convention
// would look for its argument on the stack.
#define KYT_FASTCALL __attribute__((fastcall))
#else
#define KYT_NTAPI
#define KYT_FASTCALL
#endif

// POINTER_ALIGNMENT: 8-byte alignment of a member on x64, nothing on x86.
#if defined(__i386__)
#define KYT_POINTER_ALIGNMENT
#else
// On x64 it moves a small member to the next 8-byte boundary: FileAttributes, after a ULONG at
// offset 8, goes to 16 instead of 12.
#define KYT_POINTER_ALIGNMENT alignas(8)
#endif

using NTSTATUS = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;
using BOOLEAN = uint8_t;
using WCHAR = char16_t;  // 16 bits on Windows; wchar_t is 32 bits on the host
using HANDLE = void*;
using ULONG_PTR = uintptr_t;
using SIZE_T = size_t;
using ACCESS_MASK = uint32_t;
using KIRQL = uint8_t;
using KPROCESSOR_MODE = int8_t;
using DEVICE_TYPE = uint32_t;

// Reinterprets the unsigned code as signed, so codes with the top bit set become negative:
// 0xC0000022 becomes -1073741790. NT_SUCCESS depends on that sign.
constexpr NTSTATUS NtStatus(uint32_t value) {
    return static_cast<NTSTATUS>(value);
}
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = NtStatus(0xC0000001u);
inline constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = NtStatus(0xC0000004u);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = NtStatus(0xC000000Du);
inline constexpr NTSTATUS STATUS_NO_SUCH_FILE = NtStatus(0xC000000Fu);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = NtStatus(0xC0000022u);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = NtStatus(0xC0000023u);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = NtStatus(0xC0000034u);
inline constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = NtStatus(0xC000003Au);
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = NtStatus(0xC000009Au);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = NtStatus(0xC00000BBu);
// A warning rather than an error code, but its top bit is set, so NT_SUCCESS is false for it even
// though the call may have returned partial data.
inline constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = NtStatus(0x80000005u);
// Returned from the instance setup callback to decline a volume.
inline constexpr NTSTATUS STATUS_FLT_DO_NOT_ATTACH = NtStatus(0xC01C000Fu);

constexpr bool NT_SUCCESS(NTSTATUS status) {
    return status >= 0;
}

// The halves overlay QuadPart in little-endian order, so -1 reads as LowPart 0xFFFFFFFF and
// HighPart -1.
union LARGE_INTEGER {
    struct Parts {
        ULONG LowPart;
        LONG HighPart;
    } u;
    int64_t QuadPart;
};

// Divide Length by sizeof(WCHAR) to count characters: 10 bytes are 5 characters. Buffer need not
// be terminated, so code must stop at Length.
struct UNICODE_STRING {
    USHORT Length;  // bytes, no terminator
    USHORT MaximumLength;
    WCHAR* Buffer;
};

struct ANSI_STRING {
    USHORT Length;
    USHORT MaximumLength;
    char* Buffer;
};

struct LIST_ENTRY {
    LIST_ENTRY* Flink;
    LIST_ENTRY* Blink;
};

// The pointer in the union widens the first slot to 8 bytes on x64, which puts Information at
// offset 8. Status fills only its low 4 bytes.
struct IO_STATUS_BLOCK {
    union StatusOrPointer {
        NTSTATUS Status;
        void* Pointer;
    } u;
    ULONG_PTR Information;
};

// Length must hold sizeof(OBJECT_ATTRIBUTES), 24 on x86 and 48 on x64. ObjectName is relative to
// RootDirectory when that is not null.
struct OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    UNICODE_STRING* ObjectName;
    ULONG Attributes;
    void* SecurityDescriptor;
    void* SecurityQualityOfService;
};
inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
// Puts the new handle in the kernel's handle table, so user code in the current process cannot use
// or close it.
inline constexpr ULONG OBJ_KERNEL_HANDLE = 0x200;

// Holds ids, not open handles, although the type is HANDLE; they must not be passed to ZwClose.
struct CLIENT_ID {
    HANDLE UniqueProcess;
    HANDLE UniqueThread;
};

struct TIME_FIELDS {
    int16_t Year;
    int16_t Month;
    int16_t Day;
    int16_t Hour;
    int16_t Minute;
    int16_t Second;
    int16_t Milliseconds;
    int16_t Weekday;
};

// Opaque; caller-allocated in non-paged memory.
struct alignas(8) ERESOURCE {
    // Reserves the full size the kernel initialises, 56 bytes or 104. A smaller array would let it
    // write into whatever follows.
    uint8_t opaque[sizeof(void*) == 4 ? 56 : 104];
};

struct DEVICE_OBJECT;
struct KPROCESS_OBJECT;  // EPROCESS, only ever handled by address
using PEPROCESS = KPROCESS_OBJECT*;
struct KTHREAD_OBJECT;
using PETHREAD = KTHREAD_OBJECT*;

// The leading members of FILE_OBJECT, up to the name the driver checks.
struct FILE_OBJECT {
    // Only a prefix of the real object is declared, so sizeof(FILE_OBJECT) is too small for
    // allocating or copying one; use it through kernel-supplied pointers.
    int16_t Type;
    int16_t Size;
    DEVICE_OBJECT* DeviceObject;
    void* Vpb;
    void* FsContext;
    void* FsContext2;
    void* SectionObjectPointer;
    void* PrivateCacheMap;
    NTSTATUS FinalStatus;
    FILE_OBJECT* RelatedFileObject;
    BOOLEAN LockOperation;
    BOOLEAN DeletePending;
    BOOLEAN ReadAccess;
    BOOLEAN WriteAccess;
    BOOLEAN DeleteAccess;
    BOOLEAN SharedRead;
    BOOLEAN SharedWrite;
    BOOLEAN SharedDelete;
    ULONG Flags;
    // Reliable only while the file is being opened; afterwards the file system may change or free
    // the text.
    UNICODE_STRING FileName;
};

// A variable-length record: the name starts at offsetof(FileName) and runs for FileNameLength
// bytes. On x64 a 10-character name needs 20 + 20 = 40 bytes, so bounds checks should use the
// offset, not sizeof, which includes one character and padding.
struct FILE_RENAME_INFORMATION {
    BOOLEAN ReplaceIfExists;  // FILE_RENAME_INFORMATION_EX: ULONG Flags here
    HANDLE RootDirectory;
    ULONG FileNameLength;  // bytes
    WCHAR FileName[1];
};

struct FILE_DISPOSITION_INFORMATION_EX {
    ULONG Flags;
};
// Test this bit rather than Flags as a whole, since a request without it clears a pending delete.
inline constexpr ULONG FILE_DISPOSITION_DELETE = 0x1;

// Information classes the driver looks at.
inline constexpr uint32_t FileBasicInformation = 4;
inline constexpr uint32_t FileRenameInformation = 10;
inline constexpr uint32_t FileDispositionInformation = 13;
inline constexpr uint32_t FileLinkInformation = 11;
inline constexpr uint32_t FileRenameInformationBypassAccessCheck = 56;
inline constexpr uint32_t FileLinkInformationBypassAccessCheck = 57;
inline constexpr uint32_t FileDispositionInformationEx = 64;
inline constexpr uint32_t FileRenameInformationEx = 65;
inline constexpr uint32_t FileRenameInformationExBypassAccessCheck = 66;
inline constexpr uint32_t FileLinkInformationEx = 72;
inline constexpr uint32_t FileLinkInformationExBypassAccessCheck = 73;

inline constexpr ULONG IRP_PAGING_IO = 0x2;
inline constexpr ULONG FILE_OPEN_BY_FILE_ID = 0x2000;

inline constexpr int NonPagedPool = 0;
inline constexpr int PagedPool = 1;
inline constexpr int NonPagedPoolNx = 512;  // Windows 8 and later
inline constexpr KIRQL PASSIVE_LEVEL = 0;
// The highest level at which paged memory may be touched; above it a page fault cannot be
// serviced.
inline constexpr KIRQL APC_LEVEL = 1;

inline constexpr ACCESS_MASK FILE_READ_ATTRIBUTES = 0x80;
inline constexpr ULONG FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr ULONG FILE_SHARE_ALL = 0x7;  // read | write | delete
inline constexpr ULONG FILE_OPEN = 1;
// Lets an open succeed despite another opener's share mode; it belongs in the flags argument of
// FltCreateFile, not in createOptions.
inline constexpr ULONG IO_IGNORE_SHARE_ACCESS_CHECK = 0x800;
inline constexpr ACCESS_MASK PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr ACCESS_MASK PROCESS_ALL_ACCESS = 0x1FFFFF;
// The query writes a UNICODE_STRING followed by its characters into the same buffer, so the buffer
// needs room for both and must outlive the string.
inline constexpr int ProcessImageFileName = 27;

#if defined(__i386__)
static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(UNICODE_STRING) == 8);
static_assert(sizeof(ANSI_STRING) == 8 && offsetof(ANSI_STRING, Buffer) == 4);
static_assert(sizeof(IO_STATUS_BLOCK) == 8 && offsetof(IO_STATUS_BLOCK, Information) == 4);
static_assert(sizeof(OBJECT_ATTRIBUTES) == 24 && offsetof(OBJECT_ATTRIBUTES, Attributes) == 12);
static_assert(offsetof(OBJECT_ATTRIBUTES, SecurityDescriptor) == 16);
static_assert(sizeof(CLIENT_ID) == 8 && sizeof(ERESOURCE) == 56);
static_assert(offsetof(FILE_OBJECT, DeviceObject) == 4 && offsetof(FILE_OBJECT, FileName) == 0x30);
static_assert(sizeof(FILE_RENAME_INFORMATION) == 16);
static_assert(offsetof(FILE_RENAME_INFORMATION, FileNameLength) == 8);
static_assert(offsetof(FILE_RENAME_INFORMATION, FileName) == 12);
#else
static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(UNICODE_STRING) == 16);
static_assert(sizeof(ANSI_STRING) == 16 && offsetof(ANSI_STRING, Buffer) == 8);
static_assert(sizeof(IO_STATUS_BLOCK) == 16 && offsetof(IO_STATUS_BLOCK, Information) == 8);
static_assert(sizeof(OBJECT_ATTRIBUTES) == 48 && offsetof(OBJECT_ATTRIBUTES, Attributes) == 24);
static_assert(offsetof(OBJECT_ATTRIBUTES, SecurityDescriptor) == 32);
static_assert(sizeof(CLIENT_ID) == 16 && sizeof(ERESOURCE) == 104);
static_assert(offsetof(FILE_OBJECT, DeviceObject) == 8 && offsetof(FILE_OBJECT, FileName) == 0x58);
// The members end at byte 22 and pointer alignment rounds the size up to 24, while FileName still
// starts at 20.
static_assert(sizeof(FILE_RENAME_INFORMATION) == 24);
static_assert(offsetof(FILE_RENAME_INFORMATION, FileNameLength) == 16);
static_assert(offsetof(FILE_RENAME_INFORMATION, FileName) == 20);
#endif
static_assert(sizeof(TIME_FIELDS) == 16 && offsetof(TIME_FIELDS, Hour) == 6);
static_assert(offsetof(TIME_FIELDS, Second) == 10);
