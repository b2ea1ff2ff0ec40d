/*
 * Moves the emulated registers to and from CONTEXT images in guest memory and builds the exception
 * record of an access violation. One slot table per width drives capturing, writing and reading,
 * so all three cover the same registers; a register added to a table takes part in each of them.
 */
#include "tools/kernelrun/model/contexts.h"

#include <vector>

#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

struct Slot {
    Reg reg;
    uint64_t offset;
};

const std::vector<Slot>& Slots(Width width) {
    // The segment registers have no slot, which leaves the gap at 0xBC between Eip and EFlags.
    static const std::vector<Slot> k32{{Reg::kDi, 0x9C}, {Reg::kSi, 0xA0}, {Reg::kBx, 0xA4},
                                       {Reg::kDx, 0xA8}, {Reg::kCx, 0xAC}, {Reg::kAx, 0xB0},
                                       {Reg::kBp, 0xB4}, {Reg::kIp, 0xB8}, {Reg::kFlags, 0xC0},
                                       {Reg::kSp, 0xC4}};
    static const std::vector<Slot> k64{{Reg::kFlags, 0x44}, {Reg::kAx, 0x78},  {Reg::kCx, 0x80},
                                       {Reg::kDx, 0x88},    {Reg::kBx, 0x90},  {Reg::kSp, 0x98},
                                       {Reg::kBp, 0xA0},    {Reg::kSi, 0xA8},  {Reg::kDi, 0xB0},
                                       {Reg::kR8, 0xB8},    {Reg::kR9, 0xC0},  {Reg::kR10, 0xC8},
                                       {Reg::kR11, 0xD0},   {Reg::kR12, 0xD8}, {Reg::kR13, 0xE0},
                                       {Reg::kR14, 0xE8},   {Reg::kR15, 0xF0}, {Reg::kIp, 0xF8}};
    return width == Width::k64 ? k64 : k32;
}

}  // namespace

RegisterSet CaptureRegisters(Machine& m) {
    RegisterSet regs;
    for (const Slot& s : Slots(m.width()))
        regs[s.reg] = m.cpu().Get(s.reg);
    return regs;
}

void ApplyRegisters(Machine& m, const RegisterSet& regs) {
    // Registers absent from the set keep their current values.
    for (const auto& [reg, value] : regs)
        m.cpu().Set(reg, value);
}

uint64_t ContextBytes(Width width) {
    return width == Width::k64 ? 0x4D0 : 0x2CC;
}

void WriteContext(Machine& m, uint64_t address, const RegisterSet& regs) {
    // The whole image is cleared first, so fields without a slot hold zero and not stale bytes.
    // The caller must provide ContextBytes at the address.
    std::vector<uint8_t> zero(ContextBytes(m.width()), 0);
    m.cpu().Write(address, zero.data(), zero.size());
    // The flags word comes first on i686; on x86_64 six eight-byte home slots precede it, 6 * 8 =
    // 0x30.
    const bool wide = m.width() == Width::k64;
    // CONTEXT_FULL: control, integer and segment (i686) / floating point (x86_64).
    m.WriteU32(address + (wide ? 0x30 : 0), wide ? 0x10000Bu : 0x10007u);
    for (const Slot& s : Slots(m.width())) {
        auto it = regs.find(s.reg);
        const uint64_t value = it == regs.end() ? 0 : it->second;
        // EFlags is a 32-bit field at 0x44 on x86_64; a pointer-sized write would run into the
        // debug register at 0x48.
        if (s.reg == Reg::kFlags && wide)
            m.WriteU32(address + s.offset, static_cast<uint32_t>(value));
        else
            m.WritePointer(address + s.offset, value);
    }
}

RegisterSet ReadContext(Machine& m, uint64_t address) {
    RegisterSet regs;
    const bool wide = m.width() == Width::k64;
    // Each slot is read whatever the image's flags word says, so changes a handler made to the
    // image reach the returned set.
    for (const Slot& s : Slots(m.width())) {
        regs[s.reg] = s.reg == Reg::kFlags && wide ? m.ReadU32(address + s.offset)
                                                   : m.ReadPointer(address + s.offset);
    }
    return regs;
}

uint64_t ExceptionRecordBytes(Width width) {
    // A header plus 15 pointer-sized parameters: 0x20 + 15 * 8 = 0x98, and 0x14 + 15 * 4 = 0x50.
    return width == Width::k64 ? 0x98 : 0x50;
}

uint64_t ExceptionFlagsOffset() {
    // The flags follow the 32-bit code at both widths, so no width is needed.
    return 4;
}

void WriteAccessViolation(Machine& m, uint64_t address, uint64_t pc, uint64_t target, bool write) {
    const bool wide = m.width() == Width::k64;
    // Clearing also sets the flags and the link to a nested record to zero.
    std::vector<uint8_t> zero(ExceptionRecordBytes(m.width()), 0);
    m.cpu().Write(address, zero.data(), zero.size());
    m.WriteU32(address, 0xC0000005u);
    m.WritePointer(address + (wide ? 0x10 : 0x0C), pc);
    m.WriteU32(address + (wide ? 0x18 : 0x10), 2);
    // The first parameter tells the access, 0 for a read and 1 for a write; the second is the
    // address touched, as opposed to pc, the instruction's own address.
    m.WritePointer(address + (wide ? 0x20 : 0x14), write ? 1 : 0);
    m.WritePointer(address + (wide ? 0x28 : 0x18), target);
}

}  // namespace kyt::kernelrun
