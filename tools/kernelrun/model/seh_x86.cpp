// i686 exception dispatch over the FS:[0] registration list, and the handler
// the guarded copy registers (_except_handler3, the MSVC frame layout: the
// registration at EBP-0x10 of the frame the handler sees, the saved ESP at
// registration-8, the exception pointers at registration-4).
#include "tools/kernelrun/model/contexts.h"
#include "tools/kernelrun/model/exceptions.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

constexpr uint64_t kEndOfChain = 0xFFFFFFFFu;
constexpr int kMaxRegistrations = 64;

bool OnStack(Machine& m, uint64_t address) {
    const Layout& l = m.layout();
    return address >= l.stackBase && address + 16 <= l.stackBase + l.stackBytes && address % 4 == 0;
}

// Runs the __finally blocks of the levels above stop.
void LocalUnwind(Machine& m, uint64_t registration, uint64_t stop) {
    const uint64_t table = m.ReadU32(registration + 8);
    uint64_t level = m.ReadU32(registration + 12);
    for (int n = 0; level != stop && level != kEndOfChain && n < 64 && !m.halted(); ++n) {
        const uint64_t entry = table + level * 12;
        const uint64_t enclosing = m.ReadU32(entry);
        const uint64_t filter = m.ReadU32(entry + 4);
        const uint64_t handler = m.ReadU32(entry + 8);
        m.WriteU32(registration + 12, static_cast<uint32_t>(enclosing));
        if (filter == 0)
            m.Call(handler, {}, Conv::kCdecl, {{Reg::kBp, registration + 0x10}});
        level = enclosing;
    }
}

// Unwinds the registrations inside target's frame and makes target the head.
void GlobalUnwind(Machine& m, uint64_t target, uint64_t record, uint64_t context) {
    const uint64_t pcr = m.kernel.pcr;
    const uint32_t flags = m.ReadU32(record + ExceptionFlagsOffset());
    m.WriteU32(record + ExceptionFlagsOffset(), flags | kExceptionUnwinding);
    uint64_t r = m.ReadU32(pcr);
    for (int n = 0; r != target && r != kEndOfChain && n < kMaxRegistrations; ++n) {
        if (!OnStack(m, r)) {
            m.Violation("exception registration outside the stack during an unwind");
            return;
        }
        const uint64_t next = m.ReadU32(r);
        m.Call(m.ReadU32(r + 4), {record, r, context, 0}, Conv::kCdecl);
        if (m.halted())
            return;
        m.WriteU32(pcr, static_cast<uint32_t>(next));
        r = next;
    }
    m.WriteU32(pcr, static_cast<uint32_t>(target));
    m.WriteU32(record + ExceptionFlagsOffset(), flags);
}

void ExceptHandler3(Machine& m, ImportCall& call) {
    const uint64_t record = call.Arg(0);
    const uint64_t registration = call.Arg(1);
    const uint64_t context = call.Arg(2);
    const uint64_t frame = registration + 0x10;
    call.Return(kContinueSearch);
    if ((m.ReadU32(record + ExceptionFlagsOffset()) &
         (kExceptionUnwinding | kExceptionExitUnwind)) != 0) {
        LocalUnwind(m, registration, kEndOfChain);
        return;
    }
    const uint64_t pointers = (call.entrySp() - 0x20) & ~uint64_t{15};
    m.WriteU32(pointers, static_cast<uint32_t>(record));
    m.WriteU32(pointers + 4, static_cast<uint32_t>(context));
    m.WriteU32(registration - 4, static_cast<uint32_t>(pointers));
    const uint64_t table = m.ReadU32(registration + 8);
    uint64_t level = m.ReadU32(registration + 12);
    for (int n = 0; level != kEndOfChain && n < 64; ++n) {
        const uint64_t entry = table + level * 12;
        const uint64_t enclosing = m.ReadU32(entry);
        const uint64_t filter = m.ReadU32(entry + 4);
        if (filter != 0) {
            if (!m.InCode(filter)) {
                m.Violation("an exception filter outside the driver's code");
                return;
            }
            const auto result =
                static_cast<int32_t>(m.Call(filter, {}, Conv::kCdecl, {{Reg::kBp, frame}}));
            if (m.halted())
                return;
            if (result < 0) {
                call.Return(kContinueExecution);
                return;
            }
            if (result > 0) {
                GlobalUnwind(m, registration, record, context);
                LocalUnwind(m, registration, level);
                m.WriteU32(registration + 12, static_cast<uint32_t>(enclosing));
                UnwindRequest& u = m.kernel.unwind;
                u.set = true;
                u.pc = m.ReadU32(entry + 8);
                u.bp = frame;
                u.sp = m.ReadU32(registration - 8);
                return;
            }
        }
        level = enclosing;
    }
}

}  // namespace

bool DispatchX86(Machine& m, uint64_t record, uint64_t context, uint64_t* resume) {
    const uint64_t dispatcher = record - 0x10;
    uint64_t r = m.ReadU32(m.kernel.pcr);
    for (int n = 0; r != kEndOfChain && n < kMaxRegistrations; ++n) {
        if (!OnStack(m, r)) {
            m.Violation("exception registration outside the stack");
            return false;
        }
        const uint64_t handler = m.ReadU32(r + 4);
        m.WriteU32(dispatcher, static_cast<uint32_t>(r));
        m.kernel.unwind = UnwindRequest{};
        const uint64_t disposition =
            m.Call(handler, {record, r, context, dispatcher}, Conv::kCdecl);
        if (m.halted())
            return false;
        if (m.kernel.unwind.set) {
            m.cpu().Set(Reg::kBp, m.kernel.unwind.bp);
            m.cpu().Set(Reg::kSp, m.kernel.unwind.sp);
            *resume = m.kernel.unwind.pc;
            m.kernel.unwind = UnwindRequest{};
            return true;
        }
        if (disposition == kContinueExecution) {
            const RegisterSet regs = ReadContext(m, context);
            ApplyRegisters(m, regs);
            *resume = regs.at(Reg::kIp);
            return true;
        }
        if (disposition != kContinueSearch) {
            m.Violation("an exception handler returned disposition " + std::to_string(disposition));
            return false;
        }
        r = m.ReadU32(r);
    }
    return false;
}

void AddExceptionImportsX86(std::vector<ImportSpec>& out) {
    out.push_back({"ntoskrnl.exe", "_except_handler3", Conv::kCdecl, 4, kAnyLevel, Failure::kCannot,
                   ExceptHandler3, true, false});
}

}  // namespace kyt::kernelrun
