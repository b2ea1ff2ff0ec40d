// Host text codec: iconv with the Windows code page names glibc knows.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/host/cp936_windows.h"
#include "platform/host/machine.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace {

// 936 gives "CP936"; a number iconv has no table for shows up later as a failed open, not here.
std::string IconvName(std::uint32_t codePage) {
    return "CP" + std::to_string(codePage);
}

// One iconv descriptor per conversion call; closed on every path.
class Iconv {
  public:
    Iconv(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    // A copy would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as -1 cast to its handle type, so a null test would miss it.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Runs the conversion; at an invalid input sequence `fallback(at, left, out)` appends
// what stands for it and returns the number of input bytes it takes (at least one).
template <class Fallback>
void Convert(const Iconv& cd, const char* in, std::size_t left, std::string& out,
             Fallback fallback) {
    char buffer[1024];
    char* src = const_cast<char*>(in);
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        std::size_t rc = iconv(cd.get(), &src, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // E2BIG only means the buffer filled up: src and left have moved on, so the next turn
        // resumes there with an empty buffer. Any other error leaves src at the invalid,
        // unrepresentable or cut-off character, which the fallback must consume or the loop would
        // never end.
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        std::size_t n = fallback(src, left, out);
        src += n;
        left -= n;
        // Puts the descriptor back in its initial state, so that the failed sequence cannot affect
        // what follows.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

class HostTextCodec final : public TextCodec {
  public:
    std::uint32_t AnsiCodePage() override {
        return host::CurrentMachine()->Settings().ansiCodePage;
    }

    bool FromWide(std::uint32_t codePage, std::u16string_view text, std::string& out) override {
        out.clear();
        if (codePage == kCodePageUtf8) {
            out = Utf16ToUtf8(text);  // U+FFFD for unpaired surrogates, as Windows
            return true;
        }
        // The explicit LE matches ToLittleEndianBytes and keeps iconv from looking for a byte
        // order mark.
        Iconv cd(IconvName(codePage), "UTF-16LE");
        if (!cd.ok()) {
            return false;
        }
        std::string bytes = ToLittleEndianBytes(text);
        bool cp936 = codePage == kCodePage936;
        // One '?' per unrepresentable code point: a valid surrogate pair counts once.
        Convert(cd, bytes.data(), bytes.size(), out,
                [cp936](const char* at, std::size_t left, std::string& to) {
                    std::string extra =
                        cp936 && left >= 2 ? host::WindowsOnly936FromWide(Unit(at)) : std::string();
                    to += extra.empty() ? "?" : extra;
                    // U+1F600 arrives as D83D DE00: where the code page lacks it, taking all four
                    // bytes gives one '?', while taking two would leave the low half to fail again
                    // and add a second.
                    if (left >= 4 && IsHighSurrogate(Unit(at)) && IsLowSurrogate(Unit(at + 2))) {
                        return std::size_t{4};
                    }
                    return left >= 2 ? std::size_t{2} : left;
                });
        return true;
    }

    bool ToWide(std::uint32_t codePage, std::string_view text, std::u16string& out) override {
        out.clear();
        if (codePage == kCodePageUtf8) {
            out = Utf8ToUtf16(text);
            return true;
        }
        Iconv cd("UTF-16LE", IconvName(codePage));
        if (!cd.ok()) {
            return false;
        }
        std::string bytes;
        bool cp936 = codePage == kCodePage936;
        Convert(cd, text.data(), text.size(), bytes,
                [cp936](const char* at, std::size_t left, std::string& to) {
                    // A count of 0 is treated as "no mapping": '?' goes out and one byte is taken,
                    // so the byte after a bad lead byte is decoded afresh and an ASCII letter
                    // there survives.
                    std::size_t used = 0;
                    char16_t c = cp936 ? host::WindowsOnly936ToWide(
                                             reinterpret_cast<const unsigned char*>(at), left, used)
                                       : u'\0';
                    c = used == 0 ? u'?' : c;
                    to.push_back(static_cast<char>(c & 0xFF));
                    to.push_back(static_cast<char>(c >> 8));
                    return used == 0 ? std::size_t{1} : used;
                });
        out.reserve(bytes.size() / 2);
        // iconv and the fallback both append whole two-byte units, so the pairs stay aligned.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            out.push_back(Unit(bytes.data() + i));
        }
        return true;
    }

  private:
    static char16_t Unit(const char* at) {
        // The unsigned casts prevent sign extension of bytes from 0x80 up, which would spoil the
        // other half. Bytes 2D 4E give 0x4E2D whatever the machine's own byte order.
        auto lo = static_cast<unsigned char>(at[0]);
        auto hi = static_cast<unsigned char>(at[1]);
        return static_cast<char16_t>(lo | (hi << 8));
    }
    static std::string ToLittleEndianBytes(std::u16string_view text) {
        std::string bytes;
        bytes.reserve(text.size() * 2);
        for (char16_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return bytes;
    }
};

}  // namespace

template <>
TextCodec& DefaultArea<TextCodec>() {
    // Built on first use and shared by all callers; it holds no state, as each conversion opens
    // its own descriptor.
    static HostTextCodec codec;
    return codec;
}

}  // namespace kyt::os
