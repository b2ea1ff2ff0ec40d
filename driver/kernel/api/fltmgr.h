// The Filter Manager's structures, callback types and routines that the driver
// uses, written for both widths with their layouts checked below.
#pragma once

#include "driver/kernel/api/nt_base.h"

// Declares the contract between a minifilter driver and the Filter Manager, as plain structures
// whose byte layout has to match what the system reads and writes. A filter fills
// FLT_REGISTRATION, registers it, and starts filtering once its own state is ready. From then on
// each intercepted operation arrives as FLT_CALLBACK_DATA, whose Iopb leads to the parameter
// union, with FLT_RELATED_OBJECTS naming the filter, volume, instance and file involved. File
// names are fetched, parsed and released through a separate reference-counted structure. A
// communication port carries messages from user mode through the connect, disconnect and message
// callbacks.
struct FLT_FILTER_OBJECT;
struct FLT_VOLUME_OBJECT;
struct FLT_INSTANCE_OBJECT;
struct FLT_PORT_OBJECT;
using PFLT_FILTER = FLT_FILTER_OBJECT*;
using PFLT_VOLUME = FLT_VOLUME_OBJECT*;
using PFLT_INSTANCE = FLT_INSTANCE_OBJECT*;
using PFLT_PORT = FLT_PORT_OBJECT*;

using FLT_PREOP_CALLBACK_STATUS = int;
using FLT_POSTOP_CALLBACK_STATUS = int;
using FLT_FILESYSTEM_TYPE = int;
// The post-operation callback runs only after this status, and it receives whatever the
// pre-operation callback stored in completionContext.
inline constexpr FLT_PREOP_CALLBACK_STATUS FLT_PREOP_SUCCESS_WITH_CALLBACK = 0;
// Ends the operation in the pre-operation callback, so lower filters and the file system never see
// it. The callback must set IoStatus first, because that becomes the caller's result.
inline constexpr FLT_PREOP_CALLBACK_STATUS FLT_PREOP_COMPLETE = 4;
inline constexpr FLT_POSTOP_CALLBACK_STATUS FLT_POSTOP_FINISHED_PROCESSING = 0;

inline constexpr USHORT FLT_REGISTRATION_VERSION_0202 = 0x0202;
inline constexpr UCHAR IRP_MJ_OPERATION_END = 0x80;
inline constexpr ACCESS_MASK FLT_PORT_ALL_ACCESS = 0x001F0001;
inline constexpr DEVICE_TYPE FILE_DEVICE_NETWORK_FILE_SYSTEM = 0x14;
inline constexpr ULONG FLT_FILE_NAME_NORMALIZED = 0x01;
inline constexpr ULONG FLT_FILE_NAME_QUERY_DEFAULT = 0x0100;
inline constexpr ULONG FLT_FILE_NAME_QUERY_ALWAYS_ALLOW_CACHE_LOOKUP = 0x0400;
inline constexpr ULONG FLTFL_OPERATION_REGISTRATION_SKIP_PAGING_IO = 0x1;
inline constexpr ULONG FLTFL_POST_OPERATION_DRAINING = 0x1;
inline constexpr UCHAR IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION = 0xFF;
inline constexpr ULONG SyncTypeCreateSection = 1;
inline constexpr ULONG PAGE_READWRITE = 0x04;
inline constexpr ULONG PAGE_EXECUTE_READWRITE = 0x40;

#if defined(__i386__)
#pragma pack(push, 4)  // the whole union is 4-byte packed on x86
#endif
union FLT_PARAMETERS {
    struct CreateParameters {
        void* SecurityContext;
        // Split it before comparing: 0x01000020 holds disposition 0x01 (FILE_OPEN) after a shift
        // right by 24, and options 0x20 after masking with 0x00FFFFFF.
        ULONG Options;  // disposition in the top 8 bits, options in the low 24
        KYT_POINTER_ALIGNMENT USHORT FileAttributes;
        USHORT ShareAccess;
        KYT_POINTER_ALIGNMENT ULONG EaLength;
        void* EaBuffer;
        // On x86 the 4-byte packing keeps this at offset 20, right after EaBuffer. An 8-byte
        // aligned member would move to 24 and the union would grow from 28 to 32 bytes.
        LARGE_INTEGER AllocationSize;
    } Create;
    struct SetFileInformationParameters {
        ULONG Length;
        // Decides how InfoBuffer is to be read, so check it, and check Length against the chosen
        // structure, before casting the buffer.
        KYT_POINTER_ALIGNMENT uint32_t FileInformationClass;
        FILE_OBJECT* ParentOfTarget;
        // The members share one pointer-sized slot, 4 bytes on x86 and 8 on x64, which is what
        // places InfoBuffer at offset 16 or 32.
        union Arm {
            struct Flags {
                BOOLEAN ReplaceIfExists;
                BOOLEAN AdvanceOnly;
            } Rename;
            ULONG ClusterCount;
            HANDLE DeleteHandle;
        } u;
        void* InfoBuffer;
    } SetFileInformation;
    struct AcquireForSectionSynchronizationParameters {
        ULONG SyncType;  // FS_FILTER_SECTION_SYNC_TYPE
        ULONG PageProtection;
    } AcquireForSectionSynchronization;
    struct OtherParameters {
        void* Argument1;
        void* Argument2;
        void* Argument3;
        void* Argument4;
        void* Argument5;
        void* Argument6;
    } Others;
};
#if defined(__i386__)
#pragma pack(pop)
#endif

// Four single-byte members follow IrpFlags, so TargetFileObject lands on offset 8 at both widths
// without padding. Parameters then starts at 16 on x86 and 24 on x64.
struct FLT_IO_PARAMETER_BLOCK {
    ULONG IrpFlags;
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR OperationFlags;
    UCHAR Reserved;
    FILE_OBJECT* TargetFileObject;
    PFLT_INSTANCE TargetInstance;
    FLT_PARAMETERS Parameters;
};

struct FLT_CALLBACK_DATA {
    ULONG Flags;
    PETHREAD Thread;
    FLT_IO_PARAMETER_BLOCK* Iopb;
    // Holds the operation's result in a post-operation callback, and is where a pre-operation
    // callback puts the result when it returns FLT_PREOP_COMPLETE.
    IO_STATUS_BLOCK IoStatus;
    void* TagData;
    // Both views cover the same four pointers: two list links plus two context slots, or four free
    // slots. Using one view overwrites the other.
    union Links {
        struct Queue {
            LIST_ENTRY QueueLinks;
            void* QueueContext[2];
        } q;
        void* FilterContext[4];
    } u;
    // Tells whether the request came from kernel or user mode. It sits after the four-pointer
    // union, at offset 40 on x86 and 80 on x64, so a change to that union would misplace it.
    KPROCESSOR_MODE RequestorMode;
};

// Passed to callbacks as const and owned by the Filter Manager. The two USHORTs take 4 bytes, so
// x64 has 4 bytes of padding before Filter at offset 8.
struct FLT_RELATED_OBJECTS {
    USHORT Size;
    USHORT TransactionContext;
    PFLT_FILTER Filter;
    PFLT_VOLUME Volume;
    PFLT_INSTANCE Instance;
    FILE_OBJECT* FileObject;
    void* Transaction;
};

// Name is the full name, and the strings after it point into parts of it, so none may be used
// after the structure is released. Share, Extension, Stream, FinalComponent and ParentDir are
// filled in by FltParseFileNameInformation.
struct FLT_FILE_NAME_INFORMATION {
    USHORT Size;
    USHORT NamesParsed;
    ULONG Format;
    UNICODE_STRING Name;
    UNICODE_STRING Volume;
    UNICODE_STRING Share;
    UNICODE_STRING Extension;
    UNICODE_STRING Stream;
    UNICODE_STRING FinalComponent;
    UNICODE_STRING ParentDir;
};

using PFLT_PRE_OPERATION_CALLBACK = FLT_PREOP_CALLBACK_STATUS(KYT_NTAPI*)(
    FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS* objects, void** completionContext);
using PFLT_POST_OPERATION_CALLBACK = FLT_POSTOP_CALLBACK_STATUS(KYT_NTAPI*)(
    FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS* objects, void* completionContext,
    ULONG flags);
using PFLT_FILTER_UNLOAD_CALLBACK = NTSTATUS(KYT_NTAPI*)(ULONG flags);
using PFLT_INSTANCE_SETUP_CALLBACK = NTSTATUS(KYT_NTAPI*)(const FLT_RELATED_OBJECTS* objects,
                                                          ULONG flags, DEVICE_TYPE volumeDeviceType,
                                                          FLT_FILESYSTEM_TYPE volumeFilesystemType);
using PFLT_CONNECT_NOTIFY = NTSTATUS(KYT_NTAPI*)(PFLT_PORT clientPort, void* serverPortCookie,
                                                 void* connectionContext, ULONG sizeOfContext,
                                                 void** connectionPortCookie);
using PFLT_DISCONNECT_NOTIFY = void(KYT_NTAPI*)(void* connectionCookie);
using PFLT_MESSAGE_NOTIFY = NTSTATUS(KYT_NTAPI*)(void* portCookie, void* inputBuffer,
                                                 ULONG inputBufferLength, void* outputBuffer,
                                                 ULONG outputBufferLength,
                                                 ULONG* returnOutputBufferLength);
// A callback slot the driver leaves empty.
using PFLT_UNUSED_CALLBACK = void (*)();

// One array element per major function. Flags aligns to offset 4 and the callbacks follow at 8, so
// an element is 20 bytes on x86 and 32 on x64; a wrong size would misread every element after the
// first.
struct FLT_OPERATION_REGISTRATION {
    UCHAR MajorFunction;
    ULONG Flags;
    PFLT_PRE_OPERATION_CALLBACK PreOperation;
    PFLT_POST_OPERATION_CALLBACK PostOperation;
    void* Reserved1;
};

// Size and Version tell the Filter Manager which members exist, so they must agree with this
// layout: 8 leading bytes plus 12 pointers, which is 56 bytes on x86 and 104 on x64. Leave
// optional callbacks null.
struct FLT_REGISTRATION {
    USHORT Size;
    USHORT Version;
    ULONG Flags;
    const void* ContextRegistration;
    const FLT_OPERATION_REGISTRATION* OperationRegistration;
    PFLT_FILTER_UNLOAD_CALLBACK FilterUnloadCallback;
    PFLT_INSTANCE_SETUP_CALLBACK InstanceSetupCallback;
    PFLT_UNUSED_CALLBACK InstanceQueryTeardownCallback;
    PFLT_UNUSED_CALLBACK InstanceTeardownStartCallback;
    PFLT_UNUSED_CALLBACK InstanceTeardownCompleteCallback;
    PFLT_UNUSED_CALLBACK GenerateFileNameCallback;
    PFLT_UNUSED_CALLBACK NormalizeNameComponentCallback;
    PFLT_UNUSED_CALLBACK NormalizeContextCleanupCallback;
    PFLT_UNUSED_CALLBACK TransactionNotificationCallback;
    PFLT_UNUSED_CALLBACK NormalizeNameComponentExCallback;
};

extern "C" {
NTSTATUS KYT_NTAPI FltRegisterFilter(void* driverObject, const FLT_REGISTRATION* registration,
                                     PFLT_FILTER* filter);
NTSTATUS KYT_NTAPI FltStartFiltering(PFLT_FILTER filter);
void KYT_NTAPI FltUnregisterFilter(PFLT_FILTER filter);
NTSTATUS KYT_NTAPI FltBuildDefaultSecurityDescriptor(void** securityDescriptor,
                                                     ACCESS_MASK desiredAccess);
void KYT_NTAPI FltFreeSecurityDescriptor(void* securityDescriptor);
NTSTATUS KYT_NTAPI FltCreateCommunicationPort(PFLT_FILTER filter, PFLT_PORT* serverPort,
                                              OBJECT_ATTRIBUTES* attributes, void* serverPortCookie,
                                              PFLT_CONNECT_NOTIFY connect,
                                              PFLT_DISCONNECT_NOTIFY disconnect,
                                              PFLT_MESSAGE_NOTIFY message, LONG maxConnections);
void KYT_NTAPI FltCloseCommunicationPort(PFLT_PORT serverPort);
void KYT_NTAPI FltCloseClientPort(PFLT_FILTER filter, PFLT_PORT* clientPort);
NTSTATUS KYT_NTAPI FltGetFileNameInformation(FLT_CALLBACK_DATA* data, ULONG nameOptions,
                                             FLT_FILE_NAME_INFORMATION** information);
NTSTATUS KYT_NTAPI FltParseFileNameInformation(FLT_FILE_NAME_INFORMATION* information);
void KYT_NTAPI FltReleaseFileNameInformation(FLT_FILE_NAME_INFORMATION* information);
NTSTATUS KYT_NTAPI FltCreateFile(PFLT_FILTER filter, PFLT_INSTANCE instance, HANDLE* file,
                                 ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* attributes,
                                 IO_STATUS_BLOCK* ioStatus, LARGE_INTEGER* allocationSize,
                                 ULONG fileAttributes, ULONG shareAccess, ULONG createDisposition,
                                 ULONG createOptions, void* eaBuffer, ULONG eaLength, ULONG flags);
NTSTATUS KYT_NTAPI FltClose(HANDLE file);
NTSTATUS KYT_NTAPI FltGetDestinationFileNameInformation(PFLT_INSTANCE instance, FILE_OBJECT* file,
                                                        HANDLE rootDirectory, WCHAR* fileName,
                                                        ULONG fileNameLength, ULONG nameOptions,
                                                        FLT_FILE_NAME_INFORMATION** information);
void KYT_NTAPI FltCancelFileOpen(PFLT_INSTANCE instance, FILE_OBJECT* file);
PEPROCESS KYT_NTAPI FltGetRequestorProcess(FLT_CALLBACK_DATA* data);
}

#if defined(__i386__)
static_assert(sizeof(FLT_REGISTRATION) == 56);
static_assert(offsetof(FLT_REGISTRATION, OperationRegistration) == 12);
static_assert(offsetof(FLT_REGISTRATION, FilterUnloadCallback) == 16);
static_assert(offsetof(FLT_REGISTRATION, InstanceSetupCallback) == 20);
static_assert(offsetof(FLT_REGISTRATION, NormalizeNameComponentExCallback) == 52);
static_assert(sizeof(FLT_OPERATION_REGISTRATION) == 20);
static_assert(offsetof(FLT_OPERATION_REGISTRATION, PostOperation) == 12);
static_assert(sizeof(FLT_CALLBACK_DATA) == 44 && offsetof(FLT_CALLBACK_DATA, Iopb) == 8);
static_assert(offsetof(FLT_CALLBACK_DATA, IoStatus) == 12);
static_assert(offsetof(FLT_CALLBACK_DATA, RequestorMode) == 40);
static_assert(sizeof(FLT_IO_PARAMETER_BLOCK) == 44);
static_assert(offsetof(FLT_IO_PARAMETER_BLOCK, TargetInstance) == 12);
static_assert(offsetof(FLT_IO_PARAMETER_BLOCK, Parameters) == 16);
static_assert(sizeof(FLT_PARAMETERS) == 28);
static_assert(offsetof(FLT_PARAMETERS::CreateParameters, Options) == 4);
static_assert(offsetof(FLT_PARAMETERS::CreateParameters, FileAttributes) == 8);
static_assert(offsetof(FLT_PARAMETERS::CreateParameters, EaLength) == 12);
static_assert(offsetof(FLT_PARAMETERS::CreateParameters, AllocationSize) == 20);
static_assert(offsetof(FLT_PARAMETERS::SetFileInformationParameters, FileInformationClass) == 4);
static_assert(offsetof(FLT_PARAMETERS::SetFileInformationParameters, ParentOfTarget) == 8);
static_assert(offsetof(FLT_PARAMETERS::SetFileInformationParameters, InfoBuffer) == 16);
static_assert(offsetof(FLT_PARAMETERS::AcquireForSectionSynchronizationParameters,
                       PageProtection) == 4);
static_assert(sizeof(FLT_RELATED_OBJECTS) == 24 && offsetof(FLT_RELATED_OBJECTS, Instance) == 12);
static_assert(offsetof(FLT_RELATED_OBJECTS, FileObject) == 16);
static_assert(sizeof(FLT_FILE_NAME_INFORMATION) == 64);
static_assert(offsetof(FLT_FILE_NAME_INFORMATION, Volume) == 16);
static_assert(offsetof(FLT_FILE_NAME_INFORMATION, ParentDir) == 56);
#else
static_assert(sizeof(FLT_REGISTRATION) == 104);
static_assert(offsetof(FLT_REGISTRATION, OperationRegistration) == 16);
static_assert(offsetof(FLT_REGISTRATION, FilterUnloadCallback) == 24);
static_assert(offsetof(FLT_REGISTRATION, InstanceSetupCallback) == 32);
static_assert(offsetof(FLT_REGISTRATION, NormalizeNameComponentExCallback) == 96);
static_assert(sizeof(FLT_OPERATION_REGISTRATION) == 32);
static_assert(offsetof(FLT_OPERATION_REGISTRATION, PostOperation) == 16);
static_assert(sizeof(FLT_CALLBACK_DATA) == 88 && offsetof(FLT_CALLBACK_DATA, Iopb) == 16);
static_assert(offsetof(FLT_CALLBACK_DATA, IoStatus) == 24);
static_assert(offsetof(FLT_CALLBACK_DATA, RequestorMode) == 80);
static_assert(sizeof(FLT_IO_PARAMETER_BLOCK) == 72);
static_assert(offsetof(FLT_IO_PARAMETER_BLOCK, TargetInstance) == 16);
static_assert(offsetof(FLT_IO_PARAMETER_BLOCK, Parameters) == 24);
static_assert(sizeof(FLT_PARAMETERS) == 48);
static_assert(offsetof(FLT_PARAMETERS::CreateParameters, Options) == 8);
static_assert(offsetof(FLT_PARAMETERS::CreateParameters, FileAttributes) == 16);
static_assert(offsetof(FLT_PARAMETERS::CreateParameters, EaLength) == 24);
static_assert(offsetof(FLT_PARAMETERS::CreateParameters, AllocationSize) == 40);
static_assert(offsetof(FLT_PARAMETERS::SetFileInformationParameters, FileInformationClass) == 8);
static_assert(offsetof(FLT_PARAMETERS::SetFileInformationParameters, ParentOfTarget) == 16);
static_assert(offsetof(FLT_PARAMETERS::SetFileInformationParameters, InfoBuffer) == 32);
static_assert(offsetof(FLT_PARAMETERS::AcquireForSectionSynchronizationParameters,
                       PageProtection) == 4);
static_assert(sizeof(FLT_RELATED_OBJECTS) == 48 && offsetof(FLT_RELATED_OBJECTS, Instance) == 24);
static_assert(offsetof(FLT_RELATED_OBJECTS, FileObject) == 32);
static_assert(sizeof(FLT_FILE_NAME_INFORMATION) == 120);
static_assert(offsetof(FLT_FILE_NAME_INFORMATION, Volume) == 24);
static_assert(offsetof(FLT_FILE_NAME_INFORMATION, ParentDir) == 104);
#endif
