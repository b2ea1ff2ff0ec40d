#include "tools/kernelrun/model/unwind_x64.h"

#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

constexpr size_t kExceptionDirectory = 3;
constexpr uint8_t kChained = 4;
enum : uint8_t {
    kPushNonvol = 0,
    kAllocLarge = 1,
    kAllocSmall = 2,
    kSetFpreg = 3,
    kSaveNonvol = 4,
    kSaveNonvolFar = 5,
    kSaveXmm = 6,
    kSaveXmmFar = 7,
    kSaveXmm128 = 8,
    kSaveXmm128Far = 9,
    kPushMachframe = 10,
};

constexpr Reg kUnwindRegs[16] = {Reg::kAx,  Reg::kCx,  Reg::kDx,  Reg::kBx, Reg::kSp,  Reg::kBp,
                                 Reg::kSi,  Reg::kDi,  Reg::kR8,  Reg::kR9, Reg::kR10, Reg::kR11,
                                 Reg::kR12, Reg::kR13, Reg::kR14, Reg::kR15};

struct UnwindInfo {
    uint8_t flags;
    uint8_t prolog;
    uint8_t codes;
    uint8_t frameReg;
    uint8_t frameOffset;
    uint64_t codeBase;  // address of the first code
};

UnwindInfo ReadInfo(Machine& m, uint64_t address) {
    const uint8_t b0 = m.ReadU8(address);
    const uint8_t b3 = m.ReadU8(address + 3);
    return UnwindInfo{static_cast<uint8_t>(b0 >> 3), m.ReadU8(address + 1),
                      m.ReadU8(address + 2),         static_cast<uint8_t>(b3 & 0xF),
                      static_cast<uint8_t>(b3 >> 4), address + 4};
}

uint64_t AfterCodes(const UnwindInfo& info) {
    return info.codeBase + 2u * ((info.codes + 1u) & ~1u);
}

int Slots(uint8_t op, uint8_t opInfo) {
    switch (op) {
        case kAllocLarge:
            return opInfo == 0 ? 2 : 3;
        case kSaveNonvol:
        case kSaveXmm:
        case kSaveXmm128:
            return 2;
        case kSaveNonvolFar:
        case kSaveXmmFar:
        case kSaveXmm128Far:
            return 3;
        default:
            return 1;
    }
}

// Whether the function's prolog has established its frame register by offset.
bool FrameSet(Machine& m, const UnwindInfo& info, uint64_t offset) {
    for (uint8_t i = 0; i < info.codes;) {
        const uint8_t at = m.ReadU8(info.codeBase + 2u * i);
        const uint8_t opByte = m.ReadU8(info.codeBase + 2u * i + 1);
        const uint8_t op = opByte & 0xF;
        if (op == kSetFpreg)
            return at <= offset;
        i = static_cast<uint8_t>(i + Slots(op, opByte >> 4));
    }
    return false;
}

bool ApplyCodes(Machine& m, const UnwindInfo& info, uint64_t offset, uint64_t frame,
                RegisterSet& regs) {
    for (uint8_t i = 0; i < info.codes;) {
        const uint64_t code = info.codeBase + 2u * i;
        const uint8_t at = m.ReadU8(code);
        const uint8_t op = m.ReadU8(code + 1) & 0xF;
        const uint8_t opInfo = m.ReadU8(code + 1) >> 4;
        const int slots = Slots(op, opInfo);
        if (i + slots > info.codes) {
            m.Violation("malformed unwind codes");
            return false;
        }
        if (at <= offset) {
            uint64_t& sp = regs[Reg::kSp];
            switch (op) {
                case kPushNonvol:
                    regs[kUnwindRegs[opInfo]] = m.ReadPointer(sp);
                    sp += 8;
                    break;
                case kAllocLarge:
                    sp += opInfo == 0 ? 8u * m.ReadU16(code + 2) : m.ReadU32(code + 2);
                    break;
                case kAllocSmall:
                    sp += 8u * opInfo + 8u;
                    break;
                case kSetFpreg:
                    sp = frame;
                    break;
                case kSaveNonvol:
                    regs[kUnwindRegs[opInfo]] = m.ReadPointer(frame + 8u * m.ReadU16(code + 2));
                    break;
                case kSaveNonvolFar:
                    regs[kUnwindRegs[opInfo]] = m.ReadPointer(frame + m.ReadU32(code + 2));
                    break;
                case kSaveXmm:
                case kSaveXmmFar:
                case kSaveXmm128:
                case kSaveXmm128Far:
                    break;
                default:
                    m.Violation("unwind code " + std::to_string(op) + " is not supported");
                    return false;
            }
        }
        i = static_cast<uint8_t>(i + slots);
    }
    return true;
}

}  // namespace

bool FindFrame(Machine& m, const RegisterSet& regs, FrameInfo* frame) {
    *frame = FrameInfo{};
    const PeFile& pe = m.pe();
    if (pe.image.directories.size() <= kExceptionDirectory)
        return true;
    const auto& dir = pe.image.directories[kExceptionDirectory];
    const uint64_t rva = regs.at(Reg::kIp) - m.imageBase();
    uint64_t lo = 0;
    uint64_t hi = dir.size / 12;
    while (lo < hi) {
        const uint64_t mid = (lo + hi) / 2;
        const uint64_t entry = m.imageBase() + dir.rva + mid * 12;
        const uint32_t begin = m.ReadU32(entry);
        const uint32_t end = m.ReadU32(entry + 4);
        if (rva < begin) {
            hi = mid;
        } else if (rva >= end) {
            lo = mid + 1;
        } else {
            frame->found = true;
            frame->entry = entry;
            frame->begin = m.imageBase() + begin;
            const UnwindInfo info = ReadInfo(m, m.imageBase() + m.ReadU32(entry + 8));
            frame->flags = info.flags;
            if ((info.flags & (kUnwindEHandler | kUnwindUHandler)) != 0 &&
                (info.flags & kChained) == 0) {
                frame->handler = m.imageBase() + m.ReadU32(AfterCodes(info));
                frame->handlerData = AfterCodes(info) + 4;
            }
            const uint64_t offset = regs.at(Reg::kIp) - frame->begin;
            frame->establisher = info.frameReg != 0 && FrameSet(m, info, offset)
                                     ? regs.at(kUnwindRegs[info.frameReg]) - 16u * info.frameOffset
                                     : regs.at(Reg::kSp);
            return true;
        }
    }
    return true;
}

bool UnwindFrame(Machine& m, const FrameInfo& frame, RegisterSet& regs) {
    if (frame.found) {
        uint64_t entry = frame.entry;
        uint64_t offset = regs.at(Reg::kIp) - frame.begin;
        for (int chain = 0; chain < 32; ++chain) {
            const UnwindInfo info = ReadInfo(m, m.imageBase() + m.ReadU32(entry + 8));
            const uint64_t base = info.frameReg != 0 && FrameSet(m, info, offset)
                                      ? regs[kUnwindRegs[info.frameReg]] - 16u * info.frameOffset
                                      : regs[Reg::kSp];
            if (!ApplyCodes(m, info, offset, base, regs))
                return false;
            if ((info.flags & kChained) == 0)
                break;
            entry = AfterCodes(info);
            offset = ~uint64_t{0};  // a chained prolog has run in full
        }
    }
    uint64_t& sp = regs[Reg::kSp];
    regs[Reg::kIp] = m.ReadPointer(sp);
    sp += 8;
    return true;
}

}  // namespace kyt::kernelrun
