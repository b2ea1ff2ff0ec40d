// The routines the engine implements for the driver's imports: each with its
// module, calling convention and argument count on i686, the highest IRQL its
// documentation allows, how fault injection makes it fail, and its handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyt::kernelrun {

class Machine;

enum class Conv : uint8_t { kStdcall, kCdecl, kFastcall };

// What a call that fault injection fails returns.
enum class Failure : uint8_t {
    kCannot,  // void or always succeeding: never failed
    kNull,    // a null pointer (allocations)
    kStatus,  // STATUS_INSUFFICIENT_RESOURCES
    kFalse,   // a zero BOOLEAN
};

class ImportCall;
using ImportHandler = void (*)(Machine& machine, ImportCall& call);

struct ImportSpec {
    const char* module;  // compared ignoring case
    const char* name;
    Conv conv;
    uint8_t args;  // argument slots of 4 bytes on i686 (the variadic ones: the fixed part)
    uint8_t maxIrql;
    Failure failure;
    ImportHandler handler;
    bool x86Only = false;  // imported by the i686 driver alone
    bool x64Only = false;
};

// One call of an import, as the stub sees it: arguments by index, the return
// address in the driver, the value handed back.
class ImportCall {
  public:
    ImportCall(Machine& machine, const ImportSpec& spec, uint64_t entrySp);

    const ImportSpec& spec() const { return spec_; }
    uint64_t Arg(int index) const;
    // Arguments after the fixed ones of a variadic routine, in order.
    uint64_t VarArg(int index) const;
    uint64_t returnAddress() const { return returnAddress_; }
    uint64_t entrySp() const { return entrySp_; }
    void Return(uint64_t value) { value_ = value; }
    uint64_t value() const { return value_; }

  private:
    Machine& machine_;
    const ImportSpec& spec_;
    uint64_t entrySp_;
    uint64_t returnAddress_ = 0;
    uint64_t value_ = 0;
};

// Every routine of every area, for the loader to bind by name.
const std::vector<ImportSpec>& AllImports();
// The spec of a routine by name (the first width's when both have one), or null.
const ImportSpec* FindImport(const std::string& name);

// One list per area (each in its own file).
void AddPoolImports(std::vector<ImportSpec>& out);
void AddResourceImports(std::vector<ImportSpec>& out);
void AddProcessImports(std::vector<ImportSpec>& out);
void AddTokenImports(std::vector<ImportSpec>& out);
void AddStringImports(std::vector<ImportSpec>& out);
void AddClockImports(std::vector<ImportSpec>& out);
void AddRuntimeImports(std::vector<ImportSpec>& out);
void AddExceptionImports(std::vector<ImportSpec>& out);
void AddFilterImports(std::vector<ImportSpec>& out);
void AddNameImports(std::vector<ImportSpec>& out);
void AddFileImports(std::vector<ImportSpec>& out);
void AddPortImports(std::vector<ImportSpec>& out);
void AddCallbackImports(std::vector<ImportSpec>& out);

}  // namespace kyt::kernelrun
