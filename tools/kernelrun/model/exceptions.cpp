/*
 * Turns an access fault into an exception the guest can handle: the captured registers and a
 * record of the fault go onto the guest stack, and the dispatcher for the machine's width takes
 * over from there.
 */
#include "tools/kernelrun/model/exceptions.h"

#include "tools/kernelrun/model/contexts.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {

bool DispatchAccessViolation(Machine& m, uint64_t pc, uint64_t address, bool write,
                             uint64_t* resume) {
    RegisterSet regs = CaptureRegisters(m);
    regs[Reg::kIp] = pc;
    const uint64_t sp = regs[Reg::kSp];
    // Built on the faulting thread's stack below its frame, as the kernel does.
    const uint64_t context = (sp - ContextBytes(m.width()) - 0x100) & ~uint64_t{15};
    const uint64_t record = (context - ExceptionRecordBytes(m.width())) & ~uint64_t{15};
    // Checked before anything is written, so on an exhausted stack the guest's memory and stack
    // pointer stay as they were and the caller gets false.
    if (record < m.layout().stackBase + 0x800) {
        m.FaultAt(pc, "no stack left to dispatch an exception (the kernel stack overflowed)");
        return false;
    }
    WriteContext(m, context, regs);
    WriteAccessViolation(m, record, pc, address, write);
    m.cpu().Set(Reg::kSp, record - 0x80);
    // Cleared so that no unwind request from an earlier dispatch carries over.
    m.kernel.unwind = UnwindRequest{};
    return m.width() == Width::k64 ? DispatchX64(m, record, context, resume)
                                   : DispatchX86(m, record, context, resume);
}

void AddExceptionImports(std::vector<ImportSpec>& out) {
    AddExceptionImportsX86(out);
    AddExceptionImportsX64(out);
}

}  // namespace kyt::kernelrun
