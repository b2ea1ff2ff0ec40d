// ntoskrnl's C runtime exports (memcpy, memmove, memset), DbgPrint, and the
// address and paging-file queries.
#include <cstring>
#include <vector>

#include "platform/host/text/text_codec.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

constexpr uint64_t kLargestCopy = 64u << 20;
constexpr size_t kMaxFormatted = 512;  // DbgPrint's own limit on one message

uint64_t Size(Machine& m, uint64_t value) {
    return m.width() == Width::k64 ? value : value & 0xFFFFFFFFu;
}

void Memcpy(Machine& m, ImportCall& call) {
    const uint64_t to = call.Arg(0);
    const uint64_t from = call.Arg(1);
    const uint64_t bytes = Size(m, call.Arg(2));
    call.Return(to);
    if (bytes > kLargestCopy) {
        m.Violation("memcpy of " + std::to_string(bytes) + " bytes");
        return;
    }
    if (bytes > 0 && from < to + bytes && to < from + bytes) {
        m.Violation("memcpy of overlapping ranges (memmove is the routine for that)");
        return;
    }
    std::vector<uint8_t> data(bytes);
    if (m.CheckedRead(from, data.data(), bytes, "memcpy source"))
        m.CheckedWrite(to, data.data(), bytes, "memcpy destination");
}

void Memmove(Machine& m, ImportCall& call) {
    const uint64_t to = call.Arg(0);
    const uint64_t bytes = Size(m, call.Arg(2));
    call.Return(to);
    if (bytes > kLargestCopy) {
        m.Violation("memmove of " + std::to_string(bytes) + " bytes");
        return;
    }
    std::vector<uint8_t> data(bytes);
    if (m.CheckedRead(call.Arg(1), data.data(), bytes, "memmove source"))
        m.CheckedWrite(to, data.data(), bytes, "memmove destination");
}

void Memset(Machine& m, ImportCall& call) {
    const uint64_t to = call.Arg(0);
    const uint64_t bytes = Size(m, call.Arg(2));
    call.Return(to);
    if (bytes > kLargestCopy) {
        m.Violation("memset of " + std::to_string(bytes) + " bytes");
        return;
    }
    std::vector<uint8_t> data(bytes, static_cast<uint8_t>(call.Arg(1)));
    m.CheckedWrite(to, data.data(), bytes, "memset destination");
}

bool ReadCString(Machine& m, uint64_t address, std::string* out, const char* what) {
    out->clear();
    for (size_t i = 0; i < 4096; ++i) {
        char c = 0;
        if (!m.CheckedRead(address + i, &c, 1, what))
            return false;
        if (c == 0)
            return true;
        out->push_back(c);
    }
    return true;
}

bool ReadWideCString(Machine& m, uint64_t address, std::string* out, const char* what) {
    std::u16string text;
    for (size_t i = 0; i < 4096; ++i) {
        char16_t c = 0;
        if (!m.CheckedRead(address + 2 * i, &c, 2, what))
            return false;
        if (c == 0)
            break;
        text.push_back(c);
    }
    *out = host::Utf16ToAnsi(text);
    return true;
}

// printf's conversions over the call's variable arguments, as DbgPrint reads
// them: 4-byte slots on i686 (two for 64-bit values), 8-byte ones on x86_64.
class Formatter {
  public:
    Formatter(Machine& m, ImportCall& call) : m_(m), call_(call) {}

    bool Format(const std::string& format, std::string* out) {
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') {
                out->push_back(format[i]);
                continue;
            }
            if (!Conversion(format, &i, out))
                return false;
        }
        return true;
    }

  private:
    uint64_t Next(bool wide64) {
        uint64_t value = call_.VarArg(slot_++);
        if (wide64 && m_.width() == Width::k32)
            value |= call_.VarArg(slot_++) << 32;
        return value;
    }

    bool Conversion(const std::string& f, size_t* at, std::string* out) {
        size_t i = *at + 1;
        std::string spec = "%";
        while (i < f.size() && std::strchr("-+ #0", f[i]) != nullptr)
            spec.push_back(f[i++]);
        while (i < f.size() && ((f[i] >= '0' && f[i] <= '9') || f[i] == '.' || f[i] == '*')) {
            if (f[i] == '*')
                spec += std::to_string(static_cast<int32_t>(Next(false)));
            else
                spec.push_back(f[i]);
            ++i;
        }
        bool big = false;
        bool wideText = false;
        for (; i < f.size(); ++i) {
            if (f.compare(i, 3, "I64") == 0) {
                big = true;
                i += 2;
            } else if (f[i] == 'l' && i + 1 < f.size() && f[i + 1] == 'l') {
                big = true;
                ++i;
            } else if (f[i] == 'w') {
                wideText = true;
            } else if (f[i] == 'I' || f[i] == 'z') {
                big = m_.width() == Width::k64;
            } else if (f[i] != 'h' && f[i] != 'l') {
                break;
            }
        }
        *at = i;
        if (i >= f.size())
            return true;
        const char c = f[i];
        char buffer[128];
        std::string text;
        switch (c) {
            case '%':
                out->push_back('%');
                return true;
            case 'd':
            case 'i':
                std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(),
                              big ? static_cast<long long>(Next(true))
                                  : static_cast<long long>(static_cast<int32_t>(Next(false))));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                std::snprintf(
                    buffer, sizeof buffer, (spec + "ll" + c).c_str(),
                    static_cast<unsigned long long>(big ? Next(true) : Next(false) & 0xFFFFFFFFu));
                break;
            case 'p':
                std::snprintf(buffer, sizeof buffer,
                              m_.width() == Width::k64 ? "%016llX" : "%08llX",
                              static_cast<unsigned long long>(Next(m_.width() == Width::k64)));
                break;
            case 'c':
                buffer[0] = static_cast<char>(Next(false));
                buffer[1] = 0;
                break;
            case 's':
            case 'S': {
                const uint64_t address = Next(m_.width() == Width::k64);
                const bool wide = wideText || c == 'S';
                if (address == 0)
                    text = "(null)";
                else if (!(wide ? ReadWideCString(m_, address, &text, "DbgPrint %ws")
                                : ReadCString(m_, address, &text, "DbgPrint %s")))
                    return false;
                out->append(text);
                return true;
            }
            case 'Z': {
                const uint64_t address = Next(m_.width() == Width::k64);
                if (wideText) {
                    std::u16string units;
                    if (!m_.ReadUnicodeString(address, &units, "DbgPrint %wZ"))
                        return false;
                    text = host::Utf16ToAnsi(units);
                } else if (!m_.ReadAnsiString(address, &text, "DbgPrint %Z")) {
                    return false;
                }
                out->append(text);
                return true;
            }
            default:
                m_.Violation(std::string("DbgPrint conversion %") + c + " is not modelled");
                return false;
        }
        out->append(buffer);
        return true;
    }

    Machine& m_;
    ImportCall& call_;
    int slot_ = 0;
};

void DbgPrint(Machine& m, ImportCall& call) {
    call.Return(0);
    std::string format;
    if (!ReadCString(m, call.Arg(0), &format, "DbgPrint format"))
        return;
    std::string text;
    Formatter formatter(m, call);
    if (!formatter.Format(format, &text))
        return;
    if (text.size() > kMaxFormatted)
        text.resize(kMaxFormatted);
    if (m.options().trace)
        m.options().trace(text);
}

void MmIsAddressValid(Machine& m, ImportCall& call) {
    call.Return(m.cpu().IsMapped(call.Arg(0)) ? 1 : 0);
}

}  // namespace

void AddRuntimeImports(std::vector<ImportSpec>& out) {
    const char* k = "ntoskrnl.exe";
    out.push_back({k, "memcpy", Conv::kCdecl, 3, kAnyLevel, Failure::kCannot, Memcpy});
    out.push_back({k, "memmove", Conv::kCdecl, 3, kAnyLevel, Failure::kCannot, Memmove});
    out.push_back({k, "memset", Conv::kCdecl, 3, kAnyLevel, Failure::kCannot, Memset});
    out.push_back({k, "DbgPrint", Conv::kCdecl, 1, kAnyLevel, Failure::kCannot, DbgPrint});
    out.push_back({k, "MmIsAddressValid", Conv::kStdcall, 1, kDispatchLevel, Failure::kCannot,
                   MmIsAddressValid});
}

}  // namespace kyt::kernelrun
