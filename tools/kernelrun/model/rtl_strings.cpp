// Counted-string conversions with the kernel's Length/MaximumLength rules:
// the source must be a valid counted string, an allocated destination comes
// from pool charged to the driver and is freed only by the matching Rtl free.
#include <cstring>

#include "platform/host/text/text_codec.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/pool.h"
#include "tools/kernelrun/model/status.h"

namespace kyt::kernelrun {
namespace {

constexpr uint32_t kStringTag = 0x67727453;  // "Strg"
constexpr uint64_t kMaxCounted = 0xFFFF;

struct Counted {
    uint16_t length;
    uint16_t maximum;
    uint64_t buffer;
};

bool ReadHeader(Machine& m, uint64_t address, Counted* out, const char* routine) {
    uint8_t raw[16] = {};
    if (address == 0) {
        m.Violation(std::string(routine) + " with a null string");
        return false;
    }
    if (!m.CheckedRead(address, raw, 2u * m.pointerBytes(), routine))
        return false;
    std::memcpy(&out->length, raw, 2);
    std::memcpy(&out->maximum, raw + 2, 2);
    out->buffer = 0;
    std::memcpy(&out->buffer, raw + m.pointerBytes(), m.pointerBytes());
    return true;
}

bool WriteHeader(Machine& m, uint64_t address, const Counted& c, const char* routine) {
    uint8_t raw[16] = {};
    std::memcpy(raw, &c.length, 2);
    std::memcpy(raw + 2, &c.maximum, 2);
    std::memcpy(raw + m.pointerBytes(), &c.buffer, m.pointerBytes());
    return m.CheckedWrite(address, raw, 2u * m.pointerBytes(), routine);
}

// The converted bytes (terminator included) into the destination, allocated
// or the caller's; the status as the kernel gives it.
void Store(Machine& m, ImportCall& call, const std::string& bytes, uint64_t unit,
           const char* routine) {
    const uint64_t needed = bytes.size() + unit;  // with the terminator
    if (needed > kMaxCounted) {
        call.Return(status::kInvalidParameter2);
        return;
    }
    Counted dst{};
    if ((call.Arg(2) & 0xFF) != 0) {
        dst.buffer = AllocateDriverPool(m, 1, needed, kStringTag);
        if (dst.buffer == 0) {
            call.Return(m.halted() ? 0 : status::kInsufficientResources);
            return;
        }
        m.kernel.rtlStrings.insert(dst.buffer);
        dst.maximum = static_cast<uint16_t>(needed);
    } else if (!ReadHeader(m, call.Arg(0), &dst, routine)) {
        return;
    }
    uint64_t length = bytes.size();
    uint32_t result = status::kSuccess;
    if (length + unit > dst.maximum) {
        if (dst.maximum < unit) {
            call.Return(status::kBufferOverflow);
            return;
        }
        length = (dst.maximum - unit) / unit * unit;
        result = status::kBufferOverflow;
    }
    std::string out(bytes.substr(0, length));
    out.append(unit, '\0');
    if (!m.CheckedWrite(dst.buffer, out.data(), out.size(), routine))
        return;
    dst.length = static_cast<uint16_t>(length);
    if (!WriteHeader(m, call.Arg(0), dst, routine))
        return;
    call.Return(result);
}

void UnicodeToAnsi(Machine& m, ImportCall& call) {
    const char* routine = "RtlUnicodeStringToAnsiString";
    std::u16string source;
    if (call.Arg(1) == 0) {
        m.Violation(std::string(routine) + " of a null string");
        return;
    }
    if (!m.ReadUnicodeString(call.Arg(1), &source, routine))
        return;
    Store(m, call, host::Utf16ToAnsi(source), 1, routine);
}

void AnsiToUnicode(Machine& m, ImportCall& call) {
    const char* routine = "RtlAnsiStringToUnicodeString";
    std::string source;
    if (call.Arg(1) == 0) {
        m.Violation(std::string(routine) + " of a null string");
        return;
    }
    if (!m.ReadAnsiString(call.Arg(1), &source, routine))
        return;
    const std::u16string wide = host::AnsiToUtf16(source);
    Store(m, call, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2), 2,
          "RtlAnsiStringToUnicodeString");
}

void FreeString(Machine& m, ImportCall& call) {
    const char* routine = call.spec().name;
    Counted s{};
    if (!ReadHeader(m, call.Arg(0), &s, routine) || s.buffer == 0)
        return;
    if (m.kernel.rtlStrings.erase(s.buffer) == 0) {
        m.Violation(std::string(routine) + " of a buffer no Rtl routine allocated");
        return;
    }
    if (!FreeDriverPool(m, s.buffer, false, 0, routine))
        return;
    const Counted empty{};
    WriteHeader(m, call.Arg(0), empty, routine);
}

}  // namespace

void AddStringImports(std::vector<ImportSpec>& out) {
    const char* k = "ntoskrnl.exe";
    out.push_back({k, "RtlUnicodeStringToAnsiString", Conv::kStdcall, 3, kPassiveLevel,
                   Failure::kStatus, UnicodeToAnsi});
    out.push_back({k, "RtlAnsiStringToUnicodeString", Conv::kStdcall, 3, kPassiveLevel,
                   Failure::kStatus, AnsiToUnicode});
    out.push_back(
        {k, "RtlFreeAnsiString", Conv::kStdcall, 1, kPassiveLevel, Failure::kCannot, FreeString});
    out.push_back({k, "RtlFreeUnicodeString", Conv::kStdcall, 1, kPassiveLevel, Failure::kCannot,
                   FreeString});
}

}  // namespace kyt::kernelrun
