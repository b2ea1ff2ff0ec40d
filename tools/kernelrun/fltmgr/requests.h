// I/O requests as the Filter Manager delivers them: FLT_CALLBACK_DATA, its
// parameter block and parameters, the file object and related objects laid out
// for the driver's width, the pre-operation callback called on the requesting
// thread at the request's IRQL, its answer checked and read back, and the
// post-operation callback when the answer asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kernelrun/cpu/cpu.h"
#include "tools/kernelrun/model/irql.h"

namespace kyt::kernelrun {

class Machine;

inline constexpr uint8_t kMjCreate = 0x00;
inline constexpr uint8_t kMjRead = 0x03;
inline constexpr uint8_t kMjWrite = 0x04;
inline constexpr uint8_t kMjSetInformation = 0x06;
inline constexpr uint8_t kMjSetSecurity = 0x15;
inline constexpr uint8_t kMjAcquireForSectionSync = 0xFF;
inline constexpr uint32_t kIrpNocache = 0x1;
inline constexpr uint32_t kIrpPagingIo = 0x2;
inline constexpr uint32_t kIrpSynchronousPagingIo = 0x40;
inline constexpr uint32_t kFileOpenByFileId = 0x2000;

struct Request {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint32_t processId = 0;  // the requesting thread's process
    uint8_t irql = kPassiveLevel;
    uint32_t irpFlags = 0;  // added to the flags the major function implies
    bool userMode = true;
    std::u16string path;          // full device path of the file object
    bool namedFileObject = true;  // false: a file object without a name
    bool pagingFile = false;
    bool openById = false;                // the file object names a file ID, path the file it is
    uint32_t attachedProcessId = 0;       // the thread is attached to this process's space
    bool topLevelIrp = false;             // the thread is inside a file system's operation
    uint32_t createOptions = 0;           // disposition << 24 | options
    uint32_t desiredAccess = 0x00120089;  // FILE_GENERIC_READ
    uint32_t infoClass = 0;
    bool infoPresent = false;
    std::vector<uint8_t> info;  // the information buffer
    uint32_t length = 0;        // read / write
    uint64_t offset = 0;
    uint32_t syncType = 0;  // section synchronization
    uint32_t pageProtection = 0;
};

struct RequestResult {
    bool filtered = false;   // an instance and a callback saw it
    int32_t preStatus = -1;  // FLT_PREOP_CALLBACK_STATUS
    uint32_t ioStatus = 0;   // the request's final status
    uint64_t information = 0;
    bool completed = false;  // the filter completed it in its pre-operation callback
    bool postCalled = false;
    bool cancelled = false;     // the filter cancelled the open in its post-create callback
    uint64_t instructions = 0;  // of the driver, for this request
};

// False once the machine halted (a fault or violation on the way).
bool SendRequest(Machine& machine, const Request& request, RequestResult* result);

// Information buffers of the classes the driver looks at.
std::vector<uint8_t> RenameInformation(Width width, const std::u16string& target,
                                       uint64_t rootDirectory, uint32_t flags);
std::vector<uint8_t> DispositionInformation(bool deleteFile);
std::vector<uint8_t> DispositionInformationEx(uint32_t flags);
// A zeroed buffer of the class's size (64 bytes for classes the model does not know).
std::vector<uint8_t> PlainInformation(uint32_t infoClass);

}  // namespace kyt::kernelrun
