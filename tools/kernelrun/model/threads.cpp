#include "tools/kernelrun/model/threads.h"

#include <cstring>

#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

constexpr uint64_t kThreadObjectBytes = 0x400;
constexpr size_t kImageNameBytes = 15;  // EPROCESS.ImageFileName

uint32_t MainThreadId(uint32_t processId) {
    return processId * 4 + 0x1000;
}

ThreadState& EnsureThread(Machine& m, uint32_t processId) {
    const uint32_t id = MainThreadId(processId);
    auto it = m.kernel.threads.find(id);
    if (it != m.kernel.threads.end())
        return it->second;
    ThreadState& t = m.kernel.threads[id];
    t.id = id;
    t.processId = processId;
    t.object = m.AllocateSystem(kThreadObjectBytes);
    return t;
}

int HeldBy(const Machine& m, uint32_t thread) {
    int holds = 0;
    for (const auto& [address, r] : m.kernel.resources) {
        if (r.exclusiveOwner == thread)
            holds += r.exclusiveCount;
        auto it = r.shared.find(thread);
        if (it != r.shared.end())
            holds += it->second;
    }
    return holds;
}

}  // namespace

ProcessState* FindProcess(Machine& m, uint32_t processId) {
    auto it = m.kernel.processes.find(processId);
    return it == m.kernel.processes.end() ? nullptr : &it->second;
}

ProcessState& EnsureProcess(Machine& m, uint32_t processId) {
    ProcessState& p = m.kernel.processes[processId];
    p.id = processId;
    EnsureThread(m, processId);
    return p;
}

// The object's pages stand alone with nothing mapped after them, so a scan
// past its end meets an unmapped page, as it would at the end of a pool page.
bool GiveProcessObject(Machine& m, ProcessState& process) {
    if (process.object != 0)
        return true;
    const uint64_t bytes =
        (m.kernel.nameOffset + kImageNameBytes + 1 + kPageSize - 1) / kPageSize * kPageSize;
    if (m.kernel.nextObject == 0)
        m.kernel.nextObject = m.layout().objectBase + 0x10000;
    const uint64_t at = m.kernel.nextObject;
    if (!m.cpu().Map(at, bytes, kProtRead | kProtWrite)) {
        m.Violation("cannot map a process object");
        return false;
    }
    m.kernel.nextObject += bytes + kPageSize;
    process.object = at;
    SetProcessName(m, process, process.shortName);
    return true;
}

// As the kernel keeps it: at most 15 bytes, the rest of the field zero.
void SetProcessName(Machine& m, ProcessState& process, const std::string& shortName) {
    process.shortName = shortName;
    if (process.object == 0)
        return;
    uint8_t field[kImageNameBytes + 1] = {};
    std::memcpy(field, shortName.data(), std::min(shortName.size(), kImageNameBytes));
    m.cpu().Write(process.object + m.kernel.nameOffset, field, sizeof field);
}

ThreadState& CurrentThread(Machine& m) {
    auto it = m.kernel.threads.find(m.kernel.currentThread);
    if (it != m.kernel.threads.end())
        return it->second;
    return EnsureThread(m, kSystemProcessId);
}

ProcessState& CurrentProcess(Machine& m) {
    return EnsureProcess(m, CurrentThread(m).processId);
}

CallbackContext::CallbackContext(Machine& machine, uint32_t processId, uint8_t irql,
                                 const char* what)
    : machine_(machine),
      what_(what),
      savedThread_(machine.kernel.currentThread),
      savedIrql_(machine.kernel.irql) {
    EnsureProcess(machine, processId);
    machine.kernel.currentThread = MainThreadId(processId);
    machine.kernel.irql = irql;
}

CallbackContext::~CallbackContext() {
    machine_.kernel.currentThread = savedThread_;
    machine_.kernel.irql = savedIrql_;
}

uint64_t CallbackContext::Call(uint64_t function, const std::vector<uint64_t>& args, Conv conv) {
    Machine& m = machine_;
    ThreadState& thread = CurrentThread(m);
    const int region = thread.criticalRegion;
    const int holds = HeldBy(m, thread.id);
    const size_t handles = m.kernel.handles.size();
    const size_t names = m.flt.names.size();
    const uint64_t value = m.Call(function, args, conv);
    if (m.halted())
        return 0;
    const std::string who = std::string(what_) + " returned ";
    if (thread.criticalRegion != region)
        m.FaultAt(function, who + "inside a critical region it entered");
    else if (HeldBy(m, thread.id) != holds)
        m.FaultAt(function, who + "holding an ERESOURCE");
    else if (m.kernel.handles.size() > handles)
        m.FaultAt(function, who + "leaving a handle it opened");
    else if (m.flt.names.size() > names)
        m.FaultAt(function, who + "leaving file name information it did not release");
    return m.halted() ? 0 : value;
}

}  // namespace kyt::kernelrun
