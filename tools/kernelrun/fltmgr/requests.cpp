/*
 * Plays the I/O side of a filter: it builds the structures of one request in the machine's memory
 * and runs the registered pre-operation and post-operation callbacks on them. SendRequest drives
 * this, with FileObject and ParameterBlock filling in the parts that depend on the request. While
 * the callbacks run, the request is listed in m.flt.requests under the address of its callback
 * data, and its memory is released when SendRequest returns. The functions at the end build the
 * information buffers a set-information request carries.
 */
#include "tools/kernelrun/fltmgr/requests.h"

#include <cstring>

#include "tools/kernelrun/fltmgr/layouts.h"
#include "tools/kernelrun/fltmgr/volumes.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

constexpr uint32_t kCallbackIrpOperation = 0x1;
constexpr uint32_t kCallbackFsFilterOperation = 0x4;
constexpr uint32_t kIrpSynchronousApi = 0x4;
constexpr uint32_t kIrpCreateOperation = 0x80;
constexpr uint32_t kIrpReadOperation = 0x100;
constexpr uint32_t kIrpWriteOperation = 0x200;
// The four pre-operation answers CheckPreStatus accepts; the values 2 and 3 between them are the
// pended and fast-I/O answers, which fault.
constexpr int32_t kPreSuccessWithCallback = 0;
constexpr int32_t kPreSuccessNoCallback = 1;
constexpr int32_t kPreComplete = 4;
constexpr int32_t kPreSynchronize = 5;
constexpr uint32_t kStatusPending = 0x103;
constexpr uint64_t kFileOpened = 1;
constexpr uint32_t kSkipPagingIo = 0x1;  // FLTFL_OPERATION_REGISTRATION_SKIP_PAGING_IO
constexpr uint64_t kTopLevelIrp = 0x5;   // FSRTL_FSP_TOP_LEVEL_IRP: a file system's own thread

// Stores value in little-endian order whatever the host: 0x1234 with width 2 becomes 34 12. The
// caller must have sized bytes to at least at + width.
void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The blocks of one request, freed together.
class Blocks {
  public:
    explicit Blocks(Machine& m) : m_(m) {}
    ~Blocks() {
        for (uint64_t b : blocks_)
            m_.FreeSystem(b);
    }
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    uint64_t Make(uint64_t bytes) {
        const uint64_t b = m_.AllocateSystem(bytes);
        // Remembered here so that the destructor frees it; callers never free a block themselves.
        blocks_.push_back(b);
        return b;
    }
    uint64_t Copy(const std::vector<uint8_t>& bytes) {
        // Empty data still gets a block of one byte, so a buffer that is present but empty has an
        // address of its own.
        const uint64_t b = Make(bytes.empty() ? 1 : bytes.size());
        m_.cpu().Write(b, bytes.data(), bytes.size());
        return b;
    }

  private:
    Machine& m_;
    std::vector<uint64_t> blocks_;
};

// The first entry for a major code wins. Null means the filter did not register for it, and
// SendRequest then lets the request pass unfiltered.
const OperationRegistration* Registered(Machine& m, uint8_t major) {
    for (const OperationRegistration& op : m.flt.filter.operations) {
        if (op.major == major)
            return &op;
    }
    return nullptr;
}

uint64_t FileObject(Machine& m, Blocks& blocks, const Request& r, size_t volume,
                    const std::u16string& rest) {
    const FltLayout& l = FltLayoutFor(m.width());
    const uint64_t file = blocks.Make(l.foBytes);
    m.WriteU16(file, 5);  // IO_TYPE_FILE
    m.WriteU16(file + 2, static_cast<uint16_t>(l.foBytes));
    m.WritePointer(file + l.foDevice, m.flt.volumes[volume].deviceObject);
    if (r.namedFileObject) {
        // Opened by ID, the name field holds the file's 8-byte reference number.
        const std::u16string text = r.openById ? std::u16string(4, u'\x1234') : rest;
        // The two extra bytes leave room for a terminator: \a.txt has 6 units, so Length is 12 and
        // both MaximumLength and the block are 14.
        const uint64_t name = blocks.Make(text.size() * 2 + 2);
        m.cpu().Write(name, text.data(), text.size() * 2);
        m.WriteU16(file + l.foFileName, static_cast<uint16_t>(text.size() * 2));
        m.WriteU16(file + l.foFileName + 2, static_cast<uint16_t>(text.size() * 2 + 2));
        // The buffer pointer comes after two 16-bit lengths, aligned to its own size: at offset 4
        // on 32-bit and 8 on 64-bit, which is pointerBytes in both cases.
        m.WritePointer(file + l.foFileName + m.pointerBytes(), name);
    }
    return file;
}

// Fills in the part of the parameters that depends on the major code and returns the IRP flags
// that kind of operation implies; SendRequest merges them with the flags of the request.
uint32_t ParameterBlock(Machine& m, Blocks& blocks, const Request& r, uint64_t parameters) {
    const FltLayout& l = FltLayoutFor(m.width());
    switch (r.major) {
        case kMjCreate: {
            const uint64_t security = blocks.Make(l.scBytes);
            m.WriteU32(security + l.scDesiredAccess, r.desiredAccess);
            // Only the low 24 bits are create options; the top byte carries the disposition.
            // 0x01000020 is stored here as 0x20, while the parameters below get the whole value.
            m.WriteU32(security + l.scFullOptions, r.createOptions & 0x00FFFFFFu);
            m.WritePointer(parameters + l.createSecurity, security);
            m.WriteU32(parameters + l.createOptions, r.createOptions);
            m.WriteU16(parameters + l.createAttributes, 0x80);
            m.WriteU16(parameters + l.createShare, 7);
            return kIrpCreateOperation | kIrpSynchronousApi;
        }
        case kMjRead:
        case kMjWrite:
            m.WriteU32(parameters + l.rwLength, r.length);
            m.WritePointer(parameters + l.rwOffset, r.offset);
            // A transfer of zero bytes gets no buffer, so the pointer is not written.
            if (r.length > 0)
                m.WritePointer(parameters + l.rwBuffer, blocks.Make(r.length));
            return r.major == kMjRead ? kIrpReadOperation : kIrpWriteOperation;
        case kMjSetInformation:
            // An absent buffer gives length 0 and no pointer, while one that is present but empty
            // gives length 0 with a valid pointer, so a filter can be tested on both.
            m.WriteU32(parameters + l.setLength,
                       r.infoPresent ? static_cast<uint32_t>(r.info.size()) : 0);
            m.WriteU32(parameters + l.setClass, r.infoClass);
            if (r.infoPresent) {
                m.WritePointer(parameters + l.setBuffer, blocks.Copy(r.info));
                // Mirrors the first byte of the buffer, which is where RenameInformation puts
                // ReplaceIfExists, so the parameter and the buffer agree.
                if (!r.info.empty())
                    m.WriteU8(parameters + l.setReplace, r.info[0]);
            }
            return kIrpSynchronousApi;
        case kMjSetSecurity:
            m.WriteU32(parameters + l.secInformation, 4);  // DACL_SECURITY_INFORMATION
            m.WritePointer(parameters + l.secDescriptor, blocks.Make(0x40));
            return kIrpSynchronousApi;
        case kMjAcquireForSectionSync:
            m.WriteU32(parameters + l.syncType, r.syncType);
            m.WriteU32(parameters + l.syncProtection, r.pageProtection);
            return 0;
        default:
            return 0;
    }
}

// The requesting thread's state while its callbacks run: the process it is
// attached to and the top-level IRP of a file system's own thread.
class ThreadContext {
  public:
    ThreadContext(Machine& m, const Request& r) : thread_(CurrentThread(m)) {
        thread_.attachedProcess = r.attachedProcessId;
        thread_.topLevelIrp = r.topLevelIrp ? kTopLevelIrp : 0;
    }
    ~ThreadContext() {
        // Resets to zero rather than to earlier values, so two of these must not overlap on one
        // thread.
        thread_.attachedProcess = 0;
        thread_.topLevelIrp = 0;
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

  private:
    ThreadState& thread_;
};

bool CheckPreStatus(Machine& m, int32_t pre, uint64_t context, uint64_t function) {
    if (pre != kPreSuccessWithCallback && pre != kPreSuccessNoCallback && pre != kPreComplete &&
        pre != kPreSynchronize) {
        m.FaultAt(function, "the pre-operation callback returned " + std::to_string(pre) +
                                " (pended and fast-I/O answers are not modelled for IRPs)");
        return false;
    }
    // A completion context is handed on only through the post-operation callback. A filter that
    // returns 1 or 4 with a context set would leave it with nobody to release it.
    if (context != 0 && pre != kPreSuccessWithCallback && pre != kPreSynchronize) {
        m.FaultAt(function, "a completion context without a post-operation callback");
        return false;
    }
    return true;
}

}  // namespace

// Returns false only when the machine has halted. A request the filter never sees is a success
// with filtered left false, so callers must look at the result to tell the cases apart.
bool SendRequest(Machine& m, const Request& r, RequestResult* result) {
    *result = RequestResult{};
    if (m.halted())
        return false;
    std::u16string rest;
    // This can mount the volume, so the halted state is looked at again on the early return below.
    const size_t vi = VolumeOf(m, r.path, &rest);
    const OperationRegistration* op = Registered(m, r.major);
    const bool paging = (r.irpFlags & kIrpPagingIo) != 0;
    // The request bypasses the filter if filtering has not started, the volume has no instance,
    // the operation has no pre-operation callback, or it is paging I/O the registration asked to
    // skip.
    if (!m.flt.filter.started || m.flt.volumes[vi].instance == 0 || op == nullptr || op->pre == 0 ||
        (paging && (op->flags & kSkipPagingIo) != 0))
        return !m.halted();
    const FltLayout& l = FltLayoutFor(m.width());
    // Declared before the callbacks run so that the destructor frees every block on each way out,
    // after the request has been taken off the list.
    Blocks blocks(m);
    const uint64_t file = FileObject(m, blocks, r, vi, rest);
    const uint64_t iopb = blocks.Make(l.iopbBytes);
    const uint64_t data = blocks.Make(l.cbBytes);
    const uint64_t related = blocks.Make(l.relBytes);
    const uint64_t contextSlot = blocks.Make(m.pointerBytes());
    const uint32_t implied = ParameterBlock(m, blocks, r, iopb + l.iopbParameters);
    // The operation block starts with the 32-bit IRP flags, followed by the major code at offset 4
    // and the minor code at 5.
    m.WriteU32(iopb, implied | r.irpFlags);
    m.WriteU8(iopb + 4, r.major);
    m.WriteU8(iopb + 5, r.minor);
    m.WritePointer(iopb + l.iopbFileObject, file);
    m.WritePointer(iopb + l.iopbInstance, m.flt.volumes[vi].instance);
    // Major codes from 0xE0 up are file system filter operations and carry no IRP, so they are
    // flagged differently.
    m.WriteU32(data, r.major >= 0xE0 ? kCallbackFsFilterOperation : kCallbackIrpOperation);
    m.WritePointer(data + l.cbIopb, iopb);
    m.WriteU8(data + l.cbRequestorMode, r.userMode ? 1 : 0);
    m.WriteU16(related, static_cast<uint16_t>(l.relBytes));
    m.WritePointer(related + l.relFilter, m.flt.filter.handle);
    m.WritePointer(related + l.relVolume, m.flt.volumes[vi].volume);
    m.WritePointer(related + l.relInstance, m.flt.volumes[vi].instance);
    m.WritePointer(related + l.relFileObject, file);
    LiveRequest live;
    live.volume = vi;
    live.path = rest;
    live.paging = paging;
    live.preCreate = r.major == kMjCreate;
    live.pagingFile = r.pagingFile;
    live.byId = r.openById;
    live.requestor = r.processId;
    live.fileObject = file;
    // Keyed by the callback data address, which the driver gets as its first argument. The entry
    // has to exist before the pre-operation callback runs, and the cancelled mark is read back
    // from it later.
    m.flt.requests[data] = live;
    // Counting starts once the structures are built, so the result covers the callbacks and not
    // the setup.
    const uint64_t start = m.instructions();
    result->filtered = true;
    const uint64_t pre = op->pre;
    const uint64_t post = op->post;
    {
        CallbackContext context(m, r.processId, r.irql, "the pre-operation callback");
        ThreadContext thread(m, r);
        // Filled in only now, once the callback context is in place, so that it names the thread
        // the callback runs on.
        m.WritePointer(data + l.cbThread, CurrentThread(m).object);
        result->preStatus = static_cast<int32_t>(context.Call(pre, {data, related, contextSlot}));
    }
    // The filter stores its completion context in this slot; the value is passed unchanged to the
    // post-operation callback.
    const uint64_t completion = m.ReadPointer(contextSlot);
    if (!m.halted() && CheckPreStatus(m, result->preStatus, completion, pre)) {
        // The filter answered the request itself, so status and information are taken as it left
        // them and the post-operation callback does not run.
        if (result->preStatus == kPreComplete) {
            result->completed = true;
            result->ioStatus = m.ReadU32(data + l.cbStatus);
            result->information = m.ReadPointer(data + l.cbInformation);
            if (result->ioStatus == kStatusPending)
                m.FaultAt(pre, "a request completed with STATUS_PENDING");
        } else if (post != 0 && (result->preStatus == kPreSuccessWithCallback ||
                                 result->preStatus == kPreSynchronize)) {
            // The operation went through: its status is success when the post
            // callback runs, at PASSIVE for a create or a synchronized request.
            m.WriteU32(data + l.cbStatus, status::kSuccess);
            m.WritePointer(data + l.cbInformation, r.major == kMjCreate ? kFileOpened : 0);
            const bool passive = r.major == kMjCreate || result->preStatus == kPreSynchronize;
            // From here on the create has happened, so the request must no longer count as being
            // before it.
            m.flt.requests[data].preCreate = false;
            CallbackContext context(m, r.processId, passive ? kPassiveLevel : kDispatchLevel,
                                    "the post-operation callback");
            ThreadContext thread(m, r);
            const auto answer =
                static_cast<int32_t>(context.Call(post, {data, related, completion, 0}));
            result->postCalled = true;
            if (!m.halted() && answer != 0)
                m.FaultAt(post, "the post-operation callback returned " + std::to_string(answer) +
                                    " (more processing is not modelled)");
            // Read again after the callback because the filter may have changed the outcome, for
            // example by failing an open that had succeeded.
            result->ioStatus = m.ReadU32(data + l.cbStatus);
            result->information = m.ReadPointer(data + l.cbInformation);
            result->cancelled = m.flt.requests[data].cancelled;
            // Cancelling an open does not by itself change the status, so the filter must also set
            // a failure; otherwise the caller would take the file as opened.
            if (!m.halted() && result->cancelled && status::Success(result->ioStatus))
                m.FaultAt(post, "FltCancelFileOpen without a failure status in the request");
        }
    }
    // Reached after failures and halts as well, so no entry outlives the memory its key points to.
    m.flt.requests.erase(data);
    result->instructions = m.instructions() - start;
    return !m.halted();
}

std::vector<uint8_t> RenameInformation(Width width, const std::u16string& target,
                                       uint64_t rootDirectory, uint32_t flags) {
    const bool wide = width == Width::k64;
    // The name follows the length field directly. On 64-bit the handle is at 8, the length at 16
    // and the name at 20; on 32-bit they are at 4, 8 and 12.
    const size_t header = wide ? 20 : 12;
    std::vector<uint8_t> bytes(header, 0);
    Put(bytes, 0, flags, 4);  // ReplaceIfExists in its first byte
    Put(bytes, wide ? 8 : 4, rootDirectory, wide ? 8 : 4);
    // The length is in bytes and the name has no terminator: on 64-bit, target ab gives length 4
    // and a buffer of 24 bytes.
    Put(bytes, wide ? 16 : 8, target.size() * 2, 4);
    for (char16_t unit : target) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

std::vector<uint8_t> DispositionInformation(bool deleteFile) {
    return {static_cast<uint8_t>(deleteFile ? 1 : 0)};
}

// The extended form carries a 32-bit flags field in place of the single byte of
// DispositionInformation.
std::vector<uint8_t> DispositionInformationEx(uint32_t flags) {
    std::vector<uint8_t> bytes(4, 0);
    Put(bytes, 0, flags, 4);
    return bytes;
}

// Zero-filled buffers for classes where the size matters and the contents do not; other classes
// get 64 bytes.
std::vector<uint8_t> PlainInformation(uint32_t infoClass) {
    switch (infoClass) {
        case 4:  // FileBasicInformation
            // Four 8-byte times and a 4-byte attributes field make 36 bytes, padded to 40 for
            // alignment.
            return std::vector<uint8_t>(40, 0);
        case 19:  // FileAllocationInformation
        case 20:  // FileEndOfFileInformation
            return std::vector<uint8_t>(8, 0);
        default:
            return std::vector<uint8_t>(64, 0);
    }
}

}  // namespace kyt::kernelrun
