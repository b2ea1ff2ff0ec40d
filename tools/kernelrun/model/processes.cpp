// The process routines: the current process and its id, the version, the
// process-creation notify list, and opening, querying and ending processes.
#include <algorithm>
#include <cstring>

#include "tools/kernelrun/model/handles.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

constexpr uint32_t kProcessTerminate = 0x0001;
constexpr uint32_t kProcessQueryInformation = 0x0400;
constexpr uint32_t kProcessQueryLimited = 0x1000;
constexpr int kProcessImageFileName = 27;
constexpr size_t kMaxNotifyRoutines = 64;

// An attached thread runs in the other process's address space: that is the
// "current" process; its id stays the thread's own process's.
void IoGetCurrentProcess(Machine& m, ImportCall& call) {
    const uint32_t attached = CurrentThread(m).attachedProcess;
    const ProcessState* p = attached != 0 ? FindProcess(m, attached) : nullptr;
    call.Return(p != nullptr ? p->object : CurrentProcess(m).object);
}

void PsGetProcessId(Machine& m, ImportCall& call) {
    for (const auto& [id, p] : m.kernel.processes) {
        if (p.object != 0 && p.object == call.Arg(0)) {
            call.Return(id);
            return;
        }
    }
    m.Violation("PsGetProcessId of an address that is no process object");
}

void IoGetTopLevelIrp(Machine& m, ImportCall& call) {
    call.Return(CurrentThread(m).topLevelIrp);
}

void PsGetCurrentProcessId(Machine& m, ImportCall& call) {
    call.Return(CurrentThread(m).processId);
}

void PsGetVersion(Machine& m, ImportCall& call) {
    const uint32_t values[3] = {m.kernel.version.major, m.kernel.version.minor,
                                m.kernel.version.build};
    for (int i = 0; i < 3; ++i) {
        if (call.Arg(i) != 0 && !m.CheckedWrite(call.Arg(i), &values[i], 4, "PsGetVersion"))
            return;
    }
    if (call.Arg(3) != 0) {
        const uint8_t empty[16] = {};
        if (!m.CheckedWrite(call.Arg(3), empty, 2 * m.pointerBytes(), "PsGetVersion"))
            return;
    }
    call.Return(0);  // a free build
}

void PsSetCreateProcessNotifyRoutine(Machine& m, ImportCall& call) {
    const uint64_t routine = call.Arg(0);
    const bool remove = (call.Arg(1) & 0xFF) != 0;
    auto& list = m.kernel.notifyRoutines;
    auto it = std::find(list.begin(), list.end(), routine);
    if (remove) {
        if (it == list.end()) {
            call.Return(status::kProcedureNotFound);
            return;
        }
        list.erase(it);
        call.Return(status::kSuccess);
        return;
    }
    if (!m.InCode(routine)) {
        m.Violation("PsSetCreateProcessNotifyRoutine with a routine outside the driver's code");
        return;
    }
    call.Return(it != list.end() || list.size() >= kMaxNotifyRoutines ? status::kInvalidParameter
                                                                      : status::kSuccess);
    if (it == list.end() && list.size() < kMaxNotifyRoutines)
        list.push_back(routine);
}

bool ReadAttributes(Machine& m, uint64_t address, uint32_t* attributes, uint64_t* name,
                    const char* routine) {
    const uint32_t ptr = m.pointerBytes();
    const uint64_t bytes = 6u * ptr;
    uint8_t raw[48] = {};
    if (address == 0) {
        m.Violation(std::string(routine) + " without object attributes");
        return false;
    }
    if (!m.CheckedRead(address, raw, bytes, routine))
        return false;
    uint32_t length = 0;
    std::memcpy(&length, raw, 4);
    std::memcpy(name, raw + 2 * ptr, ptr);
    std::memcpy(attributes, raw + 3 * ptr, 4);
    if (length != bytes) {
        m.Violation(std::string(routine) + ": OBJECT_ATTRIBUTES.Length is " +
                    std::to_string(length));
        return false;
    }
    return true;
}

// Processes the scenario or test described, and System, can be opened; ids a
// request merely ran under have no process object.
ProcessState* Openable(Machine& m, uint32_t id) {
    ProcessState* p = FindProcess(m, id);
    return p != nullptr && p->object != 0 ? p : nullptr;
}

void ZwOpenProcess(Machine& m, ImportCall& call) {
    uint32_t attributes = 0;
    uint64_t name = 0;
    if (!ReadAttributes(m, call.Arg(2), &attributes, &name, "ZwOpenProcess"))
        return;
    if (name != 0) {
        m.Violation("ZwOpenProcess with an object name (processes are opened by id)");
        return;
    }
    uint64_t clientId[2] = {};
    if (call.Arg(3) == 0 ||
        !m.CheckedRead(call.Arg(3), clientId, 2 * m.pointerBytes(), "ZwOpenProcess"))
        return;
    ProcessState* p = Openable(
        m, static_cast<uint32_t>(m.pointerBytes() == 4 ? clientId[0] & 0xFFFFFFFFu : clientId[0]));
    if (p == nullptr) {
        call.Return(status::kInvalidCid);
        return;
    }
    HandleState h;
    h.kind = HandleKind::kProcess;
    h.processId = p->id;
    h.access = static_cast<uint32_t>(call.Arg(1));
    const uint64_t handle = OpenHandle(m, h, attributes, "ZwOpenProcess");
    if (handle == 0)
        return;
    if (!m.CheckedWrite(call.Arg(0), &handle, m.pointerBytes(), "ZwOpenProcess")) {
        m.kernel.handles.erase(handle);
        return;
    }
    call.Return(status::kSuccess);
}

HandleState* ProcessHandle(Machine& m, uint64_t value, uint32_t access, ImportCall& call) {
    HandleState* h = FindHandle(m, value);
    if (h == nullptr || h->kind != HandleKind::kProcess) {
        call.Return(status::kInvalidHandle);
        m.Violation(std::string(call.spec().name) +
                    " with a handle that is no open process handle");
        return nullptr;
    }
    if ((h->access & access) == 0) {
        call.Return(status::kAccessDenied);
        return nullptr;
    }
    return h;
}

void ZwTerminateProcess(Machine& m, ImportCall& call) {
    HandleState* h = ProcessHandle(m, call.Arg(0), kProcessTerminate, call);
    if (h == nullptr)
        return;
    const auto exitStatus = static_cast<int32_t>(call.Arg(1));
    m.kernel.terminations.emplace_back(h->processId, exitStatus);
    if (ProcessState* p = FindProcess(m, h->processId)) {
        p->terminated = true;
        p->exitStatus = exitStatus;
    }
    call.Return(status::kSuccess);
}

void ZwClose(Machine& m, ImportCall& call) {
    call.Return(CloseHandle(m, call.Arg(0), "ZwClose") ? status::kSuccess : status::kInvalidHandle);
}

void ZwQueryInformationProcess(Machine& m, ImportCall& call) {
    HandleState* h =
        ProcessHandle(m, call.Arg(0), kProcessQueryInformation | kProcessQueryLimited, call);
    if (h == nullptr)
        return;
    if (static_cast<int>(call.Arg(1)) != kProcessImageFileName) {
        m.Violation("ZwQueryInformationProcess class " + std::to_string(call.Arg(1)) +
                    " is not modelled");
        return;
    }
    const ProcessState* p = FindProcess(m, h->processId);
    const std::u16string path = p != nullptr ? p->imagePath : std::u16string();
    const uint32_t ptr = m.pointerBytes();
    const uint64_t header = 2u * ptr;
    const uint64_t needed = header + path.size() * 2 + 2;
    const uint64_t buffer = call.Arg(2);
    const uint64_t length = call.Arg(3) & 0xFFFFFFFFu;
    const uint64_t returned = call.Arg(4);
    const uint32_t neededValue = static_cast<uint32_t>(needed);
    if (returned != 0 && !m.CheckedWrite(returned, &neededValue, 4, "ZwQueryInformationProcess"))
        return;
    if (length < needed) {
        call.Return(status::kInfoLengthMismatch);
        return;
    }
    std::vector<uint8_t> out(needed, 0);
    const auto bytes = static_cast<uint16_t>(path.size() * 2);
    const auto maximum = static_cast<uint16_t>(bytes + 2);
    std::memcpy(out.data(), &bytes, 2);
    std::memcpy(out.data() + 2, &maximum, 2);
    const uint64_t units = buffer + header;
    std::memcpy(out.data() + ptr, &units, ptr);
    std::memcpy(out.data() + header, path.data(), bytes);
    if (!m.CheckedWrite(buffer, out.data(), out.size(), "ZwQueryInformationProcess"))
        return;
    call.Return(status::kSuccess);
}

}  // namespace

void AddProcessImports(std::vector<ImportSpec>& out) {
    const char* k = "ntoskrnl.exe";
    out.push_back({k, "IoGetCurrentProcess", Conv::kStdcall, 0, kDispatchLevel, Failure::kCannot,
                   IoGetCurrentProcess});
    out.push_back({k, "PsGetCurrentProcessId", Conv::kStdcall, 0, kAnyLevel, Failure::kCannot,
                   PsGetCurrentProcessId});
    out.push_back(
        {k, "PsGetProcessId", Conv::kStdcall, 1, kAnyLevel, Failure::kCannot, PsGetProcessId});
    out.push_back(
        {k, "IoGetTopLevelIrp", Conv::kStdcall, 0, kAnyLevel, Failure::kCannot, IoGetTopLevelIrp});
    out.push_back(
        {k, "PsGetVersion", Conv::kStdcall, 4, kPassiveLevel, Failure::kCannot, PsGetVersion});
    out.push_back({k, "PsSetCreateProcessNotifyRoutine", Conv::kStdcall, 2, kPassiveLevel,
                   Failure::kStatus, PsSetCreateProcessNotifyRoutine});
    out.push_back(
        {k, "ZwOpenProcess", Conv::kStdcall, 4, kPassiveLevel, Failure::kStatus, ZwOpenProcess});
    out.push_back({k, "ZwTerminateProcess", Conv::kStdcall, 2, kPassiveLevel, Failure::kStatus,
                   ZwTerminateProcess});
    out.push_back({k, "ZwClose", Conv::kStdcall, 1, kPassiveLevel, Failure::kCannot, ZwClose});
    out.push_back({k, "ZwQueryInformationProcess", Conv::kStdcall, 5, kPassiveLevel,
                   Failure::kStatus, ZwQueryInformationProcess});
}

}  // namespace kyt::kernelrun
