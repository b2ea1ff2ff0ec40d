/*
 * Connects the Unicorn engine to the machine model and prepares the processor state the driver
 * expects. Setup maps the shared user data page and, on i686, the descriptor table and control
 * region; installation then registers callbacks for import stubs, executed code, pool accesses and
 * faults. Each callback recovers the Machine from its user pointer and passes the event on. Errors
 * end in FaultAt, while faults on user addresses are only recorded as a pending exception.
 */
#include "tools/kernelrun/model/hooks.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>

#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {

// Unicorn takes plain function pointers, so the callbacks are static and get the machine through
// the user argument given at registration.
struct MachineHooks {
    static void Stub(uc_engine*, uint64_t address, uint32_t, void* user) {
        static_cast<Machine*>(user)->ServeImport(address);
    }

    static void Count(uc_engine* uc, uint64_t, uint32_t, void* user) {
        auto* m = static_cast<Machine*>(user);
        m->CountInstruction();
        // Tested on each driver instruction, so a halt raised in another callback also stops the
        // run here.
        if (m->halted())
            uc_emu_stop(uc);
    }

    static void Profile(uc_engine*, uint64_t address, uint32_t, void* user) {
        auto* m = static_cast<Machine*>(user);
        std::vector<uint64_t>& counts = *m->options().instructionProfile;
        const uint64_t rva = address - m->imageBase();
        // The vector grows to the highest offset executed so far. The pointer is not tested
        // because this hook is installed only when a profile was requested.
        if (rva >= counts.size())
            counts.resize(rva + 1);
        ++counts[rva];
    }

    static void Block(uc_engine*, uint64_t address, uint32_t, void* user) {
        auto* m = static_cast<Machine*>(user);
        const MachineOptions& o = m->options();
        // Offsets beyond the table fold back into it, so blocks can share a counter: with 1000
        // counters, offsets 5 and 1005 both use number 5. InstallHooks requires a nonzero count,
        // which keeps the modulo from dividing by zero.
        ++o.blockCounters[(address - m->imageBase()) % o.blockCounterCount];
    }

    static void Cr8(uc_engine*, uint64_t address, uint32_t, void* user) {
        static_cast<Machine*>(user)->EmulateReadCr8(address);
    }

    static void Heap(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t,
                     void* user) {
        auto* m = static_cast<Machine*>(user);
        m->CheckHeapAccess(address, size, type == UC_MEM_WRITE);
        // Stops at the offending access instead of letting the driver run on with bad data.
        if (m->halted())
            uc_emu_stop(uc);
    }

    static bool Invalid(uc_engine* uc, uc_mem_type type, uint64_t address, int, int64_t,
                        void* user) {
        auto* m = static_cast<Machine*>(user);
        uint64_t pc = m->cpu().Get(Reg::kIp);
        const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
        const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
        // For a failed fetch the address itself is where execution went, so it serves as both the
        // pc and the faulting address.
        if (fetch) {
            m->KernelFault(address, address, "executes");
        } else if (address < m->layout().userEnd) {
            m->UserFault(pc, address, write);
        } else {
            const bool prot = type == UC_MEM_WRITE_PROT || type == UC_MEM_READ_PROT;
            m->KernelFault(pc, address,
                           prot ? (write ? "writes protected" : "reads protected")
                                : (write ? "writes unmapped" : "reads unmapped"));
        }
        (void)uc;
        // False tells Unicorn that the access was not resolved, which ends the emulation run. A
        // user fault is therefore left pending with the guest stopped.
        return false;
    }

    // A breakpoint is a trap: the processor reports the address after the int3.
    static void Interrupt(uc_engine*, uint32_t number, void* user) {
        auto* m = static_cast<Machine*>(user);
        // The int3 opcode is one byte long, so a reported 0x1001 becomes 0x1000, the breakpoint
        // itself. Other exceptions keep the address as reported.
        const uint64_t pc = m->cpu().Get(Reg::kIp) - (number == 3 ? 1 : 0);
        m->FaultAt(pc, "processor exception " + std::to_string(number) +
                           (number == 3   ? " (breakpoint)"
                            : number == 6 ? " (invalid opcode)"
                            : number == 0 ? " (divide error)"
                                          : ""));
    }

    static bool BadInstruction(uc_engine*, void* user) {
        auto* m = static_cast<Machine*>(user);
        m->FaultAt(m->cpu().Get(Reg::kIp), "invalid instruction");
        return false;
    }
};

namespace {

// Both ends are inclusive, so passing the same address twice hooks a single instruction.
bool AddCode(Machine& m, uint64_t begin, uint64_t end, void* callback) {
    uc_hook hook;
    return uc_hook_add(m.cpu().engine(), &hook, UC_HOOK_CODE, callback, &m, begin, end) ==
           UC_ERR_OK;
}

// mov r64, cr8 is REX(.R) 0F 20 /r with mod 11 and reg 0: Unicorn reads the TPR of
// an APIC it does not have, so these reads are answered by a hook.
std::string HookIrqlReads(Machine& m) {
    for (const pecheck::Section& s : m.pe().image.sections) {
        if ((s.characteristics & pecheck::kSectionExecute) == 0)
            continue;
        std::vector<uint8_t> code(s.virtualSize);
        m.cpu().Read(m.imageBase() + s.virtualAddress, code.data(), code.size());
        // Tries every byte offset without decoding instructions. A chance match inside another
        // instruction does no harm, since a code hook fires only when an instruction starts at
        // that address.
        for (size_t i = 0; i + 4 <= code.size(); ++i) {
            const uint8_t rex = code[i];
            const uint8_t modrm = code[i + 3];
            // The first mask requires a REX prefix with R set, which turns control register 0 into
            // 8, and lets W, X and B vary. The second requires a register operand and reg 0. So 44
            // 0F 20 C0 (to rax) and 45 0F 20 C1 (to r9) both match.
            if ((rex & 0xF4) == 0x44 && code[i + 1] == 0x0F && code[i + 2] == 0x20 &&
                (modrm & 0xF8) == 0xC0) {
                const uint64_t at = m.imageBase() + s.virtualAddress + i;
                if (!AddCode(m, at, at, reinterpret_cast<void*>(&MachineHooks::Cr8)))
                    return "cannot hook the IRQL read at " + m.Where(at);
            }
        }
    }
    return "";
}

// Packs the scattered fields of an x86 segment descriptor; base and limit are each split in two.
// Base 0x12345000, limit 0xFFF, access 0x93 and flags 4 give 0x1240933450000FFF.
uint64_t Descriptor(uint32_t base, uint32_t limit, uint8_t access, uint8_t flags) {
    return (limit & 0xFFFFull) | (uint64_t{base & 0xFFFFFFu} << 16) | (uint64_t{access} << 40) |
           (uint64_t{(limit >> 16) & 0xFu} << 48) | (uint64_t{flags} << 52) |
           (uint64_t{base >> 24} << 56);
}

// i686: flat ring-0 code and data, and FS on the processor control region, whose
// first field is the exception registration list the guarded copy links into.
std::string SegmentsX86(Machine& m) {
    const Layout& l = m.layout();
    const uint64_t gdt = l.objectBase;
    const uint64_t pcr = l.objectBase + kPageSize;
    if (!m.cpu().Map(gdt, 2 * kPageSize, kProtRead | kProtWrite))
        return "cannot map the descriptor table";
    // Entry 0 is the null descriptor the processor requires. Flags 0xC count the limit in 4 KiB
    // pages, so 0xFFFFF spans the full 4 GiB; flags 0x4 count bytes, so the FS segment covers just
    // the one page of the control region.
    const uint64_t table[4] = {0, Descriptor(0, 0xFFFFF, 0x9B, 0xC),
                               Descriptor(0, 0xFFFFF, 0x93, 0xC),
                               Descriptor(static_cast<uint32_t>(pcr), 0xFFF, 0x93, 0x4)};
    m.cpu().Write(gdt, table, sizeof table);
    // The limit is the offset of the table's last byte, 31 for four entries of 8 bytes.
    uc_x86_mmr gdtr{0, gdt, sizeof table - 1, 0};
    uc_engine* uc = m.cpu().engine();
    // A selector here is the table index times 8: 0x08 is entry 1 (code), 0x10 entry 2 (data) and
    // 0x18 entry 3 (FS).
    int code = 0x08;
    int data = 0x10;
    int fs = 0x18;
    // The table register has to be loaded first, because loading a selector looks up its
    // descriptor in that table.
    if (uc_reg_write(uc, UC_X86_REG_GDTR, &gdtr) != UC_ERR_OK ||
        uc_reg_write(uc, UC_X86_REG_CS, &code) != UC_ERR_OK ||
        uc_reg_write(uc, UC_X86_REG_SS, &data) != UC_ERR_OK ||
        uc_reg_write(uc, UC_X86_REG_DS, &data) != UC_ERR_OK ||
        uc_reg_write(uc, UC_X86_REG_ES, &data) != UC_ERR_OK ||
        uc_reg_write(uc, UC_X86_REG_FS, &fs) != UC_ERR_OK)
        return "cannot load the segment registers";
    // NT_TIB: no handler registered, the stack's bounds; the PCR's self pointer.
    m.WriteU32(pcr, 0xFFFFFFFFu);
    // The stack grows down, so the first bound is its high end and the second its low end.
    m.WriteU32(pcr + 4, static_cast<uint32_t>(l.stackBase + l.stackBytes));
    m.WriteU32(pcr + 8, static_cast<uint32_t>(l.stackBase));
    m.WriteU32(pcr + 0x18, static_cast<uint32_t>(pcr));
    m.WriteU32(pcr + 0x1C, static_cast<uint32_t>(pcr));
    m.kernel.pcr = pcr;
    return "";
}

}  // namespace

void WriteSharedUserData(Machine& m) {
    const uint64_t page = m.layout().sharedUserData;
    // Stores a 64-bit time as a low half followed by two copies of the high half. The second copy
    // is written first and the first copy last, so a reader that fetches them in the opposite
    // order can compare the copies to detect an update in progress.
    auto writeTime = [&](uint64_t offset, int64_t value) {
        const uint32_t low = static_cast<uint32_t>(value);
        const int32_t high = static_cast<int32_t>(value >> 32);
        m.cpu().Write(page + offset + 8, &high, 4);
        m.cpu().Write(page + offset, &low, 4);
        m.cpu().Write(page + offset + 4, &high, 4);
    };
    writeTime(0x14, m.kernel.systemTime);
    writeTime(0x20, m.kernel.timeZoneBias);
    m.WriteU32(page + 0x26C, m.kernel.version.major);
    m.WriteU32(page + 0x270, m.kernel.version.minor);
}

std::string SetUpProcessor(Machine& m) {
    const Layout& l = m.layout();
    // Mapped without write permission, so a driver that stores to this page lands in the Invalid
    // hook as a protected write.
    if (!m.cpu().Map(l.sharedUserData, kPageSize, kProtRead))
        return "cannot map the shared user data page";
    WriteSharedUserData(m);
    // A 64-bit machine gets no segment setup here.
    return m.width() == Width::k32 ? SegmentsX86(m) : "";
}

std::string InstallHooks(Machine& m) {
    uc_engine* uc = m.cpu().engine();
    const Layout& l = m.layout();
    // Covers 1 MiB of stub addresses; running any of them calls ServeImport.
    bool ok = AddCode(m, l.thunkBase, l.thunkBase + 0xFFFFF,
                      reinterpret_cast<void*>(&MachineHooks::Stub));
    for (const pecheck::Section& s : m.pe().image.sections) {
        if ((s.characteristics & pecheck::kSectionExecute) != 0) {
            const uint64_t begin = m.imageBase() + s.virtualAddress;
            // The end is inclusive, hence the minus one. Because of the ok && chain, the first
            // failure skips the remaining registrations and leads to the error return.
            ok = ok && AddCode(m, begin, begin + s.virtualSize - 1,
                               reinterpret_cast<void*>(&MachineHooks::Count));
            if (m.options().instructionProfile != nullptr)
                ok = ok && AddCode(m, begin, begin + s.virtualSize - 1,
                                   reinterpret_cast<void*>(&MachineHooks::Profile));
            uc_hook block;
            if (m.options().blockCounters != nullptr && m.options().blockCounterCount > 0)
                ok = ok && uc_hook_add(uc, &block, UC_HOOK_BLOCK,
                                       reinterpret_cast<void*>(&MachineHooks::Block), &m, begin,
                                       begin + s.virtualSize - 1) == UC_ERR_OK;
        }
    }
    uc_hook hook;
    // Limited to the heap's range, so stack and image accesses do not go through the shadow check.
    ok = ok && uc_hook_add(uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                           reinterpret_cast<void*>(&MachineHooks::Heap), &m, l.heapBase,
                           l.heapLimit - 1) == UC_ERR_OK;
    // A begin above the end, here 1 and 0, is Unicorn's way of saying that the hook applies to all
    // addresses.
    ok = ok && uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID,
                           reinterpret_cast<void*>(&MachineHooks::Invalid), &m, 1, 0) == UC_ERR_OK;
    ok =
        ok && uc_hook_add(uc, &hook, UC_HOOK_INTR,
                          reinterpret_cast<void*>(&MachineHooks::Interrupt), &m, 1, 0) == UC_ERR_OK;
    ok = ok &&
         uc_hook_add(uc, &hook, UC_HOOK_INSN_INVALID,
                     reinterpret_cast<void*>(&MachineHooks::BadInstruction), &m, 1, 0) == UC_ERR_OK;
    if (!ok)
        return "cannot install the processor hooks";
    return m.width() == Width::k64 ? HookIrqlReads(m) : "";
}

// ---- What the hooks ask of the machine ----

void Machine::CheckHeapAccess(uint64_t address, int size, bool write) {
    // Once the machine has halted, later accesses add no further report.
    if (halted_)
        return;
    const uint64_t bytes = static_cast<uint64_t>(size);
    if (!heap_.Accessible(address, bytes)) {
        FaultAt(cpu_.Get(Reg::kIp),
                std::string(write ? "writes " : "reads ") + heap_.Describe(address, bytes));
        return;
    }
    // Paged pool may be paged out, and a page fault cannot be served at this level or above. The
    // access is therefore an error even though the block is live.
    if (kernel.irql >= kDispatchLevel) {
        const Block* block = heap_.Near(address);
        if (block != nullptr && block->paged)
            FaultAt(cpu_.Get(Reg::kIp),
                    std::string("touches paged pool at ") + IrqlName(kernel.irql));
    }
}

// Only records the fault. The fields match the arguments of DispatchAccessViolation, which needs
// the state of the faulting instruction.
void Machine::UserFault(uint64_t pc, uint64_t address, bool write) {
    if (halted_)
        return;
    exception_.pending = true;
    exception_.pc = pc;
    exception_.address = address;
    exception_.write = write;
}

void Machine::KernelFault(uint64_t pc, uint64_t address, const char* kind) {
    char text[96];
    // Accesses up to 64 KiB below the stack are called an overflow: 8 bytes under the base
    // qualifies, 0x10001 does not. The first comparison keeps the unsigned subtraction from
    // wrapping.
    const bool guard = address < layout_.stackBase && layout_.stackBase - address <= 0x10000;
    std::snprintf(text, sizeof text, "%s kernel memory at 0x%llx%s", kind,
                  static_cast<unsigned long long>(address),
                  guard ? " (the kernel stack overflowed)" : "");
    FaultAt(pc, text);
}

void Machine::EmulateReadCr8(uint64_t pc) {
    uint8_t code[4] = {};
    cpu_.Read(pc, code, sizeof code);
    // In the order of the processor's register numbers, since the decoded number is used directly
    // as the index.
    static constexpr Reg kRegs[16] = {
        Reg::kAx, Reg::kCx, Reg::kDx,  Reg::kBx,  Reg::kSp,  Reg::kBp,  Reg::kSi,  Reg::kDi,
        Reg::kR8, Reg::kR9, Reg::kR10, Reg::kR11, Reg::kR12, Reg::kR13, Reg::kR14, Reg::kR15};
    // The low three bits come from ModRM and the fourth from REX.B: 45 0F 20 C1 gives 1 + 8 = 9,
    // which is r9.
    const int index = (code[3] & 7) + ((code[0] & 1) != 0 ? 8 : 0);
    cpu_.Set(kRegs[index], kernel.irql);
    // Moves past the four-byte instruction so that Unicorn does not run it and overwrite the
    // value.
    cpu_.Set(Reg::kIp, pc + 4);
}

}  // namespace kyt::kernelrun
