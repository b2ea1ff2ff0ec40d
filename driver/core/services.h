// The one seam between the decision core and the kernel (or the host layer, or
// a test fake). Everything the core needs of its platform comes through here.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kyt::core {

// Read-only view of ANSI (code page 936) bytes.
struct Text {
    const char* bytes;
    uint16_t length;
};

// Read-only view of UTF-16 units.
struct WideText {
    const char16_t* units;
    uint32_t length;  // in units
};

enum class PoolType : uint8_t { kPaged, kNonPaged };

// Owned strings, tables and the matcher use the driver's tag; the image-path
// query buffer has its own.
inline constexpr uint32_t kStringPoolTag = 0x48537472u;
inline constexpr uint32_t kImageQueryPoolTag = 0x46585344u;

// kTables guards the rule table, the prefix and the drive map; kPending the
// pending rule-set buffer; kQueue serialises record appends.
enum class LockId : uint8_t { kTables, kPending, kQueue };

struct TimeOfDay {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};

using ProcessHandle = void*;

class KernelServices {
  public:
    // Memory. The core zero-fills what it needs zeroed itself.
    virtual void* Allocate(PoolType type, size_t bytes, uint32_t tag) = 0;
    virtual void Free(void* block, uint32_t tag) = 0;

    // Reader-writer locks that allow page faults while held. Checks only ever
    // try the shared side; replacements wait for the exclusive side.
    virtual bool TryAcquireShared(LockId lock) = 0;
    virtual void ReleaseShared(LockId lock) = 0;
    virtual void AcquireExclusive(LockId lock) = 0;
    virtual void ReleaseExclusive(LockId lock) = 0;
    // Whether the calling thread holds the lock, on either side (Windows:
    // ExIsResourceAcquiredSharedLite != 0). A rule set is never applied on
    // such a thread: its exclusive wait would wait on the thread itself.
    virtual bool HeldByCurrentThread(LockId lock) = 0;

    // Local time of day, the source of ClockText.
    virtual TimeOfDay LocalTime() = 0;

    // Current process: its id and the short image name kept in the process
    // object (null when there is no current process or the name offset is
    // unknown). The name field is read up to its zero or 31 bytes.
    virtual uintptr_t CurrentProcessId() = 0;
    virtual const char* CurrentProcessNameField() = 0;

    // Full image path of a process in device form. On success the services own
    // the units until ReleaseProcessImagePath.
    virtual bool GetProcessImagePath(uintptr_t processId, WideText* path) = 0;
    virtual void ReleaseProcessImagePath(WideText* path) = 0;

    // Whether the process runs with administrator rights (Windows: the LocalSystem
    // account or an elevated administrator token; the host: effective uid 0); false
    // when it cannot be told. Asked of a request's own process once its image was
    // found to be a trusted program of the installation folder.
    virtual bool ProcessIsAdministrator(uintptr_t processId) = 0;

    // UTF-16 to ANSI in the system code page; false when the result does not
    // fit in capacity bytes or cannot be converted. No terminator is written.
    virtual bool WideToAnsi(WideText text, char* out, uint32_t capacity, uint32_t* written) = 0;

    // Existence test for a file operation path (device form, no trailing "\"),
    // made below this filter on the request's volumeContext (Windows: a create
    // through FltCreateFile(Ex) with the instance, so the file system answers
    // and not our own decision; host: the drive's lower directory). False only
    // when the file is really missing.
    virtual bool FileExists(void* volumeContext, Text path) = 0;

    // Process control for the launch guard.
    virtual bool OpenProcess(uintptr_t processId, ProcessHandle* handle) = 0;
    virtual void TerminateProcess(ProcessHandle handle, int32_t exitStatus) = 0;
    virtual void CloseProcess(ProcessHandle handle) = 0;

    // The control port's client handle, closed on disconnect.
    virtual void CloseClientPort(void* clientPort) = 0;

    // Copies from and to buffers of the sending process, safe against access
    // faults: 0 on success, otherwise the fault's status and the copy is partial.
    virtual uint32_t CopyFromCaller(void* to, const void* from, size_t bytes) = 0;
    virtual uint32_t CopyToCaller(void* to, const void* from, size_t bytes) = 0;
    virtual uint32_t ZeroCaller(void* to, size_t bytes) = 0;

    // Debugger output (DbgPrint); text is zero-terminated ANSI.
    virtual void DebugPrint(const char* text) = 0;

  protected:
    ~KernelServices() = default;
};

}  // namespace kyt::core
