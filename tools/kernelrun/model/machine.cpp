#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/irql.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/kernelrun/model/exceptions.h"
#include "tools/kernelrun/model/format.h"
#include "tools/kernelrun/model/hooks.h"
#include "tools/kernelrun/pe/loader.h"
#include "tools/kernelrun/pe/symbols.h"

namespace kyt::kernelrun {
namespace {

constexpr int kMaxDepth = 24;
constexpr uint64_t kStubBytes = 16;
constexpr uint64_t kTrapBytes = 16;
constexpr uint8_t kStackPaint = 0xCD;
constexpr uint64_t kOpaqueStride = 0x100;

uint64_t RoundUp(uint64_t value, uint64_t to) {
    return (value + to - 1) / to * to;
}

bool SameName(const char* a, const std::string& b) {
    if (std::strlen(a) != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

const ImportSpec* FindSpec(Width width, const ImportSlot& slot) {
    for (const ImportSpec& spec : AllImports()) {
        if ((width == Width::k64 && spec.x86Only) || (width == Width::k32 && spec.x64Only))
            continue;
        if (SameName(spec.module, slot.module) && slot.name == spec.name)
            return &spec;
    }
    return nullptr;
}

std::vector<Reg> Nonvolatile(Width width) {
    if (width == Width::k32)
        return {Reg::kBx, Reg::kSi, Reg::kDi, Reg::kBp};
    return {Reg::kBx, Reg::kBp, Reg::kSi, Reg::kDi, Reg::kR12, Reg::kR13, Reg::kR14, Reg::kR15};
}

std::vector<Reg> AllRegisters(Width width) {
    std::vector<Reg> regs{Reg::kAx, Reg::kBx, Reg::kCx, Reg::kDx, Reg::kSi,
                          Reg::kDi, Reg::kBp, Reg::kSp, Reg::kIp, Reg::kFlags};
    if (width == Width::k64) {
        for (Reg r :
             {Reg::kR8, Reg::kR9, Reg::kR10, Reg::kR11, Reg::kR12, Reg::kR13, Reg::kR14, Reg::kR15})
            regs.push_back(r);
    }
    return regs;
}

}  // namespace

Machine::Machine(const PeFile& pe, const MachineOptions& options)
    : pe_(pe),
      options_(options),
      cpu_(pe.width),
      layout_(LayoutFor(pe.width)),
      heap_(cpu_, layout_.heapBase, layout_.heapLimit, pe.width == Width::k64 ? 16 : 8),
      nextOpaque_(layout_.opaqueBase) {
    kernel.version = options.version;
    kernel.allowExecutablePool = options.allowExecutablePool;
    kernel.nameOffset =
        options.nameOffset != 0 ? options.nameOffset : (pe.width == Width::k64 ? 0x5A8 : 0x17C);
}

Machine::~Machine() = default;

std::unique_ptr<Machine> Machine::Load(const PeFile& pe, const MachineOptions& options,
                                       std::string* error) {
    std::unique_ptr<Machine> machine(new Machine(pe, options));
    std::string why;
    if (!machine->Build(&why)) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    return machine;
}

bool Machine::Build(std::string* error) {
    const uint64_t stubPages = RoundUp(pe_.imports.size() * kStubBytes + 1, kPageSize);
    std::vector<uint8_t> traps(stubPages > kPageSize ? stubPages : kPageSize, 0xCC);
    if (!cpu_.Map(layout_.stackBase, layout_.stackBytes, kProtRead | kProtWrite) ||
        !cpu_.Map(layout_.thunkBase, stubPages, kProtRead | kProtExec) ||
        !cpu_.Map(layout_.trapBase, kPageSize, kProtRead | kProtExec)) {
        *error = "cannot map the engine's own pages";
        return false;
    }
    cpu_.Write(layout_.thunkBase, traps.data(), stubPages);
    cpu_.Write(layout_.trapBase, traps.data(), kPageSize);
    std::string why = LoadImage(
        cpu_, pe_, layout_.imageBase, [this](const ImportSlot& slot, std::string* e) -> uint64_t {
            const ImportSpec* spec = FindSpec(width(), slot);
            if (spec == nullptr) {
                *e = "the engine does not implement " + slot.module + "!" + slot.name;
                return 0;
            }
            stubs_.push_back(spec);
            return layout_.thunkBase + (stubs_.size() - 1) * kStubBytes;
        });
    if (why.empty())
        why = InstallHooks(*this);
    if (why.empty())
        why = SetUpProcessor(*this);
    if (!why.empty()) {
        *error = why;
        return false;
    }
    return true;
}

bool Machine::InImage(uint64_t address) const {
    return address >= layout_.imageBase && address - layout_.imageBase < pe_.sizeOfImage;
}

bool Machine::InCode(uint64_t address) const {
    if (!InImage(address))
        return false;
    const auto* section =
        pecheck::SectionOf(pe_.image, static_cast<uint32_t>(address - layout_.imageBase));
    return section != nullptr && (section->characteristics & pecheck::kSectionExecute) != 0;
}

// ---- Halting ----

std::string Machine::Where(uint64_t address) const {
    if (!InImage(address))
        return Hex(address);
    const uint32_t rva = static_cast<uint32_t>(address - layout_.imageBase);
    char text[64];
    std::snprintf(text, sizeof text, "%s+0x%x",
                  width() == Width::k64 ? "KytGuard64.sys" : "KytGuard.sys", rva);
    const std::string name = NearestName(pe_, rva);
    return name.empty() ? std::string(text) : std::string(text) + " (" + name + ")";
}

uint64_t Machine::CallSite() const {
    return callSites_.empty() ? cpu_.Get(Reg::kIp) : callSites_.back();
}

void Machine::Violation(const std::string& what) {
    if (halted_)
        return;
    halted_ = true;
    haltReason_ = "model violation at " + Where(CallSite()) + ": " + what;
    cpu_.Stop();
}

void Machine::FaultAt(uint64_t pc, const std::string& what) {
    if (halted_)
        return;
    halted_ = true;
    haltReason_ = "driver fault at " + Where(pc) + ": " + what;
    cpu_.Stop();
}

// ---- Guest code ----

uint64_t Machine::Symbol(const std::string& name) const {
    const uint32_t rva = SymbolRva(pe_, name);
    return rva == 0 ? 0 : layout_.imageBase + rva;
}

void Machine::PaintStack(uint64_t top) {
    stackCopy_.assign(top - layout_.stackBase, kStackPaint);
    cpu_.Write(layout_.stackBase, stackCopy_.data(), stackCopy_.size());
}

uint64_t Machine::StackUsed(uint64_t top) {
    stackCopy_.resize(top - layout_.stackBase);
    cpu_.Read(layout_.stackBase, stackCopy_.data(), stackCopy_.size());
    const auto touched = std::find_if(stackCopy_.begin(), stackCopy_.end(),
                                      [](uint8_t b) { return b != kStackPaint; });
    return static_cast<uint64_t>(stackCopy_.end() - touched);
}

bool Machine::RunFrom(uint64_t start, uint64_t until) {
    uint64_t pc = start;
    for (;;) {
        std::string error;
        const bool ran = cpu_.Run(pc, until, &error);
        if (halted_)
            return false;
        if (exception_.pending) {
            exception_.pending = false;
            uint64_t resume = 0;
            if (DispatchAccessViolation(*this, exception_.pc, exception_.address, exception_.write,
                                        &resume)) {
                pc = resume;
                continue;
            }
            if (!halted_) {
                FaultAt(exception_.pc, std::string("unhandled access violation ") +
                                           (exception_.write ? "writing " : "reading ") +
                                           Hex(exception_.address) + " (a user address)");
            }
            return false;
        }
        if (!ran) {
            FaultAt(cpu_.Get(Reg::kIp), "emulation stopped: " + error);
            return false;
        }
        const uint64_t ip = cpu_.Get(Reg::kIp);
        if (ip != until) {
            FaultAt(ip, "the processor stopped before the call returned");
            return false;
        }
        return true;
    }
}

uint64_t Machine::Call(uint64_t function, const std::vector<uint64_t>& args, Conv conv,
                       const std::vector<std::pair<Reg, uint64_t>>& presets) {
    if (halted_)
        return 0;
    if (depth_ >= kMaxDepth) {
        Violation("calls nest deeper than the engine allows");
        return 0;
    }
    const bool top = depth_ == 0;
    const uint32_t ptr = pointerBytes();
    std::vector<uint64_t> saved;
    for (Reg r : AllRegisters(width()))
        saved.push_back(cpu_.Get(r));
    const uint64_t stackTop = layout_.stackBase + layout_.stackBytes;
    uint64_t sp = top ? stackTop - 0x40 : cpu_.Get(Reg::kSp) - 0x80;
    sp &= ~uint64_t{15};
    if (top)
        PaintStack(sp);
    const uint64_t spBefore = sp;
    const uint64_t trap = layout_.trapBase + static_cast<uint64_t>(depth_) * kTrapBytes;
    uint64_t pops = 0;
    if (width() == Width::k64) {
        static constexpr Reg kArgRegs[] = {Reg::kCx, Reg::kDx, Reg::kR8, Reg::kR9};
        const uint64_t onStack = args.size() > 4 ? args.size() - 4 : 0;
        sp -= 8 * (4 + onStack);
        sp &= ~uint64_t{15};
        for (size_t i = 0; i < args.size(); ++i) {
            if (i < 4)
                cpu_.Set(kArgRegs[i], args[i]);
            else
                WritePointer(sp + 32 + 8 * (i - 4), args[i]);
        }
    } else {
        size_t first = 0;
        if (conv == Conv::kFastcall) {
            if (!args.empty())
                cpu_.Set(Reg::kCx, args[0]);
            if (args.size() > 1)
                cpu_.Set(Reg::kDx, args[1]);
            first = args.size() < 2 ? args.size() : 2;
        }
        sp -= 4 * (args.size() - first);
        for (size_t i = first; i < args.size(); ++i)
            WritePointer(sp + 4 * (i - first), args[i]);
        if (conv != Conv::kCdecl)
            pops = 4 * (args.size() - first);
    }
    sp -= ptr;
    WritePointer(sp, trap);
    cpu_.Set(Reg::kSp, sp);
    const std::vector<Reg> kept = Nonvolatile(width());
    std::vector<uint64_t> keptValues;
    for (size_t i = 0; i < kept.size(); ++i) {
        uint64_t value = 0x5A5A0000u + i * 0x111;
        for (const auto& [reg, preset] : presets) {
            if (reg == kept[i])
                value = preset;
        }
        cpu_.Set(kept[i], value);
        keptValues.push_back(value);
    }
    ++depth_;
    const bool returned = RunFrom(function, trap);
    --depth_;
    uint64_t value = 0;
    if (returned) {
        value = cpu_.Get(Reg::kAx);
        if (cpu_.Get(Reg::kSp) != sp + ptr + pops)
            FaultAt(function, "stack not balanced when the function returned (calling convention)");
        for (size_t i = 0; i < kept.size() && !halted_; ++i) {
            if (cpu_.Get(kept[i]) != keptValues[i])
                FaultAt(function, "a non-volatile register was not preserved");
        }
    }
    if (top && returned) {
        lastStackBytes_ = StackUsed(spBefore);
        if (lastStackBytes_ > maxStackBytes_)
            maxStackBytes_ = lastStackBytes_;
    }
    const std::vector<Reg> all = AllRegisters(width());
    for (size_t i = 0; i < all.size(); ++i)
        cpu_.Set(all[i], saved[i]);
    if (halted_ && depth_ > 0)
        cpu_.Stop();
    return halted_ ? 0 : value;
}

// ---- Imports ----

ImportCall::ImportCall(Machine& machine, const ImportSpec& spec, uint64_t entrySp)
    : machine_(machine), spec_(spec), entrySp_(entrySp) {
    returnAddress_ = machine.ReadPointer(entrySp);
}

uint64_t ImportCall::Arg(int index) const {
    Cpu& cpu = machine_.cpu();
    if (machine_.width() == Width::k64) {
        static constexpr Reg kArgRegs[] = {Reg::kCx, Reg::kDx, Reg::kR8, Reg::kR9};
        if (index < 4)
            return cpu.Get(kArgRegs[index]);
        return machine_.ReadPointer(entrySp_ + 8 + 8 * static_cast<uint64_t>(index));
    }
    if (spec_.conv == Conv::kFastcall) {
        if (index == 0)
            return cpu.Get(Reg::kCx);
        if (index == 1)
            return cpu.Get(Reg::kDx);
        return machine_.ReadPointer(entrySp_ + 4 + 4 * static_cast<uint64_t>(index - 2));
    }
    return machine_.ReadPointer(entrySp_ + 4 + 4 * static_cast<uint64_t>(index));
}

uint64_t ImportCall::VarArg(int index) const {
    return Arg(spec_.args + index);
}

void Machine::ServeImport(uint64_t stub) {
    if (halted_) {
        cpu_.Stop();
        return;
    }
    const uint64_t index = (stub - layout_.thunkBase) / kStubBytes;
    if ((stub - layout_.thunkBase) % kStubBytes != 0 || index >= stubs_.size()) {
        FaultAt(stub, "execution inside the import stubs");
        return;
    }
    const ImportSpec& spec = *stubs_[index];
    const uint64_t sp = cpu_.Get(Reg::kSp);
    ImportCall call(*this, spec, sp);
    callSites_.push_back(call.returnAddress());
    const uint64_t count = ++callCounts[spec.name];
    if (logCalls)
        callLog.push_back(spec.name);
    auto planned = faults.failCall.find(spec.name);
    if (width() == Width::k64 && (sp + 8) % 16 != 0) {
        Violation(std::string(spec.name) + " called with the stack not 16-byte aligned");
    } else if (kernel.irql > spec.maxIrql) {
        Violation(std::string(spec.name) + " called at " + IrqlName(kernel.irql) + "; it allows " +
                  IrqlName(spec.maxIrql) + " at most");
    } else if (planned != faults.failCall.end() && planned->second == count &&
               spec.failure != Failure::kCannot) {
        call.Return(spec.failure == Failure::kStatus ? 0xC000009Au : 0);
    } else {
        if (width() == Width::k64) {
            const uint8_t scribble[32] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                                          0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                                          0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                                          0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
            cpu_.Write(sp + 8, scribble, sizeof scribble);  // the callee's home space
        }
        spec.handler(*this, call);
    }
    callSites_.pop_back();
    if (halted_) {
        cpu_.Stop();
        return;
    }
    uint64_t pops = 0;
    if (width() == Width::k32 && spec.conv == Conv::kStdcall)
        pops = 4u * spec.args;
    else if (width() == Width::k32 && spec.conv == Conv::kFastcall && spec.args > 2)
        pops = 4u * (spec.args - 2u);
    cpu_.Set(Reg::kAx, call.value());
    // Volatile registers hold nothing the caller may rely on after a call.
    const uint64_t junk = 0xDEAD0000DEAD0000ull;
    cpu_.Set(Reg::kCx, junk);
    cpu_.Set(Reg::kDx, junk);
    if (width() == Width::k64) {
        for (Reg r : {Reg::kR8, Reg::kR9, Reg::kR10, Reg::kR11})
            cpu_.Set(r, junk);
    }
    cpu_.Set(Reg::kSp, sp + pointerBytes() + pops);
    cpu_.Set(Reg::kIp, call.returnAddress());
}

// ---- Memory ----

uint64_t Machine::AllocateSystem(uint64_t size) {
    Block info;
    info.owner = Owner::kSystem;
    info.tag = 0x6C646F4D;  // "Modl"
    const uint64_t address = heap_.Allocate(size, info);
    if (address == 0) {
        Violation("the model ran out of guest memory");
        return 0;
    }
    heap_.Zero(address, size);
    return address;
}

void Machine::FreeSystem(uint64_t address) {
    if (address != 0)
        heap_.Free(address, 0);
}

uint64_t Machine::NewOpaque() {
    nextOpaque_ += kOpaqueStride;
    return nextOpaque_;
}

uint64_t Machine::ReadPointer(uint64_t address) {
    uint64_t value = 0;
    cpu_.Read(address, &value, pointerBytes());
    return value;
}

void Machine::WritePointer(uint64_t address, uint64_t value) {
    cpu_.Write(address, &value, pointerBytes());
}

uint32_t Machine::ReadU32(uint64_t address) {
    uint32_t value = 0;
    cpu_.Read(address, &value, 4);
    return value;
}

uint16_t Machine::ReadU16(uint64_t address) {
    uint16_t value = 0;
    cpu_.Read(address, &value, 2);
    return value;
}

uint8_t Machine::ReadU8(uint64_t address) {
    uint8_t value = 0;
    cpu_.Read(address, &value, 1);
    return value;
}

void Machine::WriteU32(uint64_t address, uint32_t value) {
    cpu_.Write(address, &value, 4);
}

void Machine::WriteU16(uint64_t address, uint16_t value) {
    cpu_.Write(address, &value, 2);
}

void Machine::WriteU8(uint64_t address, uint8_t value) {
    cpu_.Write(address, &value, 1);
}

bool Machine::Mapped(uint64_t address, uint64_t bytes) const {
    if (address + bytes < address)
        return false;
    for (uint64_t page = address & ~(kPageSize - 1); page < address + bytes; page += kPageSize) {
        if (!cpu_.IsMapped(page < address ? address : page))
            return false;
    }
    return true;
}

bool Machine::CheckedRead(uint64_t address, void* out, uint64_t bytes, const char* what) {
    if (!Usable(address, bytes, what))
        return false;
    cpu_.Read(address, out, bytes);
    return true;
}

bool Machine::Usable(uint64_t address, uint64_t bytes, const char* what) {
    if (bytes == 0)
        return true;
    if (!Mapped(address, bytes)) {
        Violation(std::string(what) + ": " + std::to_string(bytes) + " bytes at " + Hex(address) +
                  " are not mapped");
        return false;
    }
    if (heap_.Contains(address) && !heap_.Accessible(address, bytes)) {
        Violation(std::string(what) + ": " + heap_.Describe(address, bytes));
        return false;
    }
    if (heap_.Contains(address) && kernel.irql >= kDispatchLevel) {
        const Block* block = heap_.Near(address);
        if (block != nullptr && block->paged) {
            Violation(std::string(what) + ": paged pool touched at " + IrqlName(kernel.irql));
            return false;
        }
    }
    return true;
}

bool Machine::CheckedWrite(uint64_t address, const void* in, uint64_t bytes, const char* what) {
    if (!Usable(address, bytes, what))
        return false;
    if (address < layout_.userEnd) {
        // User memory: written as the client mapped it.
        cpu_.Write(address, in, bytes);
        return true;
    }
    if (InImage(address)) {
        const auto* section =
            pecheck::SectionOf(pe_.image, static_cast<uint32_t>(address - layout_.imageBase));
        if (section == nullptr || (section->characteristics & 0x80000000u) == 0) {
            Violation(std::string(what) + ": writes read-only memory of the image at " +
                      Where(address));
            return false;
        }
    }
    cpu_.Write(address, in, bytes);
    return true;
}

// A counted string's bytes; unit is its character's size, name its type's name.
bool Machine::ReadCounted(uint64_t address, uint16_t unit, const char* name, std::string* bytes,
                          const char* what) {
    const uint32_t ptr = pointerBytes();
    uint8_t header[16] = {};
    if (!CheckedRead(address, header, 2 * ptr, what))
        return false;
    uint16_t length = 0;
    uint16_t maximum = 0;
    std::memcpy(&length, header, 2);
    std::memcpy(&maximum, header + 2, 2);
    uint64_t buffer = 0;
    std::memcpy(&buffer, header + ptr, ptr);
    if (length > maximum || (length % unit) != 0 || (buffer == 0 && length > 0)) {
        Violation(std::string(what) + ": not a valid " + name + " (Length " +
                  std::to_string(length) + ", MaximumLength " + std::to_string(maximum) + ")");
        return false;
    }
    bytes->assign(length, '\0');
    return CheckedRead(buffer, bytes->data(), length, what);
}

bool Machine::ReadUnicodeString(uint64_t address, std::u16string* text, const char* what) {
    std::string bytes;
    if (!ReadCounted(address, 2, "UNICODE_STRING", &bytes, what))
        return false;
    text->assign(bytes.size() / 2, u'\0');
    std::memcpy(text->data(), bytes.data(), bytes.size());
    return true;
}

bool Machine::ReadAnsiString(uint64_t address, std::string* text, const char* what) {
    return ReadCounted(address, 1, "ANSI_STRING", text, what);
}

}  // namespace kyt::kernelrun
