// The emulated kernel around one driver image: the processor, the address space,
// the pool, the loaded image bound to the engine's imports, and the kernel and
// Filter Manager models. The first fault or model violation halts the machine;
// its reason names the driver's address and the nearest name there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/kernelrun/cpu/cpu.h"
#include "tools/kernelrun/fltmgr/flt_state.h"
#include "tools/kernelrun/model/heap.h"
#include "tools/kernelrun/model/imports.h"
#include "tools/kernelrun/model/kernel_state.h"
#include "tools/kernelrun/model/layout.h"
#include "tools/kernelrun/pe/pe_file.h"

namespace kyt::kernelrun {

struct MachineOptions {
    KernelVersion version;
    // Offset of the short name in process objects; 0: the width's default
    // (that of Windows 10: 0x17C on i686, 0x5A8 on x86_64).
    uint32_t nameOffset = 0;
    // DbgPrint output, one call's text (code page 936) at a time.
    std::function<void(const std::string&)> trace;
    // The System process's object without its name, so that the name-offset probe
    // fails and the driver's build table decides.
    bool hideSystemName = false;
    // Windows 8 and later give drivers NonPagedPoolNx for data; executable
    // NonPagedPool there is a violation unless this allows it.
    bool allowExecutablePool = false;
    // When set, each basic block the driver enters bumps counters[rva % count]:
    // the guest's coverage, for a fuzzer to follow.
    uint8_t* blockCounters = nullptr;
    size_t blockCounterCount = 0;
    // When set, each instruction the driver executes bumps (*instructionProfile)[rva]
    // (grown to the image's size): where a request's instructions go.
    std::vector<uint64_t>* instructionProfile = nullptr;
};

// Fault injection: the Nth call (1-based) of a routine fails as its spec says.
struct FaultPlan {
    std::map<std::string, uint64_t> failCall;
};

class Machine {
  public:
    // Maps the image at a base other than its preferred one and binds every
    // import; null with the reason (an unimplemented import is named) otherwise.
    static std::unique_ptr<Machine> Load(const PeFile& pe, const MachineOptions& options,
                                         std::string* error);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Cpu& cpu() { return cpu_; }
    const Layout& layout() const { return layout_; }
    GuestHeap& heap() { return heap_; }
    const GuestHeap& heap() const { return heap_; }
    const PeFile& pe() const { return pe_; }
    const MachineOptions& options() const { return options_; }
    Width width() const { return cpu_.width(); }
    uint32_t pointerBytes() const { return cpu_.PointerBytes(); }
    uint64_t imageBase() const { return layout_.imageBase; }
    bool InImage(uint64_t address) const;
    bool InCode(uint64_t address) const;

    KernelState kernel;
    FltState flt;
    FaultPlan faults;
    std::map<std::string, uint64_t> callCounts;  // import calls by name
    std::vector<std::string> callLog;            // import names in order, while logging
    bool logCalls = false;

    // ---- Halting ----
    void Violation(const std::string& what);  // at the driver's current place
    void FaultAt(uint64_t pc, const std::string& what);
    bool halted() const { return halted_; }
    const std::string& haltReason() const { return haltReason_; }

    // ---- Guest code ----
    // Calls a driver function (stdcall on i686 unless told) and returns its
    // value; 0 once halted. Nested calls (from an import's handler) continue on
    // the same stack below the caller's frame.
    // presets: registers the callee finds set (an exception filter's frame).
    uint64_t Call(uint64_t function, const std::vector<uint64_t>& args, Conv conv = Conv::kStdcall,
                  const std::vector<std::pair<Reg, uint64_t>>& presets = {});
    // A symbol of the image by its C/C++ name (i686 prefixes are handled); 0 if none.
    uint64_t Symbol(const std::string& name) const;
    std::string Where(uint64_t address) const;
    // The driver's address that called the import being served, else the PC.
    uint64_t CallSite() const;
    uint64_t instructions() const { return instructions_; }
    uint64_t lastStackBytes() const { return lastStackBytes_; }
    uint64_t maxStackBytes() const { return maxStackBytes_; }

    // ---- Guest memory for the model ----
    uint64_t AllocateSystem(uint64_t size);  // zeroed, owned by the model
    void FreeSystem(uint64_t address);
    uint64_t NewOpaque();  // an object address the driver must never dereference
    uint64_t ReadPointer(uint64_t address);
    void WritePointer(uint64_t address, uint64_t value);
    uint32_t ReadU32(uint64_t address);
    uint16_t ReadU16(uint64_t address);
    uint8_t ReadU8(uint64_t address);
    void WriteU32(uint64_t address, uint32_t value);
    void WriteU16(uint64_t address, uint16_t value);
    void WriteU8(uint64_t address, uint8_t value);
    // Accesses a model routine makes on the driver's behalf: checked like the
    // driver's own (mapped, inside a live block); false after a violation.
    bool CheckedRead(uint64_t address, void* out, uint64_t bytes, const char* what);
    bool CheckedWrite(uint64_t address, const void* in, uint64_t bytes, const char* what);
    // A counted string's units (UNICODE_STRING at address), checked.
    bool ReadUnicodeString(uint64_t address, std::u16string* text, const char* what);
    bool ReadAnsiString(uint64_t address, std::string* text, const char* what);

    // ---- Used by the hooks ----
    void ServeImport(uint64_t stub);
    void CountInstruction() { ++instructions_; }
    void CheckHeapAccess(uint64_t address, int size, bool write);
    void UserFault(uint64_t pc, uint64_t address, bool write);
    void KernelFault(uint64_t pc, uint64_t address, const char* kind);
    void EmulateReadCr8(uint64_t pc);

  private:
    Machine(const PeFile& pe, const MachineOptions& options);
    bool Mapped(uint64_t address, uint64_t bytes) const;
    bool Usable(uint64_t address, uint64_t bytes, const char* what);
    bool ReadCounted(uint64_t address, uint16_t unit, const char* name, std::string* bytes,
                     const char* what);
    bool Build(std::string* error);
    bool RunFrom(uint64_t start, uint64_t until);
    void PaintStack(uint64_t top);
    uint64_t StackUsed(uint64_t top);

    const PeFile& pe_;
    MachineOptions options_;
    Cpu cpu_;
    Layout layout_;
    GuestHeap heap_;
    std::vector<const ImportSpec*> stubs_;  // by stub index
    std::vector<uint64_t> callSites_;       // imports being served, innermost last
    std::vector<uint8_t> stackCopy_;        // the stack's bytes, painted and read back
    int depth_ = 0;
    uint64_t instructions_ = 0;
    uint64_t lastStackBytes_ = 0;
    uint64_t maxStackBytes_ = 0;
    uint64_t nextOpaque_ = 0;
    bool halted_ = false;
    std::string haltReason_;
    struct PendingException {
        bool pending = false;
        uint64_t pc = 0;
        uint64_t address = 0;
        bool write = false;
    } exception_;
    friend struct MachineHooks;
};

}  // namespace kyt::kernelrun
