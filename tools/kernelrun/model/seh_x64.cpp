// x86_64 exception dispatch: frames are unwound virtually from the fault,
// each frame with an exception handler is offered the exception, and a handler
// that takes it names the frame to unwind to; __C_specific_handler is the
// language handler of the guarded copy (its scope table follows the handler).
#include <vector>

#include "tools/kernelrun/model/contexts.h"
#include "tools/kernelrun/model/exceptions.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/unwind_x64.h"

namespace kyt::kernelrun {
namespace {

constexpr int kMaxFrames = 64;
constexpr uint64_t kDispatcherContextBytes = 0x50;

struct Frame {
    FrameInfo info;
    RegisterSet regs;  // the registers as they are in this frame
};

void WriteDispatcherContext(Machine& m, uint64_t dc, const Frame& f, uint64_t context) {
    std::vector<uint8_t> zero(kDispatcherContextBytes, 0);
    m.cpu().Write(dc, zero.data(), zero.size());
    m.WritePointer(dc + 0x00, f.regs.at(Reg::kIp));
    m.WritePointer(dc + 0x08, m.imageBase());
    m.WritePointer(dc + 0x10, f.info.entry);
    m.WritePointer(dc + 0x18, f.info.establisher);
    m.WritePointer(dc + 0x28, context);
    m.WritePointer(dc + 0x30, f.info.handler);
    m.WritePointer(dc + 0x38, f.info.handlerData);
}

// Termination handlers of the frames below the target run first, then the
// target frame's registers are restored with the handler's address.
bool UnwindTo(Machine& m, std::vector<Frame>& frames, uint64_t record, uint64_t context,
              uint64_t dc, uint64_t* resume) {
    const UnwindRequest request = m.kernel.unwind;
    m.kernel.unwind = UnwindRequest{};
    const uint32_t flags = m.ReadU32(record + ExceptionFlagsOffset());
    for (Frame& f : frames) {
        if (f.info.establisher == request.targetFrame) {
            m.WriteU32(record + ExceptionFlagsOffset(), flags);
            ApplyRegisters(m, f.regs);
            m.cpu().Set(Reg::kAx, request.returnValue);
            *resume = request.pc;
            return true;
        }
        if ((f.info.flags & kUnwindUHandler) != 0 && f.info.handler != 0) {
            m.WriteU32(record + ExceptionFlagsOffset(), flags | kExceptionUnwinding);
            WriteDispatcherContext(m, dc, f, context);
            m.Call(f.info.handler, {record, f.info.establisher, context, dc});
            if (m.halted())
                return false;
        }
    }
    m.Violation("an exception handler asked to unwind to a frame that is not on the stack");
    return false;
}

void CSpecificHandler(Machine& m, ImportCall& call) {
    const uint64_t record = call.Arg(0);
    const uint64_t establisher = call.Arg(1);
    const uint64_t context = call.Arg(2);
    const uint64_t dc = call.Arg(3);
    call.Return(kContinueSearch);
    const uint64_t controlPc = m.ReadPointer(dc);
    const uint64_t base = m.ReadPointer(dc + 0x08);
    const uint64_t data = m.ReadPointer(dc + 0x38);
    const uint32_t count = m.ReadU32(data);
    const bool unwinding = (m.ReadU32(record + ExceptionFlagsOffset()) &
                            (kExceptionUnwinding | kExceptionExitUnwind)) != 0;
    if (count > 4096) {
        m.Violation("a scope table of " + std::to_string(count) + " entries");
        return;
    }
    const uint64_t rva = controlPc - base;
    for (uint32_t i = 0; i < count && !m.halted(); ++i) {
        const uint64_t e = data + 4 + 16u * i;
        const uint32_t begin = m.ReadU32(e);
        const uint32_t end = m.ReadU32(e + 4);
        const uint32_t handler = m.ReadU32(e + 8);
        const uint32_t jump = m.ReadU32(e + 12);
        if (rva < begin || rva >= end)
            continue;
        if (unwinding) {
            if (jump == 0)
                m.Call(base + handler, {1, establisher});
            continue;
        }
        if (jump == 0)
            continue;
        int32_t result = 1;
        if (handler != 1) {
            const uint64_t pointers = (call.entrySp() - 0x40) & ~uint64_t{15};
            m.WritePointer(pointers, record);
            m.WritePointer(pointers + 8, context);
            result = static_cast<int32_t>(m.Call(base + handler, {pointers, establisher}));
            if (m.halted())
                return;
        }
        if (result < 0) {
            call.Return(kContinueExecution);
            return;
        }
        if (result > 0) {
            UnwindRequest& u = m.kernel.unwind;
            u.set = true;
            u.targetFrame = establisher;
            u.pc = base + jump;
            u.returnValue = m.ReadU32(record);
            return;
        }
    }
}

}  // namespace

bool DispatchX64(Machine& m, uint64_t record, uint64_t context, uint64_t* resume) {
    std::vector<Frame> frames;
    RegisterSet regs = ReadContext(m, context);
    const uint64_t dc = record - kDispatcherContextBytes - 0x10;
    for (int n = 0; n < kMaxFrames; ++n) {
        if (!m.InCode(regs.at(Reg::kIp)))
            return false;  // left the driver: nobody handles it
        Frame f;
        f.regs = regs;
        if (!FindFrame(m, regs, &f.info))
            return false;
        frames.push_back(f);
        if ((f.info.flags & kUnwindEHandler) != 0 && f.info.handler != 0) {
            WriteDispatcherContext(m, dc, f, context);
            m.kernel.unwind = UnwindRequest{};
            const uint64_t disposition =
                m.Call(f.info.handler, {record, f.info.establisher, context, dc});
            if (m.halted())
                return false;
            if (m.kernel.unwind.set)
                return UnwindTo(m, frames, record, context, dc, resume);
            if (disposition == kContinueExecution) {
                const RegisterSet resumed = ReadContext(m, context);
                ApplyRegisters(m, resumed);
                *resume = resumed.at(Reg::kIp);
                return true;
            }
            if (disposition != kContinueSearch) {
                m.Violation("an exception handler returned disposition " +
                            std::to_string(disposition));
                return false;
            }
        }
        if (!UnwindFrame(m, f.info, regs))
            return false;
    }
    return false;
}

void AddExceptionImportsX64(std::vector<ImportSpec>& out) {
    out.push_back({"ntoskrnl.exe", "__C_specific_handler", Conv::kCdecl, 4, kAnyLevel,
                   Failure::kCannot, CSpecificHandler, false, true});
}

}  // namespace kyt::kernelrun
